// The command interpreter kelvaro-command: carries out one command line,
// either its own REN command or an outside program, a host program or a DOS
// program under DOSBox. A line is only ever split into words at blanks and
// tabs; nothing in it is expanded, quoted or redirected, so no name in it
// can change what the command does.
#ifndef KELVARO_COMMAND_INTERPRETER_H_
#define KELVARO_COMMAND_INTERPRETER_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/dos_programs.h"
#include "platform/dos_machine/dos_run.h"
#include "platform/files/file_system.h"
#include "platform/process/program_exec.h"

namespace kelvaro::command {

inline constexpr std::string_view kRenameRefused =
    "Duplicate file name or file not found";
inline constexpr std::string_view kBadCommand = "Bad command or file name";
inline constexpr std::string_view kFileNotFound = "File not found";
inline constexpr std::string_view kInvalidDirectory = "Invalid directory";
inline constexpr std::string_view kUsageText =
    "usage: kelvaro-command [/C <command line>]";

// What the interpreter was asked to do by its own arguments.
struct Invocation {
  enum class Kind { kNothing, kUsage, kCommandLine };
  Kind kind = Kind::kNothing;
  std::string command_line;
};

// No arguments, or /C with no command, is nothing to do; "/C" (or "/c")
// takes the command line from the next argument (more arguments are joined
// to it with blanks); anything else is a usage error.
Invocation ParseInvocation(const std::vector<std::string>& arguments);

// The words of a command line, separated by runs of blanks and tabs.
std::vector<std::string> SplitWords(std::string_view line);

// REN and RENAME in any letter case.
bool IsRenameCommand(std::string_view word);

// The program a line starts. A host program replaces the interpreter; a
// DOS program runs under the DOS machine while the interpreter waits.
struct ProgramLaunch {
  std::string host_path;
  std::vector<std::string> argv;  // argv[0] is the host path
  // Where a host program starts: the host directory of the current drive's
  // current directory (the host's root directory "/" when the current drive
  // does not exist), never where the interpreter was started; entered from
  // the drive's root by descriptors, name by name.
  platform::StartDirectory start_directory;
  std::string working_directory;  // its host path
  // The DOS path of that directory, for messages; empty for "/".
  std::string start_dos_path;
  // Environment entries that take the place of the program's own: every
  // drive's root as an absolute host path, KELVARO_DRIVE_C=/home/u/bbs, so
  // that an archiver that resolves an archive beneath its drive's root
  // finds the root the interpreter used, from whatever directory it starts
  // in.
  std::vector<std::string> environment_entries;
  // For a DOS program: the line as the DOS machine runs it, with the same
  // drives and current directories.
  std::optional<dos_machine::DosCommandLine> dos_line;
};

// The result of carrying out a line: the lines to print (notes, then the
// message; each without its line end, empty for none) and the exit status,
// or the signal that broke the line off, or the program to start.
struct LineResult {
  int exit_status = 0;
  std::vector<std::string> notes;
  std::string message;
  int break_signal = 0;
  std::optional<ProgramLaunch> launch;
};

// REN <DOS path> <new name>: the file is renamed within its directory. Any
// refusal prints the one message and gives exit status 1.
LineResult CarryOutRename(const std::vector<std::string>& words,
                          platform::FileSystem& files);

// Carries out the command line: REN at once, any other command as the
// program to launch, with its arguments mapped (arguments.h). A DOS-path
// argument that names no file fails the line before anything starts.
LineResult CarryOutLine(std::string_view line, platform::FileSystem& files,
                        const platform::ProgramExec& programs,
                        const DosMachine& dos);

// Runs a DOS program's line under the DOS machine: the exit status is the
// program's errorlevel, or 1 with a message when it did not run to its end.
LineResult RunDosProgram(DosMachine& dos,
                         const dos_machine::DosCommandLine& line);

// The result when a host program could not replace the interpreter: "Bad
// command or file name", or "Invalid directory" with the host's reason.
LineResult LaunchFailed(const platform::ExecFailure& failure);

// Starts the launch's host program. Where its directory cannot be entered
// (a directory this user may not search, say), the program starts in the
// host's root, which belongs to no drive, as when there is no current
// drive; `say` is given a line telling so, with the reason, before the
// program starts. Returns only when the program could not be started.
LineResult StartHostProgram(const ProgramLaunch& launch,
                            platform::ProgramExec& programs,
                            const std::function<void(const std::string&)>& say);

}  // namespace kelvaro::command

#endif  // KELVARO_COMMAND_INTERPRETER_H_
