// The change of a drive's current directory, with its run-time errors.
#ifndef KELVARO_DOSFS_CHANGE_DIRECTORY_H_
#define KELVARO_DOSFS_CHANGE_DIRECTORY_H_

#include <string>

#include "errors/error_number.h"
#include "platform/files/file_system.h"

namespace kelvaro::dosfs {

// The number a refused change of directory raises: 75 when access is denied,
// 76 for every other refusal (no such directory or drive, not a directory,
// a name too long).
ErrorNumber ChangeDirectoryError(int error);

// Changes the current directory of the drive named in dos_path; only that
// drive's. A device failure raises through the critical-error translation,
// any other refusal 75 or 76.
void ChangeDirectory(platform::FileSystem& files, const std::string& dos_path);

}  // namespace kelvaro::dosfs

#endif  // KELVARO_DOSFS_CHANGE_DIRECTORY_H_
