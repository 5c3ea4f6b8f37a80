// The state that the routines of the run share: set up by the run sequence
// and living for the whole run. The routines take no arguments and work on
// this one object, which the run owns.
#ifndef KELVARO_CONTEXT_RUN_STATE_H_
#define KELVARO_CONTEXT_RUN_STATE_H_

#include <array>
#include <cstdint>
#include <string>

#include "errors/error_number.h"

namespace kelvaro {

// A list of 101 directory paths, slots 0 to 100, filled from slot 1. An index
// outside 0 to 100 raises "Subscript out of range" (9).
class PathList {
 public:
  static constexpr std::int16_t kLastSlot = 100;

  std::string& operator[](std::int16_t slot) {
    if (slot < 0 || slot > kLastSlot) RaiseError(kSubscriptOutOfRange);
    return slots_[static_cast<std::size_t>(slot)];
  }

 private:
  std::array<std::string, kLastSlot + 1> slots_;
};

// Names are the run's own: the archiver's location, the directory being
// handled, the number of subdirectories recorded, the last search result and
// the two path lists of the level traversal.
struct RunState {
  std::string ArchiverPath;
  std::string CurrentPath;
  std::int16_t FoundCount = 0;
  std::int16_t SearchDone = 0;
  PathList FoundDirs;
  PathList LevelDirs;
};

// The break key, acted on at a step boundary. Not a run-time error: it never
// passes the error trap.
struct BreakRequested {};

}  // namespace kelvaro

#endif  // KELVARO_CONTEXT_RUN_STATE_H_
