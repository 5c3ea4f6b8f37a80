/*
 * Foretells with status and permission queries whether a host file could be started, written or
 * replaced, answering 0 or an errno value. The checks keep no state and need no order among
 * themselves; starting also looks at the first bytes of the file. An answer holds for the moment
 * of asking, so the operation itself can still fail.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>

#include "platform/process/access_check.h"

namespace kelvaro::platform {
namespace {

// The starts of the files that the host's exec runs: a native program and
// a script that names its interpreter.
bool HasRunnableForm(const std::string& host_path) {
  const int fd = ::open(host_path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return true;  // not readable is no proof it cannot run
  std::array<char, 4> head = {};
  const ssize_t got = ::read(fd, head.data(), head.size());
  ::close(fd);
  // A failed read or an empty file leaves this view empty, so neither counts as runnable.
  const std::string_view start(head.data(),
                               got > 0 ? static_cast<std::size_t>(got) : 0);
  return start.starts_with(
             "\x7f"
             "ELF") ||
         start.starts_with("#!");
}

int ErrnoOr(int result) { return result == 0 ? 0 : errno; }

class HostAccessCheck : public AccessCheck {
 public:
  int StartError(const std::string& host_path) const override {
    struct stat status = {};
    if (::stat(host_path.c_str(), &status) != 0) return errno;
    if (!S_ISREG(status.st_mode)) return EACCES;
    if (::access(host_path.c_str(), X_OK) != 0) return errno;
    return HasRunnableForm(host_path) ? 0 : ENOEXEC;
  }

  int FileWriteError(const std::string& host_path) const override {
    struct stat status = {};
    if (::lstat(host_path.c_str(), &status) != 0) return errno;
    if (S_ISDIR(status.st_mode)) return EISDIR;
    // The owner's write bit must be set even where the host would let the write through: root gets
    // EACCES for mode 0444. A symbolic link is refused too, since lstat does not follow it.
    if (!S_ISREG(status.st_mode) || (status.st_mode & S_IWUSR) == 0) {
      return EACCES;
    }
    return ErrnoOr(::faccessat(AT_FDCWD, host_path.c_str(), W_OK, AT_EACCESS));
  }

  int DirectoryWriteError(const std::string& host_path) const override {
    return ErrnoOr(
        ::faccessat(AT_FDCWD, host_path.c_str(), W_OK | X_OK, AT_EACCESS));
  }

  int ReplaceError(const std::string& directory_path,
                   const std::string& file_path) const override {
    struct stat directory = {};
    struct stat file = {};
    if (::stat(directory_path.c_str(), &directory) != 0) return errno;
    // Without the sticky bit, ownership does not matter; write permission on the directory is
    // DirectoryWriteError's question.
    if ((directory.st_mode & S_ISVTX) == 0) return 0;
    if (::lstat(file_path.c_str(), &file) != 0) return errno;
    const uid_t user = ::geteuid();
    // In a directory of mode 1777 owned by root, user 1001 gets EPERM for a file of user 1000.
    if (user == 0 || user == file.st_uid || user == directory.st_uid) {
      return 0;
    }
    return EPERM;
  }
};

}  // namespace

std::unique_ptr<AccessCheck> CreateHostAccessCheck() {
  return std::make_unique<HostAccessCheck>();
}

}  // namespace kelvaro::platform
