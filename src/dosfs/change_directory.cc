/*
 * Gives a failed change of directory its run-time error, with device failures taking precedence
 * over the two path errors.
 */
#include "dosfs/change_directory.h"

#include <cerrno>

#include "dosfs/device_errors.h"

namespace kelvaro::dosfs {

ErrorNumber ChangeDirectoryError(int error) {
  return (error == EACCES || error == EPERM) ? kPathFileAccessError
                                             : kPathNotFound;
}

void ChangeDirectory(platform::FileSystem& files, const std::string& dos_path) {
  const int error = files.ChangeDirectory(dos_path);
  if (error == 0) return;
  // Must come first, since the mapping below has a number for any errno and would report a device
  // failure as 76.
  RaiseIfDeviceFailure(error, Access::kRead, files);
  RaiseError(ChangeDirectoryError(error));
}

}  // namespace kelvaro::dosfs
