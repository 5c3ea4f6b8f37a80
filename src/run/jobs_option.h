// --jobs N (-j N, -jN, --jobs=N): how many archivers may run at once.
// -j or --jobs without a number gives the cores the program may use. The
// option is taken out of the arguments before the others are read, so it
// goes with --dry-run as with a plain run.
#ifndef KELVARO_RUN_JOBS_OPTION_H_
#define KELVARO_RUN_JOBS_OPTION_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kelvaro {

// The most archivers one run starts at once.
inline constexpr std::size_t kMostJobs = 256;

struct JobsOption {
  std::size_t jobs = 1;  // 1: one archive at a time, as designed
  // The line to print on standard error for a count that is no number from
  // 1 to kMostJobs; empty when the option was fine or absent.
  std::string refusal;
};

// Takes every --jobs/-j out of `arguments` (the last one counts); `cores`
// is what -j alone gives.
JobsOption TakeJobsOption(std::vector<std::string>& arguments,
                          std::size_t cores);

}  // namespace kelvaro

#endif  // KELVARO_RUN_JOBS_OPTION_H_
