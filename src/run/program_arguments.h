// The program's command line. The run itself takes no arguments; --dry-run
// makes the same run without changing anything; --help and --version only
// print, and anything else is refused without starting a run, so that no
// typing slip ever starts the conversion of whole disks.
#ifndef KELVARO_RUN_PROGRAM_ARGUMENTS_H_
#define KELVARO_RUN_PROGRAM_ARGUMENTS_H_

#include <string>
#include <string_view>
#include <vector>

namespace kelvaro {

enum class ArgumentsVerdict { kRun, kDryRun, kHelp, kVersion, kRefused };

ArgumentsVerdict ReadArguments(const std::vector<std::string>& arguments);

std::string_view UsageText();
std::string VersionText();
// The one line printed on standard error for refused arguments; it names
// the first argument that was not accepted.
std::string RefusalLine(const std::vector<std::string>& arguments);

inline constexpr int kExitBadArguments = 2;

}  // namespace kelvaro

#endif  // KELVARO_RUN_PROGRAM_ARGUMENTS_H_
