/*
 * Decides what follows a run-time error: the number is classed first, and only a recoverable one
 * has its path looked up in the resume table, by whole root and then by first letter.
 */
#include "errors/trap_rules.h"

#include <algorithm>
#include <array>

namespace kelvaro {
namespace {

constexpr std::array<ErrorNumber, 7> kRecoverableNumbers = {24, 25, 57, 68,
                                                            71, 75, 76};

struct ResumeRow {
  std::string_view root;
  TrapOutcome outcome;
};

constexpr std::array<ResumeRow, 3> kResumeTable = {{
    {"C:\\", TrapOutcome::kResumeDriveD},
    {"D:\\", TrapOutcome::kResumeDriveE},
    {"E:\\", TrapOutcome::kResumeCompletion},
}};

}  // namespace

ErrorClass ClassifyError(ErrorNumber number) {
  if ((number >= 1 && number <= 20) || number == kInternalError) {
    return ErrorClass::kProgramError;
  }
  if (std::find(kRecoverableNumbers.begin(), kRecoverableNumbers.end(),
                number) != kRecoverableNumbers.end()) {
    return ErrorClass::kRecoverable;
  }
  return ErrorClass::kOtherError;
}

TrapOutcome ChooseTrapOutcome(ErrorNumber number,
                              std::string_view current_path) {
  // Permission denied (70) is in neither group, so it ends here whatever the path.
  if (ClassifyError(number) != ErrorClass::kRecoverable) {
    return TrapOutcome::kFatalScreen;
  }
  for (const ResumeRow& row : kResumeTable) {
    if (current_path == row.root) return row.outcome;
  }
  // In a subdirectory of a drive: give up that drive as at its root.
  if (!current_path.empty()) {
    // With 71 and "C:\UTIL\" no root is equal, but the "C" matches the first row and gives
    // kResumeDriveD. The comparison is case-sensitive.
    for (const ResumeRow& row : kResumeTable) {
      if (current_path.front() == row.root.front()) return row.outcome;
    }
  }
  // An empty path or another drive's letter has no row, so even a recoverable number is fatal.
  return TrapOutcome::kFatalScreen;
}

}  // namespace kelvaro
