// What a run would have changed on the drives, kept instead of done: each
// rename within a directory, and each stamp and attribute written. The
// recording views read the drives through it, so that after a planned
// rename the run finds the file under its new name and no longer under its
// old one, as it would have.
#ifndef KELVARO_DRY_RUN_PLANNED_CHANGES_H_
#define KELVARO_DRY_RUN_PLANNED_CHANGES_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "dos/dos_stamp.h"

namespace kelvaro::dry_run {

// A file that a planned change concerns, under the DOS name it now has.
struct PlannedFile {
  // The name the drives themselves still know it by.
  std::string original_name;
  std::optional<platform::DosStamp> stamp;
  std::optional<std::uint8_t> attribute;
  // How often a program was foreseen to rewrite it.
  std::size_t rewrites = 0;
};

// Directories are keyed by their DOS path in capitals ("C:\UTIL", "C:\"),
// files by their DOS name in capitals ("OLD.ARC"): the forms that the
// callers give them in.
class PlannedChanges {
 public:
  // The planned changes of one directory.
  struct Directory {
    std::map<std::string, PlannedFile> files;  // by the name each has now
    std::set<std::string> renamed_away;        // names no file has any more
  };

  enum class Standing { kUntouched, kPlanned, kRenamedAway };
  struct Lookup {
    Standing standing = Standing::kUntouched;
    const PlannedFile* file = nullptr;  // for kPlanned
  };

  Lookup Find(const std::string& directory, const std::string& name) const;
  // The planned changes of a directory; nothing when it has none.
  const Directory* In(const std::string& directory) const;

  void Rename(const std::string& directory, const std::string& name,
              const std::string& new_name);
  void SetStamp(const std::string& directory, const std::string& name,
                platform::DosStamp stamp);
  void SetAttribute(const std::string& directory, const std::string& name,
                    std::uint8_t attribute);
  void Rewrite(const std::string& directory, const std::string& name);

  bool empty() const { return directories_.empty(); }
  std::size_t renames() const { return renames_; }
  std::size_t stamps() const { return stamps_; }

 private:
  PlannedFile& FileFor(const std::string& directory, const std::string& name);

  std::map<std::string, Directory> directories_;
  std::size_t renames_ = 0;
  std::size_t stamps_ = 0;
};

}  // namespace kelvaro::dry_run

#endif  // KELVARO_DRY_RUN_PLANNED_CHANGES_H_
