/*
 * Pins how a device failure becomes a BASIC-style error number. TranslateCriticalError is checked
 * as a table over failure code and kind of unit, then with an extended code that overrides both.
 * RaiseCriticalError is checked for the number it raises and for when it calls the reset callback
 * it is handed.
 */
#include "errors/critical_error.h"

#include <gtest/gtest.h>

namespace kelvaro {
namespace {

using Code = CriticalErrorCode;

TEST(TranslateCriticalErrorTest, TableForDiskDrivesAndCharacterDevices) {
  struct Case {
    Code code;
    ErrorNumber on_disk;
    ErrorNumber on_character_device;
  };
  // The unit matters in two rows only: not ready is 71 on a disk but 24 on a character device, and
  // an unknown medium 72 against 57.
  const Case cases[] = {
      {Code::kWriteProtected, 70, 70},    {Code::kUnknownUnit, 68, 68},
      {Code::kNotReady, 71, 24},          {Code::kUnknownMedium, 72, 57},
      {Code::kPrinterOutOfPaper, 27, 27}, {Code::kWriteFault, 25, 25},
      {Code::kReadFault, 57, 57},         {Code::kSectorNotFound, 57, 57},
      {Code::kGeneralFailure, 57, 57},    {Code::kDataError, 57, 57},
      {static_cast<Code>(0x0F), 57, 57},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    EXPECT_EQ(TranslateCriticalError({c.code, FailingUnit::kDiskDrive}),
              c.on_disk);
    EXPECT_EQ(TranslateCriticalError({c.code, FailingUnit::kCharacterDevice}),
              c.on_character_device);
  }
}

TEST(TranslateCriticalErrorTest, SharingAndLockViolationsArePermissionDenied) {
  for (std::uint8_t extended : {kSharingViolation, kLockViolation}) {
    // Without the extended code these three give 71, 57 and 25 on a disk.
    for (Code code :
         {Code::kNotReady, Code::kGeneralFailure, Code::kWriteFault}) {
      EXPECT_EQ(
          TranslateCriticalError({code, FailingUnit::kDiskDrive, extended}),
          kPermissionDenied);
    }
  }
}

TEST(RaiseCriticalErrorTest, WriteProtectionResetsTheDiskSystemBeforeRaising) {
  int resets = 0;
  try {
    RaiseCriticalError({Code::kWriteProtected}, [&] { ++resets; });
    FAIL() << "did not raise";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number(), 70);
    // Read inside the handler, so the callback must have run before the exception left.
    EXPECT_EQ(resets, 1);
  }
  try {
    RaiseCriticalError({Code::kNotReady}, [&] { ++resets; });
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number(), 71);
  }
  EXPECT_EQ(resets, 1) << "only a write-protected medium resets";
}

}  // namespace
}  // namespace kelvaro
