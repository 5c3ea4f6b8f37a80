/*
 * Turns the arguments into a CommandLine, runs the chosen command on the archives named and gives
 * the exit code. RunPak parses first and answers a usage error, the help or the version without
 * opening an archive. Otherwise RunOnArchives calls back into Guarded, which passes the path to
 * RunOnArchive and turns exceptions into refusals. Parsing takes the options out before it looks
 * at positions, so the first word left is the command letter and the second an archive.
 */
#include "pak/archiver/pak_program.h"

#include <exception>
#include <new>

#include "dos/terminal_text.h"
#include "pak/archiver/add_command.h"
#include "pak/archiver/archive_runs.h"
#include "pak/archiver/command_context.h"
#include "pak/archiver/convert_command.h"
#include "pak/archiver/delete_command.h"
#include "pak/archiver/member_selection.h"
#include "pak/archiver/read_commands.h"

namespace kelvaro::archiver {
namespace {

// Holds no newline, because it is joined into one-line messages that RunPak ends itself.
constexpr char kUsage[] =
    "usage: pak C ARCHIVE...  or  pak A|D|E|L|P|T ARCHIVE [NAME...]"
    "  (pak --help tells more)";

// Starts from a fresh result whose ok stays false, so nothing parsed up to then reaches the
// caller.
ParsedCommandLine UsageError(std::string error) {
  ParsedCommandLine parsed;
  parsed.error = std::move(error);
  return parsed;
}

bool CommandOfLetter(const std::string& word, Command& command) {
  if (word.size() != 1) return false;
  // Clearing bit 0x20 turns an ASCII small letter into its capital: 'e' is 0x65 and becomes 0x45,
  // 'E'.
  switch (word[0] & ~0x20) {  // either case
    case 'A':
      command = Command::kAdd;
      return true;
    case 'C':
      command = Command::kConvert;
      return true;
    case 'D':
      command = Command::kDelete;
      return true;
    case 'E':
      command = Command::kExtract;
      return true;
    case 'L':
      command = Command::kList;
      return true;
    case 'P':
      command = Command::kPrint;
      return true;
    case 'T':
      command = Command::kTest;
      return true;
    default:
      return false;
  }
}

// Help or the version, asked for by a word anywhere before "--": the first
// such word wins.
bool AsksForHelpOrVersion(std::span<const std::string> arguments,
                          Command& command) {
  // Runs over the raw arguments, before any has a role, so "pak L help" gives the help, while "pak
  // L -- help" lists an archive called help.
  for (const std::string& word : arguments) {
    if (word == "--") return false;
    if (word == "-h" || word == "--help" || word == "help") {
      command = Command::kHelp;
      return true;
    }
    if (word == "--version") {
      command = Command::kVersion;
      return true;
    }
  }
  return false;
}

// The options, taken out of the arguments; the words left in `words`.
bool TakeOptions(std::span<const std::string> arguments, CommandLine& line,
                 std::vector<std::string>& words, std::string& error) {
  bool options_over = false;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string& word = arguments[index];
    // A lone "-" and an empty argument count as words, not options. Options may stand between
    // words: "E a.pak -o X" leaves E, a.pak and X. Once "--" was met, this branch takes
    // everything, a second "--" included.
    if (options_over || word.size() < 2 || word[0] != '-') {
      words.push_back(word);
    } else if (word == "--") {
      options_over = true;
    } else if (word == "-q") {
      line.quiet = true;
    } else if (word == "-v") {
      line.verbose = true;
    } else if (word == "-o") {
      line.overwrite = true;
    } else if (word == "-d") {
      // The next argument is the directory whatever it looks like, so "-d -q" names a directory
      // "-q" and does not set quiet. The increment below keeps the loop from reading it again, and
      // a later -d replaces an earlier one.
      if (index + 1 == arguments.size()) {
        error = "pak: -d needs a directory; " + std::string(kUsage);
        return false;
      }
      line.directory = arguments[++index];
      line.directory_given = true;
    } else {
      error = "pak: unknown option '" + word + "'; " + kUsage;
      return false;
    }
  }
  return true;
}

bool RunOnArchive(const CommandContext& context, const CommandLine& line,
                  const std::string& path) {
  // Made anew for each archive, because Picks records in it which patterns have matched. For A the
  // names are files to add, and the selection goes unused.
  MemberSelection selection(line.names);
  switch (line.command) {
    case Command::kAdd:
      return AddFiles(context, path, line.names);
    case Command::kConvert:
      return ConvertArchive(context, path);
    case Command::kDelete:
      return DeleteMembers(context, path, selection);
    case Command::kExtract:
      // Whether -d was given is passed along because ExtractArchive makes a directory that was
      // asked for but only opens the default one.
      return ExtractArchive(
          context, path, {line.directory, line.directory_given, line.overwrite},
          selection);
    case Command::kList:
      return ListArchive(context, path, selection);
    case Command::kPrint:
      return PrintArchive(context, path, selection);
    case Command::kTest:
      return TestArchive(context, path, selection);
    // RunPak answers these two before any archive is run; they are listed so that the switch
    // covers every Command.
    case Command::kHelp:
    case Command::kVersion:
      break;
  }
  return false;
}

// Runs one archive's command; an exception from below (no memory left)
// refuses that archive and lets the others go on.
bool Guarded(const CommandContext& context, const CommandLine& line,
             const std::string& path) {
  try {
    return RunOnArchive(context, line, path);
  } catch (const std::bad_alloc&) {
    // std::bad_alloc derives from std::exception, so its handler has to stand first, or the
    // general one would take it and this wording would not be used.
    Refuse(context, path, "not enough memory; left as it is");
  } catch (const std::exception& failure) {
    Refuse(context, path, std::string(failure.what()) + "; left as it is");
  }
  return false;
}

}  // namespace

