#include <string>
#include <utility>

#include "context/dos_string.h"
#include "dosfs/dos_file_services.h"
#include "traversal/directory_traversal.h"

namespace kelvaro {

bool LooksLikeArchive(std::string_view EntryName) {
  return EntryName.size() >= 3 &&
         EntryName.substr(EntryName.size() - 3) == "ARC";
}

void DirectoryTraversal::ConvertAhead(platform::BackgroundCommands& jobs,
                                      std::size_t most_at_once) {
  queue_ = std::make_unique<ConversionQueue>(run_, jobs, most_at_once,
                                             LooksLikeArchive);
  conversion_.UseWorkAhead(queue_.get());
}

void DirectoryTraversal::ScanDirectory() {
  RunState& state = run_.state();
  dosfs::DosFileServices& dos = run_.services().dos;

  const StopAheadOnError stop_ahead(queue_.get());
  run_.StepBoundary();
  if (state.CurrentPath.empty() || state.CurrentPath.back() != '\\') {
    state.CurrentPath = Concat({state.CurrentPath, "\\"});
  }
  if (queue_) {
    const LevelCount first = level_next_;
    const std::size_t count =
        first > 0 && level_last_ >= first
            ? static_cast<std::size_t>(level_last_ - first) + 1
            : 0;
    queue_->EnterDirectory(state.CurrentPath, count, [&](std::size_t i) {
      return state.LevelDirs[first + static_cast<LevelCount>(i)];
    });
  }
  level_next_ = 0;
  level_last_ = 0;
  const std::string SearchPattern =
      Concat({state.CurrentPath, "*.*", kZeroByte});
  // With the directory bit in the mask the search lists subdirectories
  // besides plain files.
  const std::int16_t search_attribute = kPlainDirectory;

  run_.StepBoundary();
  dos.FindFirstEntry(SearchPattern, search_attribute, state.SearchDone);
  // An entry the listing could not describe is not searched: the report
  // names it.
  run_.undone().NoteEntriesLeftOut(run_.services().files.TakeEntriesLeftOut());
  while (state.SearchDone == 0) {
    HandleFoundEntry();
    run_.StepBoundary();
    dos.FindNextEntry(state.SearchDone);
  }
}

// One entry: subdirectories are recorded for the next level, archives are
// converted on the spot, before the next entry is asked for.
void DirectoryTraversal::HandleFoundEntry() {
  RunState& state = run_.state();
  dosfs::DosFileServices& dos = run_.services().dos;

  run_.StepBoundary();
  std::string EntryName(12, ' ');
  std::int16_t name_length = 0;
  dos.GetFoundName(EntryName, name_length);
  EntryName.resize(name_length > 0 ? static_cast<std::size_t>(name_length) : 0);
  if (EntryName == "." || EntryName == "..") return;

  const std::string EntryPath =
      Concat({state.CurrentPath, EntryName, kZeroByte});
  std::int16_t EntryAttribute = 0;
  run_.StepBoundary();
  dos.GetFileAttribute(EntryPath, EntryAttribute);

  // Equality, not a bit test: a directory with any further bit set is not
  // entered and goes on to the archive test like a file.
  if (EntryAttribute == kPlainDirectory) {
    state.FoundCount = CheckedCountAdd(state.FoundCount, 1);
    state.FoundDirs[state.FoundCount] =
        Concat({state.CurrentPath, EntryName, "\\"});
  } else if (LooksLikeArchive(EntryName)) {
    conversion_.ConvertArchive(EntryName, EntryPath);
  }
}

}  // namespace kelvaro
