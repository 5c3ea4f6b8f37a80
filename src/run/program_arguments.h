// The program's command line. Started without arguments the run is the
// DOS design's; the options change it only where they say so. --help and
// --version only print, and anything not understood is refused without
// starting a run, so that no typing slip ever starts the conversion of
// whole disks.
#ifndef KELVARO_RUN_PROGRAM_ARGUMENTS_H_
#define KELVARO_RUN_PROGRAM_ARGUMENTS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvaro {

enum class ArgumentsVerdict { kRun, kHelp, kVersion, kRefused };

// What the options of an accepted command line ask for.
struct ProgramOptions {
  bool dry_run = false;
  // Past the design's limits: wide levels, directories that cannot be
  // entered, long command lines of host programs.
  bool keep_going = false;
  // In place of the environment's PAK.
  std::optional<std::string> archiver;
  // In place of KELVARO_DRIVE_<letter>: the letter (A to Z) and the host
  // directory, in the order given.
  std::vector<std::pair<char, std::string>> drives;
  // Where the run's plain log goes besides the screen.
  std::optional<std::string> log_file;
  // How many archivers may run at once (--jobs N); 0 for one per core the
  // program may use (-j alone). 1 is the design's one at a time.
  std::size_t jobs = 1;
};

// The most archivers one run starts at once.
inline constexpr std::size_t kMostJobs = 256;

struct ParsedArguments {
  ArgumentsVerdict verdict = ArgumentsVerdict::kRun;
  ProgramOptions options;
  // kRefused: the one line for standard error, ending in "\n".
  std::string refusal;
};

ParsedArguments ParseArguments(const std::vector<std::string>& arguments);

std::string_view UsageText();
std::string VersionText();

inline constexpr int kExitBadArguments = 2;

}  // namespace kelvaro

#endif  // KELVARO_RUN_PROGRAM_ARGUMENTS_H_