ParsedCommandLine ParseCommandLine(std::span<const std::string> arguments) {
  ParsedCommandLine parsed;
  CommandLine& line = parsed.line;
  // Returns before the options are checked, so "pak --help -x" still gives the help although -x is
  // unknown.
  if (AsksForHelpOrVersion(arguments, line.command)) {
    parsed.ok = true;
    return parsed;
  }
  std::vector<std::string> words;
  if (!TakeOptions(arguments, line, words, parsed.error)) return parsed;
  if (words.empty()) return UsageError(kUsage);
  if (!CommandOfLetter(words[0], line.command)) {
    return UsageError("pak: unknown command '" +
                      platform::EscapedForTerminal(words[0]) + "'; " + kUsage);
  }
  // Can be tested only now that the letter is known, since options may come before it: "pak -o L
  // a.pak" ends here. -q and -v are accepted with every command.
  if ((line.overwrite || line.directory_given) &&
      line.command != Command::kExtract) {
    return UsageError("pak: -d and -o are for E only; " + std::string(kUsage));
  }
  // The letter is word 0, so two words mean at least one archive. The accesses to words[1] and
  // words.begin() + 2 below rely on this.
  if (words.size() < 2) return UsageError(kUsage);
  // "C x y" converts the archives x and y, while "L x y" lists the members matching y in the
  // archive x.
  if (line.command == Command::kConvert) {
    line.archives.assign(words.begin() + 1, words.end());
  } else {
    line.archives = {words[1]};
    line.names.assign(words.begin() + 2, words.end());
    // A selection without patterns picks every member, so D without names must not get past this
    // point; A would have nothing to add.
    if ((line.command == Command::kAdd || line.command == Command::kDelete) &&
        line.names.empty()) {
      return UsageError(std::string("pak: ") + words[0] +
                        " needs the names of files or members; " + kUsage);
    }
  }
  parsed.ok = true;
  return parsed;
}

int RunPak(std::span<const std::string> arguments, platform::ArchiveFiles& host,
           std::ostream& out, std::ostream& err) {
  const ParsedCommandLine parsed = ParseCommandLine(arguments);
  if (!parsed.ok) {
    err << parsed.error << '\n';
    return kExitUsage;
  }
  const CommandLine& line = parsed.line;
  if (line.command == Command::kHelp) {
    out << HelpText();
    return kExitHandled;
  }
  if (line.command == Command::kVersion) {
    // KELVARO_VERSION has to be a string literal, as it is joined to its neighbours by standing
    // next to them.
    out << "pak " KELVARO_VERSION "\n";
    return kExitHandled;
  }
  // The last value is off under -q even when -v is given too. Without -q it is on with -v or when
  // the output is a terminal, so output into a pipe needs -v.
  const CommandContext context{
      host, out, err, line.quiet,
      !line.quiet && (line.verbose || host.OutputIsTerminal())};
  const bool every_archive = RunOnArchives(
      context, line.archives,
      [&](const CommandContext& for_archive, const std::string& path) {
        // Works with the context handed to the lambda, not the one built above, so that whatever
        // RunOnArchives sets in it for this archive takes effect.
        return Guarded(for_archive, line, path);
      });
  return every_archive ? kExitHandled : kExitRefused;
}

std::string_view HelpText() {
  // One literal in static storage, so the view returned stays valid for the whole run. The text is
  // kept by hand: a change to the options, the letters or the exit codes has to be repeated here,
  // and in kUsage where it shows there.
  return "pak - the PAK archiver of KELVARO\n"
         "\n"
         "usage: pak C ARCHIVE...            convert to PAK, in place\n"
         "       pak A ARCHIVE FILE...       add files (makes the archive)\n"
         "       pak D ARCHIVE MEMBER...     delete members\n"
         "       pak E ARCHIVE [MEMBER...]   extract (-d DIR: into DIR)\n"
         "       pak L ARCHIVE [MEMBER...]   list the members\n"
         "       pak P ARCHIVE [MEMBER...]   print members to the output\n"
         "       pak T ARCHIVE [MEMBER...]   test the members\n"
         "       pak -h | --help | help | --version\n"
         "\n"
         "options: -d DIR  E extracts into DIR, made if missing\n"
         "         -o      E overwrites files that exist (else they are\n"
         "                 skipped and named)\n"
         "         -q      quiet: only what went wrong is printed\n"
         "         -v      C, A and D give their line of sizes even when the\n"
         "                 output is no terminal\n"
         "         --      every word after it is a name\n"
         "\n"
         "The command letter may be given in either case. MEMBER is a DOS\n"
         "wildcard: ? one character, * any run, *.* every member.\n"
         "\n"
         "C decodes every member of an ARC (or PAK) archive, checks it "
         "against\n"
         "its CRC and writes it in the smallest of three forms: distilled,\n"
         "stored, or as it was. A and D write the archive anew the same way.\n"
         "A new archive is decoded again and compared with what it is to\n"
         "hold before it takes the old one's place in one step, keeping the\n"
         "file's permissions, owner, extended attributes and modification\n"
         "time. An archive that is already what C writes is left as it is.\n"
         "\n"
         "T, L and E go on past a damaged member to the next one they find,\n"
         "name every damaged member, and extract every intact one. E never\n"
         "writes outside its directory; each file gets its member's date\n"
         "and time.\n"
         "\n"
         "A file that is no archive, is damaged (for C, A and D), read-only,\n"
         "a link or no regular file is refused with one line on standard\n"
         "error and left exactly as it was; the other archives named go on.\n"
         "\n"
         "Exit codes: 0 all done; 1 something was refused, damaged, skipped\n"
         "or not found; 2 a wrong command line.\n";
}

}  // namespace kelvaro::archiver
