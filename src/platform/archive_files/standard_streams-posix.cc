/*
 * Fills gaps among descriptors 0 to 2 in ascending order; open returns the lowest free number, so
 * it normally lands on the gap itself.
 */
#include "platform/archive_files/standard_streams-posix.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace kelvaro::platform {

void PrepareStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
  ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace kelvaro::platform
