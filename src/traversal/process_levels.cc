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
    const LevelCount LevelSize = state.FoundCount;
    state.FoundCount = 0;
    run_.tally().EnterLevel();
    run_.ShowProgress();

    // The whole level is moved out before any of it is scanned, so that its
    // scans can fill FoundDirs again from slot 1. A level of any width
    // moves as a whole, so that its names are held once.
    if (run_.options().keep_going) {
      state.LevelDirs.TakeAllFrom(state.FoundDirs);
    } else {
      for (LevelCount index = 1; index <= LevelSize;
           index = CheckedCountAdd(index, 1)) {
        state.LevelDirs[index] = state.FoundDirs[index];
        state.FoundDirs[index].clear();
      }
    }

    for (LevelCount index = 1; index <= LevelSize;
         index = CheckedCountAdd(index, 1)) {
      run_.StepBoundary();
      // The change of directory takes the path without its trailing "\";
      // the scan puts it back.
      const std::string& recorded = state.LevelDirs[index];
      state.CurrentPath = recorded.substr(0, recorded.size() - 1);
      if (queue_) {
        level_next_ = CheckedCountAdd(index, 1);
        level_last_ = LevelSize;
      }
      if (run_.options().keep_going) {
        EnterAndScanOrPassOver();
      } else {
        run_.StepBoundary();
        dosfs::ChangeDirectory(run_.services().files, state.CurrentPath);
        ScanDirectory();
      }
    }
  }
  // The pass is over: nothing started ahead outlives it.
  if (queue_) queue_->StopAll();
}

// A directory below the root that cannot be entered or read is named in
// the report and the walk goes on with the next one of its level; the rest
// of it, and what lies below it, is not reached.
void DirectoryTraversal::EnterAndScanOrPassOver() {
  RunState& state = run_.state();
  try {
    run_.StepBoundary();
    dosfs::ChangeDirectory(run_.services().files, state.CurrentPath);
    ScanDirectory();
  } catch (const RunTimeError& error) {
    if (!IsPassedOverBelowRoot(error.number())) throw;
    run_.undone().KeepUnderWay();
    PassedOverDirectory passed;
    passed.directory = state.CurrentPath;
    if (passed.directory.back() != '\\') passed.directory += '\\';
    passed.number = error.number();
    run_.services().files.ResolveExistingPath(passed.directory,
                                              &passed.host_path);
    run_.tally().NotePassedOver(std::move(passed));
  }
}

bool IsPassedOverBelowRoot(ErrorNumber number) {
  return number == kPathFileAccessError || number == kDeviceIoError ||
         number == kPathNotFound;
}

}  // namespace kelvaro
