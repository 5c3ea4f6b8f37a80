// Which critical error each device failure is: the translation by which
// the DOS file services raise. Which errnos are device failures at all is
// told in one place, platform/files/device_failures.h, which the DOS view
// uses too.
#ifndef KELVARO_DOSFS_DEVICE_ERRORS_H_
#define KELVARO_DOSFS_DEVICE_ERRORS_H_

#include <functional>
#include <optional>

#include "errors/critical_error.h"
#include "platform/files/file_system.h"

namespace kelvaro::dosfs {

enum class Access { kRead, kWrite };

// The critical error for a host errno, or nothing when the errno is an
// ordinary result (no such file, access denied, ...). EROFS is a device
// failure only when met by a write.
std::optional<CriticalError> CriticalErrorForErrno(int error, Access access);

// Raises the run-time error for a device failure; returns for any other
// errno. reset_disk_system runs first for a write-protected medium.
void RaiseIfDeviceFailure(int error, Access access,
                          const std::function<void()>& reset_disk_system);

// The same on the mapped drives, whose disk reset is having their file
// systems write their buffers out.
void RaiseIfDeviceFailure(int error, Access access,
                          platform::FileSystem& files);

}  // namespace kelvaro::dosfs

#endif  // KELVARO_DOSFS_DEVICE_ERRORS_H_
