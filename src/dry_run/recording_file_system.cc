/*
 * Answers file requests as if the planned changes had been made, while the drives beneath are only
 * read. RouteOf turns a path into the one the drives still know, along with the key and record of
 * its planned changes; the reading calls ask the drives by that path and lay the planned values
 * over the answer. The writing calls make the checks a real write would meet and then record the
 * change instead. Errors are errno values, with 0 for success. Views given the same PlannedChanges
 * see each other's changes, and until the first one is recorded most readers go straight to the
 * drives.
 */
#include "dry_run/recording_file_system.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <utility>

#include "command/arguments.h"
#include "dos/ascii.h"
#include "dos/dos_attributes.h"
#include "dos/dos_names.h"
#include "dos/dos_path.h"

namespace kelvaro::dry_run {
namespace {

// Adds a backslash only where one is missing: "C:\" and "A.TXT" give "C:\A.TXT", and "C:\UTIL" and
// "A.TXT" give "C:\UTIL\A.TXT".
std::string JoinedPath(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (!path.ends_with('\\')) path += '\\';
  path += name;
  return path;
}

// A colon or either slash would make a new name lead to another place, and a rename stays within
// its directory.
bool ContainsPathText(std::string_view name) {
  return name.find_first_of(":\\/") != std::string_view::npos;
}

// What a directory's DOS path gives as the key of its planned changes.
std::optional<std::string> DirectoryKey(std::string_view dos_directory,
                                        const platform::DriveMap& drives) {
  // The key must have the same form as the directory that RouteOf stores, full path in capitals,
  // or a listing would miss the changes planned there.
  const std::optional<command::DrivePath> directory =
      command::OnItsDrive(dos_directory, drives);
  if (!directory) return std::nullopt;
  return platform::UpperAscii(directory->Text());
}

bool IsDotEntry(const platform::DosDirectoryEntry& entry) {
  return entry.dos_name == "." || entry.dos_name == "..";
}

}  // namespace

RecordingFileSystem::RecordingFileSystem(platform::FileSystem& drives,
                                         PlannedChanges& changes,
                                         const platform::AccessCheck& access)
    : drives_(drives), changes_(changes), access_(access) {}

// Only the last part of the path is looked up among the changes. That is enough because
// RenameWithinDirectory refuses directories, so no parent in a path ever has a planned new name.
RecordingFileSystem::Route RecordingFileSystem::RouteOf(
    std::string_view dos_path) {
  Route route;
  route.path = std::string(dos_path);
  const std::optional<command::DrivePath> path =
      command::OnItsDrive(dos_path, Drives());
  // From here on, an early return leaves has_place false and the path as it was given: the drives
  // judge such a path themselves, and no change can be recorded for it. The root of a drive ends
  // here, having no name of its own.
  if (!path || path->components.empty()) return route;
  const std::string& last = path->components.back();
  // A wildcard names no single file, so it gets no place among the changes.
  const std::optional<std::string> name =
      platform::HasWildcard(last) ? std::nullopt
                                  : platform::CanonicalDosName(last);
  if (!name) return route;
  route.has_place = true;
  route.directory = platform::UpperAscii(path->Parent().Text());
  route.name = *name;
  const PlannedChanges::Lookup found =
      changes_.Find(route.directory, route.name);
  switch (found.standing) {
    case PlannedChanges::Standing::kUntouched:
      break;
    case PlannedChanges::Standing::kRenamedAway:
      route.renamed_away = true;
      break;
    case PlannedChanges::Standing::kPlanned:
      route.planned = found.file;
      // After OLD.ARC was planned to become NEW.ARC, a request for NEW.ARC must reach the drives
      // as OLD.ARC, the only name they have for it.
      route.path = JoinedPath(route.directory, found.file->original_name);
      break;
  }
  return route;
}

int RecordingFileSystem::HostPathOf(const Route& route,
                                    std::string* host_path) {
  // This has to come before the drives are asked, since they still hold the file under its old
  // name and would find it.
  if (route.renamed_away) return ENOENT;
  const int error = drives_.ResolveExistingPath(route.path, host_path);
  // The drives never open a link for writing: they refuse it.
  return error == ELOOP ? EACCES : error;
}

int RecordingFileSystem::DirectoryWriteError(const Route& route,
                                             std::string* host_directory) {
  std::string resolved;
  // A caller that wants only the error passes no string, and the local one then takes the resolved
  // path that the access check needs.
  if (host_directory == nullptr) host_directory = &resolved;
  if (const int error =
          drives_.ResolveExistingPath(route.directory, host_directory)) {
    return error;
  }
  return access_.DirectoryWriteError(*host_directory);
}

// Checks without recording anything, so a caller can test all the files of a line before it plans
// the first rewrite with PlanRewrite. The file itself must be writable, and its directory must
// allow a new file and the replacement of the old one.
int RecordingFileSystem::CheckRewritable(std::string_view dos_path) {
  const Route route = RouteOf(dos_path);
  std::string host_path;
  if (const int error = HostPathOf(route, &host_path)) return error;
  if (const int error = access_.FileWriteError(host_path)) return error;
  if (!route.has_place) return 0;
  // The new form of the file is made beside it and renamed over it, which
  // a sticky directory allows only to the file's or the directory's owner.
  std::string host_directory;
  if (const int error = DirectoryWriteError(route, &host_directory)) {
    return error;
  }
  return access_.ReplaceError(host_directory, host_path);
}

int RecordingFileSystem::ChangeDirectory(std::string_view dos_path) {
  // Only the view's own current directory changes: nothing on the drives.
  return drives_.ChangeDirectory(dos_path);
}

int RecordingFileSystem::ResolveExistingPath(std::string_view dos_path,
                                             std::string* host_path) {
  // With nothing planned yet, no name can differ from what the drives have, so the route is not
  // needed.
  if (changes_.empty()) return drives_.ResolveExistingPath(dos_path, host_path);
  const Route route = RouteOf(dos_path);
  if (route.renamed_away) return ENOENT;
  return drives_.ResolveExistingPath(route.path, host_path);
}

// Checked in the order the drives check a rename; a rename that would be
// done is planned.
int RecordingFileSystem::RenameWithinDirectory(std::string_view dos_path,
                                               std::string_view new_dos_name) {
  if (platform::HasWildcard(new_dos_name) || ContainsPathText(new_dos_name)) {
    return EINVAL;
  }
  const std::optional<std::string> new_name =
      platform::CanonicalDosName(new_dos_name);
  if (!new_name) return EINVAL;
  const Route route = RouteOf(dos_path);
  if (route.renamed_away || !route.has_place) return ENOENT;
  std::uint8_t attribute = 0;
  if (const int error = GetAttribute(dos_path, &attribute)) return error;
  // The attribute comes from this view's GetAttribute, so a file that was hidden only by a planned
  // change is refused here too.
  if (attribute &
      (platform::kDosDirectory | platform::kDosHidden | platform::kDosSystem)) {
    return ENOENT;
  }
  std::uint8_t ignored = 0;
  // Asking through the view rather than the drives makes planned names count: once A.TXT is
  // planned to become B.TXT, B.TXT is taken and A.TXT is free for another file. ENOENT is
  // therefore the answer wanted here, and any other error ends the rename.
  const int taken =
      GetAttribute(JoinedPath(route.directory, *new_name), &ignored);
  if (taken == 0) return EEXIST;
  if (taken != ENOENT) return taken;
  if (const int error = DirectoryWriteError(route)) return error;
  changes_.Rename(route.directory, route.name, *new_name);
  return 0;
}

int RecordingFileSystem::CheckRenameFree(std::string_view dos_path,
                                         std::string_view new_dos_name) {
  const Route route = RouteOf(dos_path);
  if (route.renamed_away) return ENOENT;
  if (route.has_place) {
    const std::optional<std::string> new_name =
        platform::CanonicalDosName(new_dos_name);
    std::uint8_t ignored = 0;
    // A name that exists only as a planned one is unknown to the drives, so it must be caught here
    // before they are asked.
    if (new_name &&
        GetAttribute(JoinedPath(route.directory, *new_name), &ignored) == 0) {
      return EEXIST;
    }
  }
  return drives_.CheckRenameFree(route.path, new_dos_name);
}

int RecordingFileSystem::ListDirectory(
    std::string_view dos_directory,
    std::vector<platform::DosDirectoryEntry>* entries) {
  // The drives list the directory under the old names; the changes are laid over that list
  // afterwards.
  if (const int error = drives_.ListDirectory(dos_directory, entries)) {
    return error;
  }
  if (changes_.empty()) return 0;
  if (const std::optional<std::string> directory =
          DirectoryKey(dos_directory, Drives())) {
    ApplyPlannedChanges(*directory, *entries);
  }
  return 0;
}

// Each file planned in the directory shows under the name it now has, with
// what was planned for it, in the listing's byte order of DOS names.
void RecordingFileSystem::ApplyPlannedChanges(
    const std::string& directory,
    std::vector<platform::DosDirectoryEntry>& entries) {
  const PlannedChanges::Directory* planned = changes_.In(directory);
  if (planned == nullptr) return;
  // Keyed by the drives' name, so that each entry is matched once by its old name and never again
  // by its new one. If A and B have swapped names by way of T, entry A becomes B and entry B
  // becomes A in a single pass.
  std::map<std::string, std::pair<const std::string*, const PlannedFile*>>
      by_original_name;
  for (const auto& [name, file] : planned->files) {
    by_original_name[file.original_name] = {&name, &file};
  }
  for (platform::DosDirectoryEntry& entry : entries) {
    const auto found = by_original_name.find(entry.dos_name);
    if (found == by_original_name.end()) continue;
    const auto& [name, file] = found->second;
    entry.dos_name = *name;
    if (file->stamp) entry.stamp = *file->stamp;
    if (file->attribute) entry.attribute = *file->attribute;
  }
  // The "." and ".." entries at the head keep their place; only what follows them is sorted, since
  // a new name may belong elsewhere in the order.
  const auto first_name =
      std::find_if_not(entries.begin(), entries.end(), IsDotEntry);
  std::stable_sort(first_name, entries.end(),
                   [](const platform::DosDirectoryEntry& left,
                      const platform::DosDirectoryEntry& right) {
                     return left.dos_name < right.dos_name;
                   });
}

int RecordingFileSystem::GetAttribute(std::string_view dos_path,
                                      std::uint8_t* attribute) {
  if (changes_.empty()) return drives_.GetAttribute(dos_path, attribute);
  const Route route = RouteOf(dos_path);
  if (route.renamed_away) return ENOENT;
  // The drives are asked even when an attribute is planned, so that a file they cannot reach still
  // gives its error.
  if (const int error = drives_.GetAttribute(route.path, attribute)) {
    return error;
  }
  if (route.planned != nullptr && route.planned->attribute) {
    *attribute = *route.planned->attribute;
  }
  return 0;
}

int RecordingFileSystem::SetAttribute(std::string_view dos_path,
                                      std::uint8_t attribute) {
  const Route route = RouteOf(dos_path);
  std::string host_path;
  // Resolving first brings out a missing file, or a link that the drives would refuse to write to,
  // before anything is planned.
  if (const int error = HostPathOf(route, &host_path)) return error;
  std::uint8_t current = 0;
  if (const int error = GetAttribute(dos_path, &current)) return error;
  const bool is_directory = (current & platform::kDosDirectory) != 0;
  // A volume label can't be set on a file, nor can a file be turned into a directory; a directory
  // may be given its own directory bit again.
  if ((attribute & platform::kDosVolumeLabel) ||
      ((attribute & platform::kDosDirectory) && !is_directory)) {
    return EACCES;
  }
  // As the drives would show it afterwards: a directory is never read-only.
  const std::uint8_t kept =
      is_directory ? platform::kStoredBits
                   : (platform::kStoredBits | platform::kDosReadOnly);
  // The directory bit is taken from the current attribute, not from the request, so a directory
  // stays one even when the caller leaves the bit out.
  const auto shown = static_cast<std::uint8_t>(
      (attribute & kept) | (current & platform::kDosDirectory));
  if (route.has_place)
    changes_.SetAttribute(route.directory, route.name, shown);
  return 0;
}

int RecordingFileSystem::ReadStamp(std::string_view dos_path,
                                   platform::DosStamp* stamp) {
  if (changes_.empty()) return drives_.ReadStamp(dos_path, stamp);
  const Route route = RouteOf(dos_path);
  if (route.renamed_away) return ENOENT;
  // The file is read as it is, so that one that cannot be read says so.
  if (const int error = drives_.ReadStamp(route.path, stamp)) return error;
  if (route.planned != nullptr && route.planned->stamp) {
    *stamp = *route.planned->stamp;
  }
  return 0;
}

namespace {

// A file as the drives have it, shown as another file once a program was
// foreseen to rewrite it (the archiver makes the new form anew and renames
// it over the old one, which gives it another inode).
class RewrittenFile : public platform::ReadableFile {
 public:
  RewrittenFile(std::unique_ptr<platform::ReadableFile> file,
                std::size_t rewrites)
      : file_(std::move(file)), identity_(file_->identity()) {
    // The inverted inode number sets the new form apart from the file on the drives, and
    // subtracting the count makes a second rewrite differ from the first. The file's identity is
    // read through file_, as the parameter has been moved from by then.
    identity_.inode = ~identity_.inode - rewrites;
  }
  const platform::FileIdentity& identity() const override { return identity_; }
  // The contents stay those of the old file: a foreseen rewrite changes the identity, not the
  // bytes read.
  bool ReadAt(std::uint64_t offset,
              std::span<std::uint8_t> out) const override {
    return file_->ReadAt(offset, out);
  }

