/*
 * Loops over write and pread until the span is used up, since either call may move fewer bytes
 * than asked; an empty span succeeds without a system call.
 */
#include "platform/archive_files/write_all-posix.h"

#include <unistd.h>

#include <cerrno>

namespace kelvaro::platform {

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written =
        ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

ReadAllResult ReadAllAt(int fd, std::uint64_t offset,
                        std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // pread leaves the descriptor's own file position alone; after 100 bytes read from offset 512,
    // the next read starts at 612.
    const ssize_t got = ::pread(fd, out.data() + done, out.size() - done,
                                static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return ReadAllResult::kFailed;
    }
    if (got == 0) return ReadAllResult::kShort;
    done += static_cast<std::size_t>(got);
  }
  return ReadAllResult::kRead;
}

}  // namespace kelvaro::platform
