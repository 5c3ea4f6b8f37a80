#include "platform/files/device_failures.h"

#include <cerrno>

namespace kelvaro::platform {

std::optional<DeviceFailure> DeviceFailureOf(int error, DeviceAccess access) {
  switch (error) {
    case EIO:
    case EBADMSG:
    case EREMOTEIO:
    case EUCLEAN:
    // A file system whose server or daemon no longer answers, or answers
    // in a way the kernel cannot take: the device of a remote or
    // user-space mount, failed.
    case ENOTCONN:
    case ESTALE:
    case ETIMEDOUT:
    case EOVERFLOW:
    case ENOLINK:
    case ECOMM:
    case ECONNABORTED:
    case ECONNRESET:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
      return DeviceFailure::kGeneralFailure;
    case ENOMEDIUM:
      return DeviceFailure::kNotReady;
    case EMEDIUMTYPE:
      return DeviceFailure::kUnknownMedium;
    case ENXIO:
    case ENODEV:
      return DeviceFailure::kUnknownUnit;
    case EROFS:
      if (access == DeviceAccess::kWrite) return DeviceFailure::kWriteProtected;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace kelvaro::platform
