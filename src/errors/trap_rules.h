// The error trap's fixed rules: the class of every number and where the run
// resumes after a recoverable one.
#ifndef KELVARO_ERRORS_TRAP_RULES_H_
#define KELVARO_ERRORS_TRAP_RULES_H_

#include <string_view>

#include "errors/error_number.h"

namespace kelvaro {

enum class ErrorClass { kProgramError, kRecoverable, kOtherError };

// The class of a number, tested in the order program errors, recoverable
// errors, all others.
ErrorClass ClassifyError(ErrorNumber number);

// Where the run goes on after the trap has shown the number.
enum class TrapOutcome {
  kResumeDriveD,
  kResumeDriveE,
  kResumeCompletion,
  kFatalScreen,
};

// The trap's decision for an error met while CurrentPath held the given
// path. A recoverable error at a drive root resumes by the root; one met in
// a subdirectory resumes by the drive letter that starts the path, since
// every path the traversal builds begins with its drive's root.
TrapOutcome ChooseTrapOutcome(ErrorNumber number,
                              std::string_view current_path);

}  // namespace kelvaro

#endif  // KELVARO_ERRORS_TRAP_RULES_H_
