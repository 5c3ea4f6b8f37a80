// A file descriptor that is closed when it goes out of scope.
#ifndef KELVARO_PLATFORM_ARCHIVE_FILES_UNIQUE_FD_POSIX_H_
#define KELVARO_PLATFORM_ARCHIVE_FILES_UNIQUE_FD_POSIX_H_

#include <unistd.h>

#include <utility>

namespace kelvaro::platform {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and gives close's result, since a failed close of a written
  // file can mean lost data.
  int Close() { return fd_ < 0 ? 0 : ::close(std::exchange(fd_, -1)); }

 private:
  void Reset() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

  int fd_ = -1;
};

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_ARCHIVE_FILES_UNIQUE_FD_POSIX_H_
