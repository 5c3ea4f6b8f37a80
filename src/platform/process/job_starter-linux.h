// Where the background jobs' interpreters are started from: a small
// process of this program's own, forked once, which forks and executes
// each on request. A start costs the walk one message: a fork of this
// program copies its page tables and makes every page it writes afterwards
// fault once, and a spawn holds the walk until the child has been
// scheduled, which on a machine busy with the archivers ahead takes a
// scheduler slice. Each child is made this program's own child
// (CLONE_PARENT), so that it is waited for, stopped and signalled as any.
#ifndef KELVARO_PLATFORM_PROCESS_JOB_STARTER_LINUX_H_
#define KELVARO_PLATFORM_PROCESS_JOB_STARTER_LINUX_H_

#include <sys/types.h>

#include <memory>
#include <vector>

#include "platform/descriptor/unique_descriptor.h"

namespace kelvaro::platform {

// Where a started child finds the descriptors it is handed besides its
// standard ones.
inline constexpr int kStartedHoldDescriptor = 3;
inline constexpr int kStartedReasonDescriptor = 4;

// The descriptors of one start; -1 for none.
struct StartDescriptors {
  int input = -1;
  int output = -1;
  int error_output = -1;
  // Gets the errno of an exec that failed; closed by a good one.
  int report_failure = -1;
  int hold = -1;    // put at kStartedHoldDescriptor
  int reason = -1;  // put at kStartedReasonDescriptor
  // Added to the child's niceness before the exec; none when 0.
  int nice_increment = 0;
};

class JobStarter {
 public:
  // Nothing when the starter cannot be made: the caller starts its
  // children itself.
  static std::unique_ptr<JobStarter> Create();
  ~JobStarter();
  JobStarter(const JobStarter&) = delete;
  JobStarter& operator=(const JobStarter&) = delete;

  // Asks for program to be started with argv and environment (each ended
  // by a null) and the descriptors, in default signal handling with no
  // signal held. False when the request could not be sent (too long, or
  // the starter is gone): nothing was started.
  bool Request(const char* program, const std::vector<char*>& argv,
               const std::vector<char*>& environment,
               const StartDescriptors& descriptors);

  // The answer to the oldest request not yet answered, waited for: the
  // child's process id, or -1 when it could not be made.
  pid_t NextAnswer();

  // The starter's own process id, which is this program's child too.
  pid_t pid() const { return pid_; }

 private:
  JobStarter(pid_t pid, UniqueDescriptor channel)
      : pid_(pid), channel_(std::move(channel)) {}

  pid_t pid_;
  UniqueDescriptor channel_;
};

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_PROCESS_JOB_STARTER_LINUX_H_
