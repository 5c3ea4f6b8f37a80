// Runs an operation as the unprivileged user nobody, in a forked child, for
// the tests of what the host refuses to anyone but root and the owner.
#ifndef KELVARO_TESTS_SUPPORT_AS_NOBODY_H_
#define KELVARO_TESTS_SUPPORT_AS_NOBODY_H_

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace kelvaro::testing {

// The operation's result, as the child's exit status (0 to 255); 255 when
// the child could not become nobody, -1 when it did not exit. Only root
// can become another user.
inline int AsNobody(const std::function<int()>& operation) {
  const pid_t child = fork();
  if (child == 0) {
    if (setresgid(65534, 65534, 65534) != 0 ||
        setresuid(65534, 65534, 65534) != 0) {
      _exit(255);
    }
    _exit(operation());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kelvaro::testing

#endif  // KELVARO_TESTS_SUPPORT_AS_NOBODY_H_
