// The critical-error translation: a device failure that the system reports
// as a critical error becomes a run-time error number, without any question
// to the user.
#ifndef KELVARO_ERRORS_CRITICAL_ERROR_H_
#define KELVARO_ERRORS_CRITICAL_ERROR_H_

#include <cstdint>
#include <functional>

#include "errors/error_number.h"

namespace kelvaro {

// Critical-error codes: the low byte that the system passes for a failure.
enum class CriticalErrorCode : std::uint8_t {
  kWriteProtected = 0x00,
  kUnknownUnit = 0x01,
  kNotReady = 0x02,
  kUnknownCommand = 0x03,
  kDataError = 0x04,
  kBadRequestLength = 0x05,
  kSeekError = 0x06,
  kUnknownMedium = 0x07,
  kSectorNotFound = 0x08,
  kPrinterOutOfPaper = 0x09,
  kWriteFault = 0x0A,
  kReadFault = 0x0B,
  kGeneralFailure = 0x0C,
};

// Whether the failing unit is a disk drive or a character device.
enum class FailingUnit { kDiskDrive, kCharacterDevice };

// Extended error codes that override the critical-error code.
inline constexpr std::uint8_t kSharingViolation = 0x20;
inline constexpr std::uint8_t kLockViolation = 0x21;

struct CriticalError {
  CriticalErrorCode code;
  FailingUnit unit = FailingUnit::kDiskDrive;
  // The system's extended error for the failure; 0 where none is known.
  std::uint8_t extended_error = 0;
};

// Pure translation of a critical error into its run-time error number.
ErrorNumber TranslateCriticalError(const CriticalError& failure);

// Raises the run-time error for a critical error. A write-protected medium
// has the disk system reset first, through the given callback.
[[noreturn]] void RaiseCriticalError(
    const CriticalError& failure,
    const std::function<void()>& reset_disk_system);

}  // namespace kelvaro

#endif  // KELVARO_ERRORS_CRITICAL_ERROR_H_
