// The machine's own file systems, through descriptors: a directory handle
// is an O_PATH descriptor, which is enough to look up and open what is
// inside and needs no read permission on the directory itself.
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>

#include "platform/files/host_files.h"

namespace kelvaro::platform {
namespace {

constexpr int kNoFollowOpen = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;

HostFileType TypeOf(mode_t mode) {
  if (S_ISREG(mode)) return HostFileType::kRegularFile;
  if (S_ISDIR(mode)) return HostFileType::kDirectory;
  if (S_ISLNK(mode)) return HostFileType::kSymbolicLink;
  return HostFileType::kOther;
}

HostStatus StatusOf(const struct stat& status) {
  HostStatus host;
  host.type = TypeOf(status.st_mode);
  host.permissions = status.st_mode & 07777;
  host.size =
      status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
  host.modified = {status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
  host.changed = {status.st_ctim.tv_sec, status.st_ctim.tv_nsec};
  host.device = status.st_dev;
  host.inode = status.st_ino;
  return host;
}

// A path through which the entry of an open directory is reached without
// following any link on the way ("/proc/self/fd/N/name").
std::string PathThroughDescriptor(int directory, const std::string& name) {
  return "/proc/self/fd/" + std::to_string(directory) + "/" + name;
}

// Reads an extended attribute with getxattrat where the kernel has it (one
// lookup relative to the directory), else through the descriptor's /proc
// path. Gives the length or -1 with errno set.
ssize_t GetXattrAt(int directory, const std::string& name,
                   const char* attribute, char* value, std::size_t size) {
#if !defined(__NR_getxattrat) && (defined(__x86_64__) || defined(__aarch64__))
  constexpr long kGetXattrAt = 464;
#elif defined(__NR_getxattrat)
  constexpr long kGetXattrAt = __NR_getxattrat;
#else
  constexpr long kGetXattrAt = -1;
#endif
  // Several threads may read attributes at once; any of them may find out
  // that the kernel lacks the call.
  static std::atomic<bool> kernel_has_it = kGetXattrAt >= 0;
  if (kernel_has_it.load(std::memory_order_relaxed)) {
    struct {
      std::uint64_t value;
      std::uint32_t size;
      std::uint32_t flags;
    } arguments{reinterpret_cast<std::uintptr_t>(value),
                static_cast<std::uint32_t>(size), 0};
    const long length =
        syscall(kGetXattrAt, directory, name.c_str(), AT_SYMLINK_NOFOLLOW,
                attribute, &arguments, sizeof arguments);
    // An older kernel does not know the call; a sandbox may refuse it.
    if (length >= 0 || (errno != ENOSYS && errno != EPERM && errno != EINVAL)) {
      return length;
    }
    kernel_has_it.store(false, std::memory_order_relaxed);
  }
  return lgetxattr(PathThroughDescriptor(directory, name).c_str(), attribute,
                   value, size);
}

// Some tools follow the text of an attribute's value with a zero byte and a
// binary record; what matters to the callers is at the front.
constexpr std::size_t kAttributeRead = 512;

int ReadAttributeAt(int directory, const std::string& name,
                    const std::string& attribute, std::string* value) {
  char buffer[kAttributeRead];
  const ssize_t length =
      GetXattrAt(directory, name, attribute.c_str(), buffer, sizeof buffer);
  if (length < 0) return errno;
  value->assign(buffer, static_cast<std::size_t>(length));
  return 0;
}

void DescribeNameAt(int directory, const std::string& name,
                    const std::string& attribute,
                    HostNameDescription* description) {
  struct stat found {};
  if (fstatat(directory, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
    description->status_error = errno;
    return;
  }
  description->status = StatusOf(found);
  const HostFileType type = description->status.type;
  if (type != HostFileType::kRegularFile && type != HostFileType::kDirectory) {
    return;
  }
  description->attribute_read = true;
  description->attribute_error = ReadAttributeAt(directory, name, attribute,
                                                 &description->attribute_value);
}

class LinuxHostFiles : public HostFiles {
 public:
  int OpenRoot(const std::string& host_path,
               HostDirectory* directory) override {
    return Opened(open(host_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC),
                  directory);
  }

  int OpenDirectory(const HostDirectory& parent, const std::string& name,
                    HostDirectory* directory) override {
    const int error = Opened(
        openat(parent.id(), name.c_str(), O_PATH | O_DIRECTORY | kNoFollowOpen),
        directory);
    // A link met with O_NOFOLLOW: it is no directory.
    return error == ELOOP ? ENOTDIR : error;
  }

  // In one step where the kernel resolves the whole path itself, refusing
  // every link and any way out of `start`; name by name wherever that
  // fails, which gives the same answers and the error that the name where
  // the path fails is refused with.
  int OpenBelow(const HostDirectory& start, const std::string& relative_path,
                HostDirectory* directory) override {
    if (OpenedBelowInOneStep(start, relative_path, directory)) return 0;
    HostDirectory reached;
    const HostDirectory* current = &start;
    for (std::size_t begin = 0; begin <= relative_path.size();) {
      std::size_t end = relative_path.find('/', begin);
      if (end == std::string::npos) end = relative_path.size();
      HostDirectory next;
      if (const int error = OpenDirectory(
              *current, relative_path.substr(begin, end - begin), &next)) {
        return error;
      }
      reached = std::move(next);
      current = &reached;
      begin = end + 1;
    }
    *directory = std::move(reached);
    return 0;
  }

  int CheckReadable(const HostDirectory& directory) override {
    HostFile probe;
    return Opened(
        openat(directory.id(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC),
        &probe);
  }

  int ReadNames(
      const HostDirectory& directory,
      const std::function<void(std::string_view name)>& take) override {
    HostFile reading;
    if (const int error = Opened(
            openat(directory.id(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC),
            &reading)) {
      return error;
    }
    // The entries straight from the kernel: a directory stream would first
    // ask again about a descriptor that is known to be a directory.
    alignas(dirent64) char buffer[32768];
    for (;;) {
      const long got =
          syscall(SYS_getdents64, reading.id(), buffer, sizeof buffer);
      if (got < 0) return errno;
      if (got == 0) return 0;
      for (long offset = 0; offset < got;) {
        const auto* found = reinterpret_cast<const dirent64*>(buffer + offset);
        offset += found->d_reclen;
        const std::string_view name = found->d_name;
        if (name != "." && name != "..") take(name);
      }
    }
  }

  int Status(const HostDirectory& directory, const std::string& name,
             HostStatus* status) override {
    struct stat found {};
    if (fstatat(directory.id(), name.c_str(), &found, AT_SYMLINK_NOFOLLOW) !=
        0) {
      return errno;
    }
    *status = StatusOf(found);
    return 0;
  }

  int StatusOfPath(const std::string& host_path, HostStatus* status) override {
    struct stat found {};
    if (lstat(host_path.c_str(), &found) != 0) return errno;
    *status = StatusOf(found);
    return 0;
  }

  int ReadAttribute(const HostDirectory& directory, const std::string& name,
                    const std::string& attribute, std::string* value) override {
    return ReadAttributeAt(directory.id(), name, attribute, value);
  }

  // Each name is described by its own two calls, as Status and
  // ReadAttribute make them, one after the other (platform/host_cache
  // shares a large directory's names out over the cores).
  void DescribeNames(const HostDirectory& directory,
                     const std::vector<std::string>& names,
                     const std::string& attribute,
                     std::vector<HostNameDescription>* descriptions) override {
    descriptions->assign(names.size(), HostNameDescription{});
    for (std::size_t i = 0; i < names.size(); ++i) {
      DescribeNameAt(directory.id(), names[i], attribute, &(*descriptions)[i]);
    }
  }

  int WriteAttribute(const HostDirectory& directory, const std::string& name,
                     const std::string& attribute,
                     std::string_view value) override {
    if (lsetxattr(PathThroughDescriptor(directory.id(), name).c_str(),
                  attribute.c_str(), value.data(), value.size(), 0) != 0) {
      return errno;
    }
    return 0;
  }

  int SetPermissions(const HostDirectory& directory, const std::string& name,
                     std::uint32_t permissions) override {
    if (fchmodat(directory.id(), name.c_str(), permissions,
                 AT_SYMLINK_NOFOLLOW) != 0) {
      return errno;
    }
    return 0;
  }

  int RenameNoReplace(const HostDirectory& directory, const std::string& from,
                      const std::string& to) override {
    if (renameat2(directory.id(), from.c_str(), directory.id(), to.c_str(),
                  RENAME_NOREPLACE) != 0) {
      return errno;
    }
    return 0;
  }

  int Link(const HostDirectory& directory, const std::string& from,
           const std::string& to) override {
    if (linkat(directory.id(), from.c_str(), directory.id(), to.c_str(), 0) !=
        0) {
      return errno;
    }
    return 0;
  }

  int Unlink(const HostDirectory& directory, const std::string& name) override {
    if (unlinkat(directory.id(), name.c_str(), 0) != 0) return errno;
    return 0;
  }

  int OpenFile(const HostDirectory& directory, const std::string& name,
               FileAccess access, HostFile* file) override {
    const int mode = access == FileAccess::kRead ? O_RDONLY : O_WRONLY;
    return Opened(
        openat(directory.id(), name.c_str(), mode | O_NONBLOCK | kNoFollowOpen),
        file);
  }

  int FileStatus(const HostFile& file, HostStatus* status) override {
    struct stat found {};
    if (fstat(file.id(), &found) != 0) return errno;
    *status = StatusOf(found);
    return 0;
  }

  int ReadAt(const HostFile& file, std::uint64_t offset,
             std::span<std::uint8_t> out, std::size_t* got) override {
    *got = 0;
    while (*got < out.size()) {
      const ssize_t read =
          pread(file.id(), out.data() + *got, out.size() - *got,
                static_cast<off_t>(offset + *got));
      if (read < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (read == 0) break;
      *got += static_cast<std::size_t>(read);
    }
    return 0;
  }

  int SetModificationTime(const HostFile& file, HostTime time) override {
    const struct timespec times[2] = {{0, UTIME_OMIT},
                                      {static_cast<time_t>(time.seconds),
                                       static_cast<long>(time.nanoseconds)}};
    if (futimens(file.id(), times) != 0) return errno;
    return 0;
  }

  void FlushFileSystem(const std::string& host_path) override {
    HostFile root;
    if (Opened(open(host_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC),
               &root) == 0) {
      syncfs(root.id());
    }
  }

  std::string WorkingDirectory() override {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return {};
    return cwd;
  }

  void Close(int id) override { close(id); }

 private:
  // openat2 came with Linux 5.6; an older kernel or a sandbox may refuse
  // it, and a path longer than the kernel takes at once is walked.
  bool OpenedBelowInOneStep(const HostDirectory& start,
                            const std::string& relative_path,
                            HostDirectory* directory) {
    static std::atomic<bool> kernel_has_it = true;
    if (!kernel_has_it.load(std::memory_order_relaxed)) return false;
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
    const long fd = syscall(SYS_openat2, start.id(), relative_path.c_str(),
                            &how, sizeof how);
    if (fd >= 0) {
      *directory = HostDirectory(this, static_cast<int>(fd));
      return true;
    }
    if (errno == ENOSYS || errno == EPERM || errno == E2BIG) {
      kernel_has_it.store(false, std::memory_order_relaxed);
    }
    return false;
  }

  // Takes a descriptor that open gave into a handle: 0, or the errno.
  template <typename Handle>
  int Opened(int fd, Handle* handle) {
    if (fd < 0) return errno;
    *handle = Handle(this, fd);
    return 0;
  }
};

}  // namespace

HostFiles& MachineHostFiles() {
  // It holds no state: one serves the whole process, and is never
  // destroyed.
  static HostFiles* const host = new LinuxHostFiles();
  return *host;
}

}  // namespace kelvaro::platform
