// Which host errors stand for a device that failed, as opposed to an answer
// about an entry (no such file, access denied, ...): the one table of them.
// The DOS view tells by it whether an error met while reading a stored
// attribute is the device's, and the DOS file services raise by it the
// critical error that each one stands for.
#ifndef KELVARO_PLATFORM_FILES_DEVICE_FAILURES_H_
#define KELVARO_PLATFORM_FILES_DEVICE_FAILURES_H_

#include <optional>

namespace kelvaro::platform {

// How a device failed, in the terms of the critical errors of DOS.
enum class DeviceFailure {
  // A read or write that failed, a medium that went away mid-transfer, a
  // network or user-space file system that no longer answers (its
  // connection lost, its handles stale, its answers overdue or too large).
  kGeneralFailure,
  kNotReady,        // no medium in the drive
  kUnknownMedium,   // a medium of a type the drive does not take
  kUnknownUnit,     // the device itself is gone
  kWriteProtected,  // a read-only file system met by a write
};

enum class DeviceAccess { kRead, kWrite };

// The failure an errno stands for, or nothing for an ordinary result.
// EROFS is a device failure only when met by a write.
std::optional<DeviceFailure> DeviceFailureOf(int error, DeviceAccess access);

// Whether an errno met by a read stands for a device failure.
inline bool IsDeviceFailure(int error) {
  return DeviceFailureOf(error, DeviceAccess::kRead).has_value();
}

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_FILES_DEVICE_FAILURES_H_
