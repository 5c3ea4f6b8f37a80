// RenameWithinDirectory of the DOS view, in its steps.
#include <cerrno>

#include "platform/dos/dos_attributes.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_path.h"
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

}  // namespace

int DosViewFileSystem::RenameWithinDirectory(std::string_view dos_path,
                                             std::string_view new_dos_name) {
  DropChainAndListing();
  std::string new_name;
  if (const int error = CheckedNewName(new_dos_name, &new_name)) return error;
  Entry source;
  if (const int error = ResolveRenameSource(dos_path, &source)) return error;
  std::string old_dos_name;
  if (const int error = CheckNewNameFree(source, new_name, &old_dos_name)) {
    return error;
  }
  return RenameToFittingCandidate(source, old_dos_name, new_name);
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

// EEXIST when the new name is taken in that directory in DOS terms, aliases
// included; else the DOS name the source has now. The check needs only the
// entries that can be the new name; the whole directory only when the old
// DOS name must be worked out from it.
int DosViewFileSystem::CheckNewNameFree(const Entry& source,
                                        const std::string& new_name,
                                        std::string* old_dos_name) {
  const std::optional<std::string> given = CanonicalDosName(source.given_name);
  std::vector<std::string> names;
  if (const int error = ReadHostNames(
          host_, source.parent->directory, &names,
          given ? std::string_view(new_name) : std::string_view())) {
    return error;
  }
  const std::vector<NamedEntry> before = NameDirectoryEntries(names);
  if (DosNameTaken(before, new_name)) return EEXIST;
  if (given) {
    *old_dos_name = *given;
    return 0;
  }
  for (const NamedEntry& named : before) {
    if (named.host_name == source.host_name) {
      *old_dos_name = named.dos_name.empty() ? named.alias : named.dos_name;
    }
  }
  return 0;
}

// Tries the host names that show as the new name, in order. The renamed
// file must answer to the new name, and to nothing else, or the rename is
// undone and the next one tried.
int DosViewFileSystem::RenameToFittingCandidate(const Entry& source,
                                                const std::string& old_dos_name,
                                                const std::string& new_name) {
  const HostDirectory& directory = source.parent->directory;
  for (const std::string& candidate :
       RenameCandidates(source.host_name, old_dos_name, new_name)) {
    if (const int error =
            RenameNoReplace(directory, source.host_name, candidate)) {
      return error;
    }
    std::string reached;
    HostStatus status;
    if (FindHostName(host_, directory, new_name, &reached, &status) == 0 &&
        reached == candidate) {
      return 0;
    }
    if (RenameNoReplace(directory, candidate, source.host_name) != 0) {
      return EIO;
    }
  }
  return EEXIST;
}

// Renames within one directory without ever replacing an entry. Where the
// file system cannot refuse a replacement by itself, a hard link under the
// new name (which fails on an existing name) and the removal of the old
// name stand in; a failed removal takes the new link away again, so the
// file never ends with two names or none.
int DosViewFileSystem::RenameNoReplace(const HostDirectory& directory,
                                       const std::string& from,
                                       const std::string& to) {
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
