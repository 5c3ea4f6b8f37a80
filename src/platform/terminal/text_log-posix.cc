/*
 * Appends bytes to a host file through one file descriptor, opened write-only and owned by the log
 * object until its destructor closes it. Failure to open is reported to the caller; a failure
 * while writing is not.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/terminal/text_log.h"

namespace kelvaro::platform {
namespace {

class HostLogFile : public TextLog {
 public:
  explicit HostLogFile(int fd) : fd_(fd) {}
  ~HostLogFile() override { close(fd_); }
  HostLogFile(const HostLogFile&) = delete;
  HostLogFile& operator=(const HostLogFile&) = delete;

  void Write(std::string_view bytes) override {
    // write may take just part of the bytes: with 4 of 10 written, the loop goes on with the other
    // 6.
    while (!bytes.empty()) {
      const ssize_t written = write(fd_, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<TextLog> CreateHostLogFile(const std::string& path,
                                           std::string* error) {
  // Close-on-exec: the programs the run starts never write into it.
  const int fd =
      open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<HostLogFile>(fd);
}

}  // namespace kelvaro::platform
