#include "errors/trap_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvaro {
namespace {

constexpr ErrorClass kProgram = ErrorClass::kProgramError;
constexpr ErrorClass kRecoverable = ErrorClass::kRecoverable;
constexpr ErrorClass kOther = ErrorClass::kOtherError;

// The classes as the trap's table gives them: the program errors 1 to 20
// and 51, the recoverable device and path failures, every other number.
TEST(ClassifyErrorTest, TheTrapsTable) {
  struct Case {
    int number;
    ErrorClass expected;
  };
  const Case cases[] = {
      {1, kProgram},      {5, kProgram},      {9, kProgram},
      {20, kProgram},     {51, kProgram},     {21, kOther},
      {23, kOther},       {24, kRecoverable}, {25, kRecoverable},
      {26, kOther},       {27, kOther},       {50, kOther},
      {52, kOther},       {53, kOther},       {56, kOther},
      {57, kRecoverable}, {58, kOther},       {67, kOther},
      {68, kRecoverable}, {69, kOther},       {70, kOther},
      {71, kRecoverable}, {72, kOther},       {74, kOther},
      {75, kRecoverable}, {76, kRecoverable}, {77, kOther},
      {100, kOther},      {255, kOther},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(ClassifyError(static_cast<ErrorNumber>(c.number)), c.expected);
  }
}

TEST(ChooseTrapOutcomeTest, TheResumeTable) {
  struct Case {
    std::string current_path;
    int number;
    TrapOutcome expected;
  };
  const Case cases[] = {
      // A recoverable error at a root resumes with the pass after it.
      {"C:\\", 76, TrapOutcome::kResumeDriveD},
      {"D:\\", 71, TrapOutcome::kResumeDriveE},
      {"E:\\", 57, TrapOutcome::kResumeCompletion},
      {"C:\\", 24, TrapOutcome::kResumeDriveD},
      {"D:\\", 25, TrapOutcome::kResumeDriveE},
      {"E:\\", 68, TrapOutcome::kResumeCompletion},
      {"C:\\", 75, TrapOutcome::kResumeDriveD},
      // In a subdirectory the drive letter decides, with or without the
      // trailing backslash.
      {"C:\\UTIL", 75, TrapOutcome::kResumeDriveD},
      {"D:\\A\\B\\", 57, TrapOutcome::kResumeDriveE},
      {"E:\\X", 76, TrapOutcome::kResumeCompletion},
      // Every unrecoverable number is the fatal screen, at a root too: the
      // level lists' 9, the long line's 5, a write-protected disk's 70 and
      // an unknown medium's 72, although both are device failures.
      {"C:\\", 9, TrapOutcome::kFatalScreen},
      {"D:\\", 5, TrapOutcome::kFatalScreen},
      {"E:\\", 51, TrapOutcome::kFatalScreen},
      {"C:\\", 70, TrapOutcome::kFatalScreen},
      {"D:\\", 72, TrapOutcome::kFatalScreen},
      {"E:\\", 27, TrapOutcome::kFatalScreen},
      {"C:\\UTIL", 9, TrapOutcome::kFatalScreen},
      // No drive of the run: nowhere to resume.
      {"F:\\", 76, TrapOutcome::kFatalScreen},
      {"c:\\", 76, TrapOutcome::kFatalScreen},
      {"", 71, TrapOutcome::kFatalScreen},
      {"\\", 57, TrapOutcome::kFatalScreen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current_path + " " + std::to_string(c.number));
    EXPECT_EQ(
        ChooseTrapOutcome(static_cast<ErrorNumber>(c.number), c.current_path),
        c.expected);
  }
}

}  // namespace
}  // namespace kelvaro
