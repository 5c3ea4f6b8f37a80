// The program pak: its command line, and each command run over the host.
#ifndef KELVARO_PAK_ARCHIVER_PAK_PROGRAM_H_
#define KELVARO_PAK_ARCHIVER_PAK_PROGRAM_H_

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive_files/archive_files.h"

namespace kelvaro::archiver {

enum class Command {
  kAdd,
  kConvert,
  kDelete,
  kExtract,
  kList,
  kPrint,
  kTest,
  kHelp,
  kVersion
};

struct CommandLine {
  Command command = Command::kHelp;
  // C: every archive named; the others: the one archive.
  std::vector<std::string> archives;
  // A: the files to add; D, E, L, P, T: the members, by DOS wildcards
  // (none: every member).
  std::vector<std::string> names;
  std::string directory = ".";  // E: where to (-d), made if missing
  bool directory_given = false;
  bool overwrite = false;  // E: -o
  bool quiet = false;      // -q
  bool verbose = false;    // -v: the lines of sizes even off a terminal
};

struct ParsedCommandLine {
  bool ok = false;
  CommandLine line;
  std::string error;  // when !ok: the usage problem, one line
};

// The arguments after the program's name. The command is the first word
// that is no option, one letter in either case; -h, --help, help and
// --version anywhere before "--" ask for the help or the version; "--"
// makes every word after it a name, even one that starts with a dash.
ParsedCommandLine ParseCommandLine(std::span<const std::string> arguments);

inline constexpr int kExitHandled = 0;
inline constexpr int kExitRefused = 1;
inline constexpr int kExitUsage = 2;

// Runs pak with these arguments; the exit code.
int RunPak(std::span<const std::string> arguments, platform::ArchiveFiles& host,
           std::ostream& out, std::ostream& err);

std::string_view HelpText();

}  // namespace kelvaro::archiver

#endif  // KELVARO_PAK_ARCHIVER_PAK_PROGRAM_H_
