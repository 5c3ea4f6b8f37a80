/*
 * Reads a file into memory and later puts new contents in its place through a temporary file. The
 * status recorded by the read links the two halves: just before the rename it is compared with
 * what stands at the path, and a difference ends the replacement. Until that rename the old file
 * is untouched. Two small owner classes close the descriptor and remove the temporary file on an
 * early return.
 */
#include "replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace pak {
namespace {

std::string ErrnoText(std::string_view what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

// An open file descriptor, closed on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and reports the result, since a failed close can mean lost
  // data.
  int Close() {
    const int result = ::close(fd_);
    // Forgotten even when close failed; otherwise the destructor would close the same number
    // again, which may by then belong to another file.
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// A temporary file that is removed again unless it was kept.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile() {
    if (!path_.empty() && !kept_) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Creates a new file in directory; never opens one that exists.
  int Create(const std::string& directory) {
    // O_EXCL makes open fail with EEXIST on a taken name, and the next number is tried: process
    // 1234 goes from .pak-1234-0.tmp to .pak-1234-1.tmp. Another error ends the search at once.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      std::string candidate = directory + "/.pak-" +
                              std::to_string(::getpid()) + "-" +
                              std::to_string(attempt) + ".tmp";
      const int fd =
          ::open(candidate.c_str(),
                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) {
        // Recorded only once the open succeeded, so the destructor does not remove a file that
        // this object did not create.
        path_ = std::move(candidate);
        return fd;
      }
      if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
  }
  const std::string& path() const { return path_; }
  void Keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written =
        ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take fewer bytes than asked: if 60 of 100 were written, the next call starts at
    // offset 60 and asks for 40.
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// Device and inode identify the file; size and modification time reveal one rewritten in place.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
         a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Writes the directory entry out, so that the rename survives a crash.
void SyncDirectory(const std::string& directory) {
  Descriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
}

}  // namespace

FileContents ReadRegularFile(const std::string& path) {
  FileContents contents;
  // Without O_NONBLOCK a FIFO would hold the open until a writer came.
  Descriptor file(
      ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) {
    contents.error = errno == ELOOP ? std::string("is a symbolic link")
                                    : ErrnoText("cannot open", errno);
    return contents;
  }
  // Asks about the open descriptor, not the path, so the checks below concern the very file that
  // is read.
  if (::fstat(file.get(), &contents.status) != 0) {
    contents.error = ErrnoText("cannot examine", errno);
    return contents;
  }
  if (S_ISDIR(contents.status.st_mode)) {
    contents.error = "is a directory";
    return contents;
  }
  if (!S_ISREG(contents.status.st_mode)) {
    contents.error = "is not a regular file";
    return contents;
  }
  std::uint8_t buffer[65536];
  while (true) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      contents.error = ErrnoText("cannot read", errno);
      contents.bytes.clear();
      return contents;
    }
    if (got == 0) break;
    contents.bytes.insert(contents.bytes.end(), buffer, buffer + got);
  }
  return contents;
}

std::string ReplaceFileContents(const std::string& path,
                                const struct stat& original,
                                std::span<const std::uint8_t> new_bytes) {
  const std::string directory = DirectoryOf(path);
  TemporaryFile temporary;
  // Declared after temporary and so destroyed first: an early return closes the descriptor before
  // the file is removed.
  Descriptor file(temporary.Create(directory));
  if (!file.valid()) return ErrnoText("cannot create a temporary file", errno);
  if (!WriteAll(file.get(), new_bytes)) return ErrnoText("cannot write", errno);
  if (::fchmod(file.get(), original.st_mode & 07777) != 0) {
    return ErrnoText("cannot set permissions", errno);
  }
  // Keeping the owner needs privileges a plain user lacks; the file is then
  // the user's own, as any rewritten file would be.
  if (::fchown(file.get(), original.st_uid, original.st_gid) != 0) errno = 0;
  // The contents must be on disk before the rename, or a crash could leave the old name on an
  // incomplete file.
  if (::fsync(file.get()) != 0) return ErrnoText("cannot write out", errno);
  if (file.Close() != 0) return ErrnoText("cannot write out", errno);

  struct stat now = {};
  // lstat does not follow links, so a symbolic link now standing at the path fails the comparison
  // by its own inode.
  if (::lstat(path.c_str(), &now) != 0 || !SameFile(now, original)) {
    return "changed while being converted; left as it is";
  }
  if (::rename(temporary.path().c_str(), path.c_str()) != 0) {
    return ErrnoText("cannot replace", errno);
  }
  temporary.Keep();
  SyncDirectory(directory);
  return "";
}

}  // namespace pak
