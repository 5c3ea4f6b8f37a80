/*
 * Turns a device failure into a run-time error number and raises it, letting the extended error
 * decide first, then the failure code, and the unit only where disks and devices differ.
 */
#include "errors/critical_error.h"

namespace kelvaro {

ErrorNumber TranslateCriticalError(const CriticalError& failure) {
  if (failure.extended_error == kSharingViolation ||
      failure.extended_error == kLockViolation) {
    return kPermissionDenied;
  }
  const bool disk = failure.unit == FailingUnit::kDiskDrive;
  switch (failure.code) {
    case CriticalErrorCode::kWriteProtected:
      return kPermissionDenied;
    case CriticalErrorCode::kUnknownUnit:
      return kDeviceUnavailable;
    case CriticalErrorCode::kNotReady:
      return disk ? kDiskNotReady : kDeviceTimeout;
    case CriticalErrorCode::kUnknownMedium:
      return disk ? kDiskMediaError : kDeviceIoError;
    case CriticalErrorCode::kPrinterOutOfPaper:
      return kOutOfPaper;
    case CriticalErrorCode::kWriteFault:
      return kDeviceFault;
    default:
      return kDeviceIoError;
  }
}

void RaiseCriticalError(const CriticalError& failure,
                        const std::function<void()>& reset_disk_system) {
  // Tests the code alone, so the reset also runs when a sharing violation decides the number. An
  // empty callback is skipped, since calling it would throw std::bad_function_call instead of the
  // run-time error.
  if (failure.code == CriticalErrorCode::kWriteProtected && reset_disk_system) {
    reset_disk_system();
  }
  RaiseError(TranslateCriticalError(failure));
}

}  // namespace kelvaro
