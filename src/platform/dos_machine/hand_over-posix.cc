#include "platform/dos_machine/hand_over-posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_machine/private_area.h"

namespace kelvaro::platform::dos_machine {
namespace {

// A hard link is refused by file systems without them (EPERM on FAT,
// EOPNOTSUPP), across file systems (EXDEV), for a file with too many links
// (EMLINK) and by the kernel's link protection for another user's file
// (EPERM): in all these a copy can stand in.
bool CopyCanStandIn(int error) {
  return error == EXDEV || error == EPERM || error == EMLINK ||
         error == EOPNOTSUPP || error == ENOTSUP;
}

int CopyContents(int from, int to) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(got)) {
      const ssize_t put =
          ::write(to, buffer + done, static_cast<std::size_t>(got) - done);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return errno;
      done += static_cast<std::size_t>(put);
    }
  }
}

// 0 when the copy was made, else the errno (and no copy is left).
int CopyFile(const std::string& from, const std::string& to, mode_t mode) {
  UniqueDescriptor source(
      ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!source.valid()) return errno;
  UniqueDescriptor target(
      ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!target.valid()) return errno;
  int error = CopyContents(source.get(), target.get());
  // The copy gets the original's permissions, so that a copy put in its
  // place changes nothing but the contents.
  if (error == 0 && ::fchmod(target.get(), mode & 07777) != 0) error = errno;
  if (error != 0) ::unlink(to.c_str());
  return error;
}

bool SameContents(const std::string& one, const std::string& other) {
  UniqueDescriptor a(::open(one.c_str(), O_RDONLY | O_CLOEXEC));
  UniqueDescriptor b(::open(other.c_str(), O_RDONLY | O_CLOEXEC));
  if (!a.valid() || !b.valid()) return false;
  char left[65536];
  char right[65536];
  for (;;) {
    const ssize_t got = ::read(a.get(), left, sizeof left);
    if (got < 0) return false;
    std::size_t matched = 0;
    while (matched < static_cast<std::size_t>(got)) {
      const ssize_t more = ::read(b.get(), right + matched,
                                  static_cast<std::size_t>(got) - matched);
      if (more <= 0) return false;
      matched += static_cast<std::size_t>(more);
    }
    if (std::memcmp(left, right, matched) != 0) return false;
    if (got == 0) {
      char extra;
      return ::read(b.get(), &extra, 1) == 0;
    }
  }
}

// Flushes a file before it takes another's name, so that a crash cannot
// leave the name on a file whose contents never reached the disk.
int Flush(const std::string& path) {
  UniqueDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return errno;
  return ::fsync(file.get()) == 0 ? 0 : errno;
}

}  // namespace

std::optional<HandOver> HandOver::Make(const std::string& original,
                                       const std::string& scratch_directory,
                                       const std::string& name,
                                       std::string shown, std::string* error) {
  struct stat status = {};
  if (::lstat(original.c_str(), &status) != 0) {
    *error = ErrorText(errno);
    return std::nullopt;
  }
  if (!S_ISREG(status.st_mode)) {
    *error = "not a regular file";
    return std::nullopt;
  }
  const std::string handed = scratch_directory + "/" + name;
  // link() never follows a link at original: the new name is a second name
  // of whatever is there now, which must still be that regular file.
  if (::link(original.c_str(), handed.c_str()) == 0) {
    struct stat linked = {};
    if (::lstat(handed.c_str(), &linked) != 0 || !S_ISREG(linked.st_mode) ||
        linked.st_dev != status.st_dev || linked.st_ino != status.st_ino) {
      ::unlink(handed.c_str());
      *error = "it changed while it was handed over";
      return std::nullopt;
    }
    return HandOver(original, handed, std::move(shown), false, status.st_dev,
                    status.st_ino);
  }
  const int link_error = errno;
  if (!CopyCanStandIn(link_error)) {
    *error = "no hard link can be made: " + ErrorText(link_error);
    return std::nullopt;
  }
  const int copy_error = CopyFile(original, handed, status.st_mode);
  if (copy_error != 0) {
    *error = "neither a hard link (" + ErrorText(link_error) +
             ") nor a copy (" + ErrorText(copy_error) + ") can be made";
    return std::nullopt;
  }
  return HandOver(original, handed, std::move(shown), true, status.st_dev,
                  status.st_ino);
}

HandOver::Result HandOver::PutBack(bool program_succeeded) {
  struct stat status = {};
  if (::lstat(handed_path_.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    Result result;
    const std::string text =
        "the DOS program did not leave the file it was given; " + shown_ +
        " is left as it was";
    (program_succeeded ? result.failure : result.note) = text;
    return result;
  }
  const bool same_file = status.st_dev == device_ && status.st_ino == inode_;
  if (!copied_ && same_file) {
    ::unlink(handed_path_.c_str());
    return {};
  }
  if (!program_succeeded) {
    Result result;
    result.note = "the DOS program failed; the file it wrote is dropped and " +
                  shown_ + " is left as it was";
    return result;
  }
  if (copied_ && SameContents(handed_path_, original_)) return {};
  return PutInPlace();
}

HandOver::Result HandOver::PutInPlace() {
  Result result;
  int error = Flush(handed_path_);
  if (error == 0 && ::rename(handed_path_.c_str(), original_.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    result.failure = "the DOS program's result cannot be put in place of " +
                     shown_ + ": " + ErrorText(error);
  }
  return result;
}

}  // namespace kelvaro::platform::dos_machine
