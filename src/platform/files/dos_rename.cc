// RenameWithinDirectory of the DOS view, in its steps. Whether the new name
// is taken is decided by the few direct look-ups that the naming scheme's
// plan names; the directory is named only for a new name of the form of an
// alias that the source could not have produced, so that renaming every
// archive of a large directory costs the same per archive as in a small one.
#include <cerrno>

#include "dos/ascii.h"
#include "dos/dos_attributes.h"
#include "dos/dos_names.h"
#include "dos/dos_path.h"
#include "platform/files/dos_view.h"
#include "platform/files/host_names.h"

namespace kelvaro::platform {
namespace {

bool ContainsPathText(std::string_view name) {
  return name.find_first_of(":\\/") != std::string_view::npos;
}

// The new name as DOS compares it; EINVAL for one with a drive, a path or a
// wildcard, or no valid DOS name at all.
int CheckedNewName(std::string_view new_dos_name, std::string* new_name) {
  if (HasWildcard(new_dos_name) || ContainsPathText(new_dos_name)) {
    return EINVAL;
  }
  const std::optional<std::string> canonical = CanonicalDosName(new_dos_name);
  if (!canonical) return EINVAL;
  *new_name = *canonical;
  return 0;
}

bool SameEntry(const HostStatus& a, const HostStatus& b) {
  return a.device == b.device && a.inode == b.inode;
}

}  // namespace

int DosViewFileSystem::RenameWithinDirectory(std::string_view dos_path,
                                             std::string_view new_dos_name) {
  DropChainAndNaming();
  Entry source;
  std::string new_name;
  std::string new_host_name;
  if (const int error = CheckRename(dos_path, new_dos_name, &source, &new_name,
                                    &new_host_name)) {
    return error;
  }
  const int result = RenameAndCheck(source, new_host_name, new_name);
  // The naming made to find the source or to check the new name is stale.
  naming_.Drop();
  return result;
}

// Changes nothing: what the chain and the naming know stays, and so do the
// names just found absent, which answer the look-ups of the new name that
// a question about it just made.
int DosViewFileSystem::CheckRenameFree(std::string_view dos_path,
                                       std::string_view new_dos_name) {
  Entry source;
  std::string new_name;
  std::string new_host_name;
  return CheckRename(dos_path, new_dos_name, &source, &new_name,
                     &new_host_name);
}

int DosViewFileSystem::CheckRename(std::string_view dos_path,
                                   std::string_view new_dos_name, Entry* source,
                                   std::string* new_name,
                                   std::string* new_host_name) {
  if (const int error = CheckedNewName(new_dos_name, new_name)) return error;
  if (const int error = ResolveRenameSource(dos_path, source)) return error;
  std::string old_dos_name;
  if (const int error = DosNameReachedBy(*source, &old_dos_name)) return error;
  const RenamePlan plan =
      PlanRename(source->host_name, old_dos_name, *new_name);
  if (const int error = CheckNewNameFree(*source, plan, *new_name)) {
    return error;
  }
  *new_host_name = *plan.new_host_name;
  return CheckNoCaseTwin(*source, *new_host_name);
}

// A new host name that is no DOS name (a long name, shown under an alias)
// is taken when the directory holds a host name that differs from it only
// in letter case, as a plain name is taken by its every spelling: "Doom
// shareware.pak" beside "Doom shareware.PAK" is refused like "y.pak"
// beside "Y.PAK". The names are read for such a rename alone; a plain new
// name is decided by the look-ups of its spellings.
int DosViewFileSystem::CheckNoCaseTwin(const Entry& source,
                                       const std::string& new_host_name) {
  if (CanonicalDosName(new_host_name)) return 0;
  const std::string folded = UpperAscii(new_host_name);
  bool twin = false;
  if (const int error =
          host_.ReadNames(source.parent->directory, [&](std::string_view name) {
            if (!twin && name != source.host_name &&
                name.size() == folded.size() && UpperAscii(name) == folded) {
              twin = true;
            }
          })) {
    return error;
  }
  return twin ? EEXIST : 0;
}

// As DOS renames: plain files only, never a directory or an entry that a
// listing would not show.
int DosViewFileSystem::ResolveRenameSource(std::string_view dos_path,
                                           Entry* source) {
  if (const int error = ResolveEntry(dos_path, source)) return error;
  std::uint8_t attribute = 0;
  if (const int error =
          AttributeOf(source->parent->directory, source->host_name,
                      source->status, &attribute)) {
    return error;
  }
  if (attribute & (kDosDirectory | kDosHidden | kDosSystem)) return ENOENT;
  return 0;
}

// The DOS name the source was reached by: the name given, or for an exact
// host spelling (which no DOS name equals) the source's alias.
int DosViewFileSystem::DosNameReachedBy(const Entry& source,
                                        std::string* old_dos_name) {
  if (std::optional<std::string> given = CanonicalDosName(source.given_name)) {
    *old_dos_name = std::move(*given);
    return 0;
  }
  const NamedDirectory* named = nullptr;
  if (const int error =
          naming_.NamingOf(host_, source.parent->directory, &named)) {
    return error;
  }
  for (const NamedHostEntry& entry : named->entries()) {
    if (entry.host_name == source.host_name) {
      *old_dos_name = entry.alias;
      return 0;
    }
  }
  return ENOENT;
}

// EEXIST when the plan refuses the rename: no host name can carry the new
// name, or one of the names it looks up exists, or (only where the plan
// says so) the naming of the whole directory finds the new name taken. A
// name that cannot be looked up refuses the rename with that error.
int DosViewFileSystem::CheckNewNameFree(const Entry& source,
                                        const RenamePlan& plan,
                                        const std::string& new_name) {
  const HostDirectory& directory = source.parent->directory;
  int lookup_error = 0;
  const bool refused =
      RefusedByLookups(plan, [&](const std::string& host_name) {
        HostStatus status;
        const int error =
            StatusUnlessAbsent(*source.parent, host_name, &status);
        if (error != 0 && error != ENOENT && lookup_error == 0) {
          lookup_error = error;
        }
        return error != ENOENT;
      });
  if (lookup_error != 0) return lookup_error;
  if (refused) return EEXIST;
  if (!plan.needs_directory_read) return 0;
  const NamedDirectory* named = nullptr;
  if (const int error = naming_.NamingOf(host_, directory, &named)) {
    return error;
  }
  return RefusedByNaming(*named, new_name) ? EEXIST : 0;
}

// Renames, then makes sure that the new DOS name reaches the renamed file,
// or undoes the rename: something else may have taken the name meanwhile.
int DosViewFileSystem::RenameAndCheck(const Entry& source,
                                      const std::string& new_host_name,
                                      const std::string& new_name) {
  const HostDirectory& directory = source.parent->directory;
  if (const int error =
          RenameNoReplace(directory, source.host_name, new_host_name)) {
    return error;
  }
  bool reached = false;
  const int check_error =
      ReachesRenamed(source, new_host_name, new_name, &reached);
  if (check_error == 0 && reached) return 0;
  if (RenameNoReplace(directory, new_host_name, source.host_name) != 0) {
    return EIO;
  }
  return check_error != 0 ? check_error : EEXIST;
}

// By direct look-ups: when a plain spelling of the new name exists, the
// first of them holds it and must be the renamed file (its device and
// inode); when none exists, the new name must be of the form of an alias,
// the renamed file's alias, which the plan kept (same stem, same alias
// base).
int DosViewFileSystem::ReachesRenamed(const Entry& source,
                                      const std::string& new_host_name,
                                      const std::string& new_name,
                                      bool* reached) {
  const HostDirectory& directory = source.parent->directory;
  std::string holder;
  HostStatus status;
  const int error =
      FindPlainHolder(host_, directory, new_name, &holder, &status);
  if (error == 0) {
    *reached = SameEntry(status, source.status);
    return 0;
  }
  if (error != ENOENT) return error;
  // Only an alias can reach an entry that holds no plain spelling of it.
  if (!HasAliasShape(new_name)) {
    *reached = false;
    return 0;
  }
  if (const int status_error =
          host_.Status(directory, new_host_name, &status)) {
    return status_error;
  }
  *reached = SameEntry(status, source.status);
  return 0;
}

// Renames within one directory without ever replacing an entry. Where the
// file system cannot refuse a replacement by itself, a hard link under the
// new name (which fails on an existing name) and the removal of the old
// name stand in; a failed removal takes the new link away again, so the
// file never ends with two names or none.
int DosViewFileSystem::RenameNoReplace(const HostDirectory& directory,
                                       const std::string& from,
                                       const std::string& to) {
  // Both names are about to change.
  absent_.Forget();
  const int error = host_.RenameNoReplace(directory, from, to);
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return error;
  if (const int link_error = host_.Link(directory, from, to)) {
    return link_error;
  }
  if (const int unlink_error = host_.Unlink(directory, from)) {
    host_.Unlink(directory, to);
    return unlink_error;
  }
  return 0;
}

}  // namespace kelvaro::platform
