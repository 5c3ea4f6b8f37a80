#include "dosfs/device_errors.h"

#include <cerrno>

namespace kelvaro::dosfs {

std::optional<CriticalError> CriticalErrorForErrno(int error, Access access) {
  switch (error) {
    case EIO:
    case EBADMSG:
      return CriticalError{CriticalErrorCode::kGeneralFailure};
    case ENOMEDIUM:
      return CriticalError{CriticalErrorCode::kNotReady};
    case EMEDIUMTYPE:
      return CriticalError{CriticalErrorCode::kUnknownMedium};
    case ENXIO:
    case ENODEV:
      return CriticalError{CriticalErrorCode::kUnknownUnit};
    case EROFS:
      if (access == Access::kWrite) {
        return CriticalError{CriticalErrorCode::kWriteProtected};
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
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
