#include "dosfs/change_directory.h"
#include "traversal/directory_traversal.h"

namespace kelvaro {

void DirectoryTraversal::ProcessLevels() {
  RunState& state = run_.state();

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
      ScanDirectory();
    }
  }
}

}  // namespace kelvaro
