/*
 * Keeps planned changes by directory, each file under its present name together with the name the
 * drives still have for it. The calls that change something go through FileFor, which starts a
 * record on first use, and Find tells whether a name is untouched, planned or gone. Nothing here
 * checks that a file exists or that a new name is free, so callers must settle that first.
 */
#include "dry_run/planned_changes.h"

#include <utility>

namespace kelvaro::dry_run {

PlannedChanges::Lookup PlannedChanges::Find(const std::string& directory,
                                            const std::string& name) const {
  const Directory* changes = In(directory);
  if (changes == nullptr) return {};
  // A name a file was renamed to comes first: it may be one that another
  // file was renamed away from.
  if (const auto found = changes->files.find(name);
      found != changes->files.end()) {
    // The pointer leads into the map and holds until this file is renamed again, which erases the
    // record under this name.
    return {Standing::kPlanned, &found->second};
  }
  if (changes->renamed_away.contains(name)) return {Standing::kRenamedAway};
  return {};
}

const PlannedChanges::Directory* PlannedChanges::In(
    const std::string& directory) const {
  const auto found = directories_.find(directory);
  return found == directories_.end() ? nullptr : &found->second;
}

void PlannedChanges::Rename(const std::string& directory,
                            const std::string& name,
                            const std::string& new_name) {
  // Moved out before the erase below destroys the record. Renaming A to B and then B to C keeps A
  // as original_name, because FileFor finds the record already there under B.
  PlannedFile file = std::move(FileFor(directory, name));
  Directory& changes = directories_[directory];
  changes.files.erase(name);
  changes.renamed_away.insert(name);
  changes.files[new_name] = std::move(file);
  ++renames_;
}

void PlannedChanges::SetStamp(const std::string& directory,
                              const std::string& name,
                              platform::DosStamp stamp) {
  FileFor(directory, name).stamp = stamp;
  ++stamps_;
}

void PlannedChanges::SetAttribute(const std::string& directory,
                                  const std::string& name,
                                  std::uint8_t attribute) {
  FileFor(directory, name).attribute = attribute;
}

void PlannedChanges::Rewrite(const std::string& directory,
                             const std::string& name) {
  ++FileFor(directory, name).rewrites;
}

// The file under that name, planned from now on if it was not yet.
PlannedFile& PlannedChanges::FileFor(const std::string& directory,
                                     const std::string& name) {
  Directory& changes = directories_[directory];
  const auto [found, made] = changes.files.try_emplace(name);
  if (made) found->second.original_name = name;
  return found->second;
}

}  // namespace kelvaro::dry_run
