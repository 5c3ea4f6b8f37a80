// The directory an archive lies in, found without leaving the drive it
// belongs to. A run hands pak the host path of an archive on one of its
// drives; between the run's look and pak's, someone may swap a directory
// of that path for a symbolic link to a copy elsewhere. Beneath a drive's
// root the path is therefore resolved from the root with every link
// refused and never above it, while the root itself is opened as the
// user named it, so that a link above it (~/bbs to /data/bbs) still works.
#ifndef KELVARO_PLATFORM_ARCHIVE_FILES_DRIVE_CONFINEMENT_LINUX_H_
#define KELVARO_PLATFORM_ARCHIVE_FILES_DRIVE_CONFINEMENT_LINUX_H_

#include <optional>
#include <string>
#include <vector>

#include "platform/descriptor/unique_descriptor.h"

namespace kelvaro::platform {

class DriveConfinement {
 public:
  // The host directories that are drive roots; an empty list confines
  // nothing.
  explicit DriveConfinement(const std::vector<std::string>& roots);

  // The directory that `path` names its last component in, opened with
  // O_PATH, and that last component. Beneath a root (the deepest, where
  // roots nest) no component below the root may be a symbolic link or
  // lead out of it; elsewhere the directory is opened as the path says.
  bool OpenDirectoryOf(const std::string& path, UniqueDescriptor& directory,
                       std::string& base_name, std::string* error) const;

 private:
  struct Place {
    std::string root;
    std::string below;  // the directory below the root, "" for the root
  };
  std::optional<Place> PlaceOf(const std::string& directory) const;

  std::vector<std::string> roots_;  // absolute, without "." or "//"
};

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_ARCHIVE_FILES_DRIVE_CONFINEMENT_LINUX_H_