 private:
  std::unique_ptr<platform::ReadableFile> file_;
  platform::FileIdentity identity_;
};

}  // namespace

int RecordingFileSystem::OpenForReading(
    std::string_view dos_path, std::unique_ptr<platform::ReadableFile>* file) {
  if (changes_.empty()) return drives_.OpenForReading(dos_path, file);
  const Route route = RouteOf(dos_path);
  if (route.renamed_away) return ENOENT;
  if (const int error = drives_.OpenForReading(route.path, file)) return error;
  if (route.planned != nullptr && route.planned->rewrites > 0) {
    *file = std::make_unique<RewrittenFile>(std::move(*file),
                                            route.planned->rewrites);
  }
  return 0;
}

// Makes no checks and reports no error, so CheckRewritable should have passed first. A path
// without a place, or one renamed away, is left out without notice.
void RecordingFileSystem::PlanRewrite(std::string_view dos_path) {
  const Route route = RouteOf(dos_path);
  if (route.has_place && !route.renamed_away) {
    changes_.Rewrite(route.directory, route.name);
  }
}

int RecordingFileSystem::WriteStamp(std::string_view dos_path,
                                    platform::DosStamp stamp) {
  const Route route = RouteOf(dos_path);
  std::string host_path;
  if (const int error = HostPathOf(route, &host_path)) return error;
  // A stamp is written to the file in place, so unlike CheckRewritable this asks nothing about the
  // directory.
  if (const int error = access_.FileWriteError(host_path)) return error;
  if (route.has_place) changes_.SetStamp(route.directory, route.name, stamp);
  return 0;
}

}  // namespace kelvaro::dry_run
