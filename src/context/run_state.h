// The state that the routines of the run share: set up by the run sequence
// and living for the whole run. The routines take no arguments and work on
// this one object, which the run owns.
#ifndef KELVARO_CONTEXT_RUN_STATE_H_
#define KELVARO_CONTEXT_RUN_STATE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "errors/error_number.h"

namespace kelvaro {

// A list of 101 directory paths, slots 0 to 100, filled from slot 1. An index
// outside 0 to 100 raises "Subscript out of range" (9). An unbounded list
// (--keep-going) grows to whatever slot is written.
class PathList {
 public:
  static constexpr std::int32_t kLastSlot = 100;

  PathList() : slots_(kLastSlot + 1) {}

  std::string& operator[](std::int32_t slot) {
    if (slot < 0 || (slot > kLastSlot && !unbounded_)) {
      RaiseError(kSubscriptOutOfRange);
    }
    const auto index = static_cast<std::size_t>(slot);
    if (index >= slots_.size()) slots_.resize(index + 1);
    return slots_[index];
  }

  void SetUnbounded() { unbounded_ = true; }

  // The whole of `other` moves here and `other` starts empty, so that the
  // memory of a wide level is held once, not in both lists.
  void TakeAllFrom(PathList& other) {
    slots_ = std::move(other.slots_);
    other.slots_ = std::vector<std::string>(kLastSlot + 1);
  }

 private:
  std::vector<std::string> slots_;
  bool unbounded_ = false;
};

// The count of a level's directories: 16-bit in the design, where the
// 100-slot limit always comes first; wider past it (--keep-going).
using LevelCount = std::int32_t;

// Names are the run's own: the archiver's location, the directory being
// handled, the number of subdirectories recorded, the last search result and
// the two path lists of the level traversal.
struct RunState {
  std::string ArchiverPath;
  std::string CurrentPath;
  LevelCount FoundCount = 0;
  std::int16_t SearchDone = 0;
  PathList FoundDirs;
  PathList LevelDirs;
};

// The break key, acted on at a step boundary. Not a run-time error: it never
// passes the error trap.
struct BreakRequested {};

}  // namespace kelvaro

#endif  // KELVARO_CONTEXT_RUN_STATE_H_
