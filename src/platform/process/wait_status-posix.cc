/*
 * Turns a waitpid status into an outcome; a status that is neither an exit nor a signal leaves the
 * outcome as constructed.
 */
#include "platform/process/wait_status-posix.h"

#include <sys/wait.h>

namespace kelvaro::platform {

CommandOutcome OutcomeOfWaitStatus(int status) {
  CommandOutcome outcome;
  if (WIFEXITED(status)) {
    outcome.exited = true;
    outcome.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome.signaled = true;
    outcome.signal_number = WTERMSIG(status);
  }
  return outcome;
}

}  // namespace kelvaro::platform
