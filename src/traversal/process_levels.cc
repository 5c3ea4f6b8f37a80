#include "dosfs/change_directory.h"
#include "traversal/directory_traversal.h"

namespace kelvaro {

void DirectoryTraversal::ProcessLevels() {
  RunState& state = run_.state();
  const StopAheadOnError stop_ahead(queue_.get());

  // Each round takes the level that the previous scans recorded; the walk
  // ends with the first level that records no subdirectory.
  while (state.FoundCount != 0) {
    run_.StepBoundary();
    const std::int16_t LevelSize = state.FoundCount;
    state.FoundCount = 0;

    // The whole level is moved out before any of it is scanned, so that its
    // scans can fill FoundDirs again from slot 1.
    for (std::int16_t index = 1; index <= LevelSize;
         index = CheckedAdd(index, 1)) {
      state.LevelDirs[index] = state.FoundDirs[index];
      state.FoundDirs[index].clear();
    }

    for (std::int16_t index = 1; index <= LevelSize;
         index = CheckedAdd(index, 1)) {
      run_.StepBoundary();
      // The change of directory takes the path without its trailing "\";
      // the scan puts it back.
      const std::string& recorded = state.LevelDirs[index];
      state.CurrentPath = recorded.substr(0, recorded.size() - 1);
      run_.StepBoundary();
      dosfs::ChangeDirectory(run_.services().files, state.CurrentPath);
      if (queue_) level_after_ = RestOfLevel(index, LevelSize);
      ScanDirectory();
    }
  }
  // The pass is over: nothing started ahead outlives it.
  if (queue_) queue_->StopAll();
}

std::vector<std::string> DirectoryTraversal::RestOfLevel(
    std::int16_t index, std::int16_t LevelSize) {
  std::vector<std::string> rest;
  for (std::int16_t after = CheckedAdd(index, 1); after <= LevelSize;
       after = CheckedAdd(after, 1)) {
    rest.push_back(run_.state().LevelDirs[after]);
  }
  return rest;
}

}  // namespace kelvaro
