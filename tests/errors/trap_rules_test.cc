#include "errors/trap_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kelvaro {
namespace {

const std::set<int> kRecoverable = {24, 25, 57, 68, 71, 75, 76};

TEST(ClassifyErrorTest, EveryNumberFallsInExactlyTheClassOfItsRange) {
  for (int n = 1; n <= 255; ++n) {
    SCOPED_TRACE(n);
    const ErrorClass expected = (n <= 20 || n == 51) ? ErrorClass::kProgramError
                                : kRecoverable.count(n)
                                    ? ErrorClass::kRecoverable
                                    : ErrorClass::kOtherError;
    EXPECT_EQ(ClassifyError(static_cast<ErrorNumber>(n)), expected);
  }
}

TEST(ChooseTrapOutcomeTest, RecoverableErrorsResumeByTheRootAndOthersEnd) {
  struct Case {
    std::string current_path;
    TrapOutcome recoverable_outcome;
  };
  const Case cases[] = {
      {"C:\\", TrapOutcome::kResumeDriveD},
      {"D:\\", TrapOutcome::kResumeDriveE},
      {"E:\\", TrapOutcome::kResumeCompletion},
      // In a subdirectory the drive letter decides, with or without the
      // trailing backslash.
      {"C:\\UTIL", TrapOutcome::kResumeDriveD},
      {"D:\\A\\B\\", TrapOutcome::kResumeDriveE},
      {"E:\\X", TrapOutcome::kResumeCompletion},
      // No drive of the run: nowhere to resume.
      {"F:\\", TrapOutcome::kFatalScreen},
      {"c:\\", TrapOutcome::kFatalScreen},
      {"", TrapOutcome::kFatalScreen},
      {"\\", TrapOutcome::kFatalScreen},
  };
  for (const Case& c : cases) {
    for (int n = 1; n <= 255; ++n) {
      SCOPED_TRACE(c.current_path + " " + std::to_string(n));
      const TrapOutcome expected = kRecoverable.count(n)
                                       ? c.recoverable_outcome
                                       : TrapOutcome::kFatalScreen;
      EXPECT_EQ(ChooseTrapOutcome(static_cast<ErrorNumber>(n), c.current_path),
                expected);
    }
  }
}

}  // namespace
}  // namespace kelvaro
