/*
 * Takes a command line from the interpreter's arguments to a finished result or a program ready to
 * start. ParseInvocation joins the arguments, and CarryOutLine splits the line, carries out REN
 * itself, or locates the program and maps its arguments into a ProgramLaunch. It starts no
 * program: the launch goes back in the LineResult, to be passed on to RunDosProgram when it has a
 * dos_line, or else to StartHostProgram. Errors found on the way become a LineResult with status 1
 * and a message.
 */
#include "command/interpreter.h"

#include <cstring>
#include <utility>

#include "command/arguments.h"
#include "command/program_lookup.h"
#include "dos/ascii.h"
#include "dos/dos_path.h"
#include "platform/dos_machine/private_area.h"
#include "platform/process/command_runner.h"

namespace kelvaro::command {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool EqualsIgnoringCase(std::string_view word, std::string_view upper) {
  return word.size() == upper.size() &&
         platform::LowerAscii(word) == platform::LowerAscii(upper);
}

// A new name is a bare name: no drive, no directory, no wildcard. The file
// system checks the rest of what makes a valid DOS name.
bool CouldBeBareName(std::string_view name) {
  // The colon keeps out "D:NEW.TXT" and the separators keep out "OLD\NEW.TXT", either of which
  // would name a place other than the source's directory.
  return !name.empty() &&
         name.find_first_of(":\\/*?") == std::string_view::npos;
}

LineResult Status(int exit_status, std::string_view message = {}) {
  LineResult result;
  result.exit_status = exit_status;
  result.message = std::string(message);
  return result;
}

// The host directory of the current directory of the current drive, with
// its DOS path. When there is none, the host's root, which belongs to no
// drive: never the directory the interpreter happened to be started in,
// where a relative name would reach files outside every drive.
platform::StartDirectory StartDirectoryOf(platform::FileSystem& files,
                                          std::string* dos_path) {
  platform::DriveMap& drives = files.Drives();
  const char letter = drives.DefaultDrive();
  // Cleared first, so that each early return below leaves it empty; StartHostProgram reads an
  // empty path as having no drive directory to fall back from.
  dos_path->clear();
  if (!drives.Exists(letter)) return {};
  DrivePath current;
  current.drive = letter;
  current.components = drives.CurrentDirectory(letter);
  std::string host_path;
  if (files.ResolveExistingPath(current.Text(), &host_path) != 0) return {};
  platform::StartDirectory start;
  start.root = drives.HostRoot(letter);
  // The start is kept as a root and the names below it, so a host path that does not lie below the
  // drive's root gives no start directory at all.
  std::optional<std::vector<std::string>> names =
      platform::dos_machine::ComponentsBelow(start.root, host_path);
  if (!names) return {};
  // The DOS path is filled in only after every step has succeeded, so a path that is not empty
  // goes with a start directory on a drive.
  start.names = *std::move(names);
  *dos_path = current.Text();
  return start;
}

dos_machine::DosCommandLine DosLineOf(LocatedProgram program,
                                      std::vector<MappedArgument> arguments,
                                      platform::FileSystem& files) {
  platform::DriveMap& drives = files.Drives();
  dos_machine::DosCommandLine line;
  for (const char letter : drives.MappedLetters()) {
    // Each mapped drive goes along with its own current directory, not just the one the line was
    // given on.
    line.drives.push_back(
        {letter, drives.HostRoot(letter), drives.CurrentDirectory(letter)});
  }
  line.current_drive = drives.DefaultDrive();
  line.program = std::move(program.file);
  for (MappedArgument& argument : arguments) {
    line.arguments.push_back(std::move(argument.for_dos));
  }
  return line;
}

ProgramLaunch LaunchOf(LocatedProgram program,
                       std::vector<MappedArgument> arguments,
                       platform::FileSystem& files) {
  ProgramLaunch launch;
  launch.host_path = program.file.host_path;
  launch.start_directory = StartDirectoryOf(files, &launch.start_dos_path);
  for (const char letter : files.Drives().MappedLetters()) {
    // A drive C rooted at /srv/c gives the entry KELVARO_DRIVE_C=/srv/c.
    launch.environment_entries.push_back(std::string("KELVARO_DRIVE_") +
                                         letter + "=" +
                                         files.Drives().HostRoot(letter));
  }
  launch.working_directory = launch.start_directory.HostPath();
  // By convention argv[0] is the program itself; the mapped arguments follow from argv[1] on.
  launch.argv.push_back(launch.host_path);
  for (const MappedArgument& argument : arguments) {
    launch.argv.push_back(argument.host_text);
  }
  // Must stay last: DosLineOf takes the program and the arguments by move, so the host path and
  // argv have to be copied out before it. A DOS program therefore has both forms in its launch.
  if (program.is_dos_program) {
    launch.dos_line =
        DosLineOf(std::move(program), std::move(arguments), files);
  }
  return launch;
}

}  // namespace

