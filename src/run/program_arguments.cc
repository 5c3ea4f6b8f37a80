#include "run/program_arguments.h"

namespace kelvaro {

namespace {

// --help, --version and --dry-run are each accepted alone, as the whole
// command line.
bool IsOption(const std::string& argument) {
  return argument == "--help" || argument == "--version" ||
         argument == "--dry-run";
}

}  // namespace

ArgumentsVerdict ReadArguments(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return ArgumentsVerdict::kRun;
  if (arguments.size() > 1 || !IsOption(arguments[0])) {
    return ArgumentsVerdict::kRefused;
  }
  if (arguments[0] == "--help") return ArgumentsVerdict::kHelp;
  if (arguments[0] == "--version") return ArgumentsVerdict::kVersion;
  return ArgumentsVerdict::kDryRun;
}

std::string_view UsageText() {
  return "Usage: kelvaro [--jobs N] [--dry-run] | --help | --version\n"
         "\n"
         "Finds every archive in the ARC format on drives C:, D: and E:, in\n"
         "every directory, level by level; has the archiver convert each one\n"
         "to the PAK format, renames it to .PAK and puts its old date and\n"
         "time stamp back. Started without arguments, it runs at once.\n"
         "Archives are converted in place: make a backup first.\n"
         "\n"
         "Options:\n"
         "  --dry-run  make the same run, screens and report included, but\n"
         "             run no command line and change nothing on the\n"
         "             drives; the report names what a real run would\n"
         "             leave undone, and the exit code is the one it\n"
         "             would end with\n"
         "  -j, --jobs N\n"
         "             up to N archivers at once on the archives ahead\n"
         "             (-j alone: one per core); the screens and the log\n"
         "             are those of one at a time. Safe for pak and DOS\n"
         "             programs; not for an archiver that writes work files\n"
         "             of fixed names in its current directory\n"
         "\n"
         "Environment:\n"
         "  KELVARO_DRIVE_A .. KELVARO_DRIVE_Z\n"
         "            the host directory that is the root of that drive;\n"
         "            a drive without one does not exist\n"
         "  PAK       the archiver's full path; when unset or empty the\n"
         "            program asks for it (Enter alone: found through PATH)\n"
         "  COMSPEC   the command interpreter; by default kelvaro-command\n"
         "            beside this program\n"
         "\n"
         "Exit codes:\n"
         "  0    the run reached its end with nothing left undone\n"
         "  1    the run ended on an error\n"
         "  2    something was left undone (the report after the run says\n"
         "       what), or bad arguments\n"
         "  130  broken off with Ctrl+C\n";
}

std::string VersionText() { return "kelvaro 1.0.0\n"; }

std::string RefusalLine(const std::vector<std::string>& arguments) {
  // An option is accepted as the first argument only, so the first one
  // not accepted is either the first or, after an option, the second.
  const std::string& unexpected = arguments.size() > 1 && IsOption(arguments[0])
                                      ? arguments[1]
                                      : arguments[0];
  std::string line = "kelvaro: unexpected argument '";
  line += unexpected;
  line += "' (kelvaro takes one option at most; see kelvaro --help)\n";
  return line;
}

}  // namespace kelvaro
