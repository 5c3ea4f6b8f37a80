// What a run counts as it goes, for its progress in the window title and
// the summary after its report: the archives found and converted with
// their sizes, the directories passed over (--keep-going), the design's
// limits the run met, and where the walk stands.
#ifndef KELVARO_CONTEXT_RUN_TALLY_H_
#define KELVARO_CONTEXT_RUN_TALLY_H_

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "context/undone_work.h"
#include "dosfs/dos_file_services.h"
#include "errors/error_number.h"

namespace kelvaro {

// A directory below a drive's root that --keep-going passed over.
struct PassedOverDirectory {
  std::string directory;  // C:\LOST+FOU\ as the walk recorded it
  std::string host_path;  // empty when it could not be told
  ErrorNumber number = 0;
};

// The limits of the design that --keep-going goes past.
enum class DesignLimit {
  kLevelWidth,          // 101 directories on one level: error 9
  kLongCommandLine,     // a line over 124 characters: error 5
  kDirectoryBelowRoot,  // a subdirectory not entered or read: 75, 57, 76
};

using NotListedCounts = dosfs::NotListed;

class RunTally {
 public:
  using Clock = std::chrono::steady_clock;

  RunTally() : started_(Clock::now()) {}

  void EnterDrive(char drive) {
    drive_ = drive;
    level_ = 0;
  }
  void EnterLevel() { ++level_; }

  void NoteFound() { ++found_; }
  // Sizes in bytes before and after; nothing when one could not be told
  // (a dry run converts nothing, so it has none after).
  void NoteConverted(std::optional<std::uint64_t> before,
                     std::optional<std::uint64_t> after);
  void NotePassedOver(PassedOverDirectory directory) {
    passed_over_.push_back(std::move(directory));
  }
  // A limit met, for the report; `raised` when it raises the error that
  // comes next, for the fatal screen.
  void NoteLimitMet(DesignLimit limit, bool raised = false) {
    if (std::find(limits_met_.begin(), limits_met_.end(), limit) ==
        limits_met_.end()) {
      limits_met_.push_back(limit);
    }
    if (raised) raised_by_limit_ = limit;
  }
  // The limit behind the error being handled, if one was; taken once.
  std::optional<DesignLimit> TakeRaisedByLimit() {
    return std::exchange(raised_by_limit_, std::nullopt);
  }

  char drive() const { return drive_; }
  int level() const { return level_; }
  std::uint64_t found() const { return found_; }
  std::uint64_t converted() const { return converted_; }
  const std::vector<PassedOverDirectory>& passed_over() const {
    return passed_over_;
  }
  const std::vector<DesignLimit>& limits_met() const { return limits_met_; }
  Clock::duration Elapsed() const { return Clock::now() - started_; }

  std::uint64_t bytes_before() const { return bytes_before_; }
  std::uint64_t bytes_after() const { return bytes_after_; }
  // Converted archives whose sizes are missing from the two sums.
  std::uint64_t sizes_untold() const { return sizes_untold_; }

 private:
  Clock::time_point started_;
  char drive_ = 'C';
  int level_ = 0;
  std::uint64_t found_ = 0;
  std::uint64_t converted_ = 0;
  std::uint64_t bytes_before_ = 0;
  std::uint64_t bytes_after_ = 0;
  std::uint64_t sizes_untold_ = 0;
  std::vector<PassedOverDirectory> passed_over_;
  std::vector<DesignLimit> limits_met_;
  std::optional<DesignLimit> raised_by_limit_;
};

// "C: level 3 - 120 converted, 2 left undone": the window title while the
// run goes on.
std::string ProgressTitle(const RunTally& tally, std::size_t left_undone);

// One line per directory passed over, for the report, such as
// "C:\LOST+FOU\ (/srv/c/lost+found): passed over: error 75 ...".
std::vector<std::string> PassedOverLines(const RunTally& tally);

// The one line that tells a default run which limit it met and that
// --keep-going goes past it.
std::string KeepGoingHint(DesignLimit limit);

// The closing summary: archives found, converted and left undone (by
// reason), directories passed over, entries not listed, the bytes of the
// converted archives before and after, and the time taken.
std::vector<std::string> SummaryLines(const RunTally& tally,
                                      const UndoneWork& undone,
                                      const NotListedCounts& not_listed,
                                      bool dry_run);

}  // namespace kelvaro

#endif  // KELVARO_CONTEXT_RUN_TALLY_H_