Invocation ParseInvocation(const std::vector<std::string>& arguments) {
  Invocation invocation;
  if (arguments.empty()) return invocation;
  if (arguments[0] != "/C" && arguments[0] != "/c") {
    invocation.kind = Invocation::Kind::kUsage;
    return invocation;
  }
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    // One blank goes between arguments, so "REN A.TXT" and "B.TXT" become "REN A.TXT B.TXT". The
    // borders between the original arguments are lost, and SplitWords later divides the line by
    // blanks alone.
    if (i > 1) invocation.command_line += ' ';
    invocation.command_line += arguments[i];
  }
  // A /C followed by nothing but blanks keeps the default kind, just as no arguments at all do.
  if (!SplitWords(invocation.command_line).empty()) {
    invocation.kind = Invocation::Kind::kCommandLine;
  }
  return invocation;
}

// Quotes have no special meaning here: a quoted name with a blank in it becomes two words.
std::vector<std::string> SplitWords(std::string_view line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && !IsBlank(line[at])) ++at;
    // After trailing blanks at equals start, and the test keeps an empty word out. In "  REN A"
    // the first pass takes positions 2 to 4 and the second position 6.
    if (at > start) words.emplace_back(line.substr(start, at - start));
  }
  return words;
}

bool IsRenameCommand(std::string_view word) {
  return EqualsIgnoringCase(word, "REN") || EqualsIgnoringCase(word, "RENAME");
}

LineResult CarryOutRename(const std::vector<std::string>& words,
                          platform::FileSystem& files) {
  const LineResult refused = Status(1, kRenameRefused);
  // The command word counts, so three words mean exactly one source and one new name.
  if (words.size() != 3) return refused;
  const std::string& source = words[1];
  const std::string& new_name = words[2];
  if (platform::HasWildcard(source) || !CouldBeBareName(new_name))
    return refused;
  // Whatever the reason the file system gives, the line ends with the same refusal and status 1.
  if (files.RenameWithinDirectory(source, new_name) != 0) return refused;
  return Status(0);
}

LineResult CarryOutLine(std::string_view line, platform::FileSystem& files,
                        const platform::ProgramExec& programs,
                        const DosMachine& dos) {
  const std::vector<std::string> words = SplitWords(line);
  if (words.empty()) return Status(0);
  // Tested before the lookup, so a program called REN or RENAME cannot be started by its bare
  // name.
  if (IsRenameCommand(words[0])) return CarryOutRename(words, files);
  std::optional<LocatedProgram> program =
      LocateProgram(words[0], files, programs, dos);
  if (!program) return Status(1, kBadCommand);
  // A DOS program takes its line in the command tail, which a host
  // program does not have.
  if (program->is_dos_program && !platform::FitsDosCommandTail(line)) {
    return Status(1, "Command line too long for a DOS program: " +
                         std::to_string(line.size()) + " characters, " +
                         std::to_string(platform::kMaxCommandLine) +
                         " at most");
  }
  std::vector<MappedArgument> arguments;
  for (std::size_t i = 1; i < words.size(); ++i) {
    std::optional<MappedArgument> mapped = MapArgument(words[i], files);
    if (!mapped) {
      // The first argument that maps to nothing ends the line before any launch is made, and the
      // message shows the word as it was typed.
      return Status(1, std::string(kFileNotFound) + " - " + words[i]);
    }
    arguments.push_back(std::move(*mapped));
  }
  LineResult result;
  result.launch = LaunchOf(std::move(*program), std::move(arguments), files);
  return result;
}

LineResult RunDosProgram(DosMachine& dos,
                         const dos_machine::DosCommandLine& line) {
  const dos_machine::DosRunOutcome outcome = dos.Run(line);
  LineResult result;
  result.notes = outcome.notes;
  if (outcome.ending == dos_machine::DosRunOutcome::Ending::kBroken) {
    result.break_signal = outcome.signal_number;
    // The usual shell convention for a program ended by a signal: SIGINT, number 2, gives 130. The
    // outcome's notes are kept, but its message and own exit status are passed over.
    result.exit_status = 128 + outcome.signal_number;
    return result;
  }
  result.exit_status = outcome.ExitStatus();
  result.message = outcome.message;
  return result;
}

LineResult LaunchFailed(const platform::ExecFailure& failure) {
  // A failure that does not concern the directory is reported as a bad command, whatever its error
  // number; only a directory failure shows the system's error text.
  if (!failure.entering_directory) return Status(1, kBadCommand);
  return Status(1, std::string(kInvalidDirectory) + " (" +
                       std::strerror(failure.error) + ")");
}

LineResult StartHostProgram(
    const ProgramLaunch& launch, platform::ProgramExec& programs,
    const std::function<void(const std::string&)>& say) {
  // Exec hands back nothing but a failure, so reaching the next line means that the program did
  // not start.
  platform::ExecFailure failure =
      programs.Exec(launch.host_path, launch.argv, launch.start_directory,
                    launch.environment_entries);
  // A second try helps only if the directory was at fault. With an empty DOS path the first try
  // already used the default start directory, and repeating it would change nothing.
  if (!failure.entering_directory || launch.start_dos_path.empty()) {
    return LaunchFailed(failure);
  }
  // Said before the second try, because nothing after a successful Exec would run. The message
  // uses the DOS path, the name by which the user knows the directory.
  say(launch.start_dos_path + " cannot be entered (" +
      std::strerror(failure.error) + "); the program starts in /");
  return LaunchFailed(programs.Exec(launch.host_path, launch.argv, {},
                                    launch.environment_entries));
}

}  // namespace kelvaro::command
