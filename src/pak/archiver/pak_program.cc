#include "pak/archiver/pak_program.h"

#include <exception>
#include <new>

#include "dos/terminal_text.h"
#include "pak/archiver/command_context.h"
#include "pak/archiver/convert_command.h"
#include "pak/archiver/read_commands.h"

namespace kelvaro::archiver {
namespace {

constexpr char kUsage[] =
    "usage: pak C|T|L ARCHIVE...  or  pak E ARCHIVE [DIRECTORY]"
    "  (pak --help tells more)";

ParsedCommandLine UsageError(std::string error) {
  ParsedCommandLine parsed;
  parsed.error = std::move(error);
  return parsed;
}

bool CommandOfLetter(const std::string& word, Command& command) {
  if (word.size() != 1) return false;
  switch (word[0]) {
    case 'C':
    case 'c':
      command = Command::kConvert;
      return true;
    case 'T':
    case 't':
      command = Command::kTest;
      return true;
    case 'L':
    case 'l':
      command = Command::kList;
      return true;
    case 'E':
    case 'e':
      command = Command::kExtract;
      return true;
    default:
      return false;
  }
}

// Runs one archive's command; an exception from below (no memory left)
// refuses that archive and lets the others go on.
template <typename Command>
bool Guarded(const CommandContext& context, const std::string& path,
             Command command) {
  try {
    return command();
  } catch (const std::bad_alloc&) {
    Refuse(context, path, "not enough memory; left as it is");
  } catch (const std::exception& failure) {
    Refuse(context, path, std::string(failure.what()) + "; left as it is");
  }
  return false;
}

bool RunOnArchive(const CommandContext& context, const CommandLine& line,
                  const std::string& path) {
  return Guarded(context, path, [&] {
    switch (line.command) {
      case Command::kConvert:
        return ConvertArchive(context, path);
      case Command::kTest:
        return TestArchive(context, path);
      case Command::kList:
        return ListArchive(context, path);
      case Command::kExtract:
        return ExtractArchive(context, path, line.directory);
      case Command::kHelp:
      case Command::kVersion:
        break;
    }
    return false;
  });
}

}  // namespace

ParsedCommandLine ParseCommandLine(std::span<const std::string> arguments) {
  if (arguments.empty()) return UsageError(kUsage);
  ParsedCommandLine parsed;
  parsed.ok = true;
  if (arguments.size() == 1 && arguments[0] == "--help") {
    parsed.line.command = Command::kHelp;
    return parsed;
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    parsed.line.command = Command::kVersion;
    return parsed;
  }
  if (!CommandOfLetter(arguments[0], parsed.line.command)) {
    return UsageError("pak: unknown command '" +
                      platform::EscapedForTerminal(arguments[0]) + "'; " +
                      kUsage);
  }
  const auto files = arguments.subspan(1);
  if (files.empty()) return UsageError(kUsage);
  if (parsed.line.command == Command::kExtract) {
    if (files.size() > 2) return UsageError(kUsage);
    if (files.size() == 2) parsed.line.directory = files[1];
    parsed.line.archives = {files[0]};
    return parsed;
  }
  parsed.line.archives.assign(files.begin(), files.end());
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
    out << "pak 1.0.0\n";
    return kExitHandled;
  }
  const CommandContext context{host, out, err};
  bool every_archive = true;
  for (const std::string& path : line.archives) {
    every_archive = RunOnArchive(context, line, path) && every_archive;
    out.flush();
    err.flush();
  }
  return every_archive ? kExitHandled : kExitRefused;
}

std::string_view HelpText() {
  return "pak - the PAK archiver of KELVARO\n"
         "\n"
         "usage: pak C ARCHIVE...            convert to PAK, in place\n"
         "       pak T ARCHIVE...            test every member\n"
         "       pak L ARCHIVE...            list the members\n"
         "       pak E ARCHIVE [DIRECTORY]   extract (default: here)\n"
         "       pak --help | --version\n"
         "\n"
         "The command letter may be given in either case.\n"
         "\n"
         "C decodes every member of an ARC (or PAK) archive, checks it "
         "against\n"
         "its CRC and writes it in the smallest of three forms: distilled,\n"
         "stored, or as it was. The new archive is decoded again and compared\n"
         "with the old one before it takes its place in one step, keeping the\n"
         "file's permissions, owner, extended attributes and modification\n"
         "time. An archive that is already what C writes is left as it is.\n"
         "\n"
         "E never overwrites a file and never writes outside DIRECTORY; each\n"
         "file gets its member's date and time.\n"
         "\n"
         "A file that is no archive, is damaged, truncated, read-only, a link\n"
         "or no regular file is refused with one line on standard error and\n"
         "left exactly as it was; the other archives named go on.\n"
         "\n"
         "Exit codes: 0 every archive named was handled; 1 some archive was\n"
         "refused or failed; 2 a wrong command line.\n";
}

}  // namespace kelvaro::archiver
