// The DOS view of the mapped drives: every operation takes DOS paths (drive
// letter, "\" or "/" as separators, "." and ".."), resolves them inside
// their drive and never follows a host symbolic link. Results are 0 or an
// errno value; device failures are left to the caller to raise (see
// device_errors.h), so that nothing here throws with a descriptor open.
#ifndef KELVARO_PLATFORM_FILE_SYSTEM_H_
#define KELVARO_PLATFORM_FILE_SYSTEM_H_

#include <memory>
#include <string>
#include <string_view>

#include "platform/drive_map.h"

namespace kelvaro::platform {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual DriveMap& Drives() = 0;

  // Changes the current directory of the drive named in the path (the
  // default drive when none is named); no other drive's. ENOENT for a drive
  // that does not exist (ENODEV and ENXIO stand for device failures).
  virtual int ChangeDirectory(std::string_view dos_path) = 0;

  // The host path of the existing entry that the DOS path names.
  virtual int ResolveExistingPath(std::string_view dos_path,
                                  std::string* host_path) = 0;

  // Renames the file that the DOS path names, within its own directory, to
  // new_dos_name; never replaces an existing entry. EEXIST when the new name
  // is taken, EINVAL when it is no valid DOS name or holds a drive, a path
  // or a wildcard.
  virtual int RenameWithinDirectory(std::string_view dos_path,
                                    std::string_view new_dos_name) = 0;

  // Has the file systems of every mapped drive write their buffers out.
  virtual void FlushDrives() = 0;
};

// The file system of the host, over the given drives.
std::unique_ptr<FileSystem> CreateHostFileSystem(DriveMap drives);

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_FILE_SYSTEM_H_
