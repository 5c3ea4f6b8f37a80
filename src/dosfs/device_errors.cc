/*
 * Translates a host errno in two steps, first to a platform device failure and then to a critical
 * error code, and raises the result. Both raising overloads end in CriticalErrorForErrno, so an
 * errno it gives nothing for returns to the caller, which must still handle it as an ordinary
 * result.
 */
#include "dosfs/device_errors.h"

#include "platform/files/device_failures.h"

namespace kelvaro::dosfs {
namespace {

CriticalErrorCode CodeOf(platform::DeviceFailure failure) {
  switch (failure) {
    case platform::DeviceFailure::kGeneralFailure:
      return CriticalErrorCode::kGeneralFailure;
    case platform::DeviceFailure::kNotReady:
      return CriticalErrorCode::kNotReady;
    case platform::DeviceFailure::kUnknownMedium:
      return CriticalErrorCode::kUnknownMedium;
    case platform::DeviceFailure::kUnknownUnit:
      return CriticalErrorCode::kUnknownUnit;
    case platform::DeviceFailure::kWriteProtected:
      return CriticalErrorCode::kWriteProtected;
  }
  // Reached only by a value that no case names. The switch has no default, so a compiler can warn
  // when a new enumerator lacks its case.
  return CriticalErrorCode::kGeneralFailure;
}

}  // namespace

std::optional<CriticalError> CriticalErrorForErrno(int error, Access access) {
  const std::optional<platform::DeviceFailure> failure =
      platform::DeviceFailureOf(error, access == Access::kWrite
                                           ? platform::DeviceAccess::kWrite
                                           : platform::DeviceAccess::kRead);
  if (!failure) return std::nullopt;
  return CriticalError{CodeOf(*failure)};
}

void RaiseIfDeviceFailure(int error, Access access,
                          const std::function<void()>& reset_disk_system) {
  if (auto failure = CriticalErrorForErrno(error, access)) {
    RaiseCriticalError(*failure, reset_disk_system);
  }
}

void RaiseIfDeviceFailure(int error, Access access,
                          platform::FileSystem& files) {
  RaiseIfDeviceFailure(error, access, [&files] { files.FlushDrives(); });
}

}  // namespace kelvaro::dosfs
