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

enum class Command { kConvert, kTest, kList, kExtract, kHelp, kVersion };

struct CommandLine {
  Command command = Command::kHelp;
  std::vector<std::string> archives;
  std::string directory = ".";  // for kExtract
};

struct ParsedCommandLine {
  bool ok = false;
  CommandLine line;
  std::string error;  // when !ok: the usage problem, one line
};

// The arguments after the program's name. The command is one letter in
// either case; everything after it is a file name, even if it starts with
// a dash.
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
