// What a child's wait status says of its end, for both ways of running the
// interpreter's command lines (one at a time, and ahead in the background).
#ifndef KELVARO_PLATFORM_PROCESS_WAIT_STATUS_POSIX_H_
#define KELVARO_PLATFORM_PROCESS_WAIT_STATUS_POSIX_H_

#include "platform/process/command_runner.h"

namespace kelvaro::platform {

// The outcome of a child whose waitpid status is `status`: its exit status
// or the signal that ended it.
CommandOutcome OutcomeOfWaitStatus(int status);

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_PROCESS_WAIT_STATUS_POSIX_H_
