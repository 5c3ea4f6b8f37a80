// The walk over a drive: ScanDirectory makes one pass over the directory
// named by CurrentPath, ProcessLevels walks the rest of the tree one level
// at a time, all directories of one depth before any of the next.
#ifndef KELVARO_TRAVERSAL_DIRECTORY_TRAVERSAL_H_
#define KELVARO_TRAVERSAL_DIRECTORY_TRAVERSAL_H_

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "context/run_context.h"
#include "conversion/archive_conversion.h"
#include "errors/error_number.h"
#include "look_ahead/conversion_queue.h"
#include "platform/process/background_commands.h"

namespace kelvaro {

// The attribute of a plain subdirectory: the directory bit and no other.
inline constexpr std::int16_t kPlainDirectory = 16;

// Whether the scan hands an entry to the conversion: its last three
// characters are "ARC", byte for byte.
bool LooksLikeArchive(std::string_view EntryName);

// The errors by which --keep-going passes over a directory below a drive's
// root: one that cannot be entered (75, 76) or read (57).
bool IsPassedOverBelowRoot(ErrorNumber number);

// Stops the archivers started ahead when an error or the break key leaves
// the walk: their archives are left as they were, as the walk that runs
// one archiver at a time would have left them.
class StopAheadOnError {
 public:
  explicit StopAheadOnError(ConversionQueue* queue)
      : queue_(queue), exceptions_(std::uncaught_exceptions()) {}
  ~StopAheadOnError() {
    if (queue_ && std::uncaught_exceptions() > exceptions_) queue_->StopAll();
  }
  StopAheadOnError(const StopAheadOnError&) = delete;
  StopAheadOnError& operator=(const StopAheadOnError&) = delete;

 private:
  ConversionQueue* queue_;
  int exceptions_;
};

class DirectoryTraversal {
 public:
  explicit DirectoryTraversal(RunContext& run) : run_(run), conversion_(run) {}

  void ScanDirectory();
  void ProcessLevels();

  // From here on up to most_at_once archivers run at once on the archives
  // ahead of the walk (ConversionQueue); the screens stay the same.
  void ConvertAhead(platform::BackgroundCommands& jobs,
                    std::size_t most_at_once);

 private:
  void HandleFoundEntry();
  void EnterAndScanOrPassOver();

  RunContext& run_;
  ArchiveConversion conversion_;
  std::unique_ptr<ConversionQueue> queue_;
  // The directories of the level after the one about to be scanned, for
  // the queue to look into: LevelDirs slots level_next_ to level_last_.
  LevelCount level_next_ = 0;
  LevelCount level_last_ = 0;
};

}  // namespace kelvaro

#endif  // KELVARO_TRAVERSAL_DIRECTORY_TRAVERSAL_H_
