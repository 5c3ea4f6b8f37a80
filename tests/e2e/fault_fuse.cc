// A pass-through FUSE file system over a source directory that fails
// chosen names, for the device-failure tests: a path with "EIO" in it fails
// every operation with EIO, one with "NOMED" with ENOMEDIUM, a directory
// named "BADDIR" fails the reading of its entries with EIO, a path with
// "WPROT" refuses every change with EROFS, and a path with "NOFLAG" is
// renamed only without flags, as on a file system that cannot refuse a
// replacement itself. A name "STAT-<ERRNO>" (ERRNO one of ENOTCONN,
// ESTALE, ETIMEDOUT, EOVERFLOW, EACCES, EIO) fails its own status and
// everything below it with that errno; a directory "LIST-<ERRNO>" has its
// status but fails the reading of its entries. A rename onto a name with
// "RENFAIL" in it fails with EIO after FUSE's own steps before it: as FUSE
// removes softly (the default), a target still open is first renamed to a
// hidden name, and deleted when it is closed.
//
//   fault_fuse SOURCE MOUNTPOINT
#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse3/fuse.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

std::string source;

std::string Real(const char* path) { return source + path; }

struct NamedErrno {
  const char* name;
  int error;
};

constexpr NamedErrno kErrnos[] = {
    {"ENOTCONN", ENOTCONN},   {"ESTALE", ESTALE}, {"ETIMEDOUT", ETIMEDOUT},
    {"EOVERFLOW", EOVERFLOW}, {"EACCES", EACCES}, {"EIO", EIO},
};

// The errno named right after `prefix` somewhere in the path, or 0.
int NamedAfter(const char* path, const char* prefix) {
  const char* at = std::strstr(path, prefix);
  if (at == nullptr) return 0;
  at += std::strlen(prefix);
  for (const NamedErrno& named : kErrnos) {
    const std::size_t length = std::strlen(named.name);
    if (std::strncmp(at, named.name, length) == 0 &&
        (at[length] == '\0' || at[length] == '/')) {
      return -named.error;
    }
  }
  return 0;
}

int Injected(const char* path) {
  if (int error = NamedAfter(path, "STAT-")) return error;
  if (std::strstr(path, "EIO") != nullptr) return -EIO;
  if (std::strstr(path, "NOMED") != nullptr) return -ENOMEDIUM;
  return 0;
}

int Protected(const char* path) {
  return std::strstr(path, "WPROT") != nullptr ? -EROFS : 0;
}

int Result(int value) { return value < 0 ? -errno : value; }

int GetAttr(const char* path, struct stat* status, fuse_file_info*) {
  if (int error = Injected(path)) return error;
  return Result(lstat(Real(path).c_str(), status));
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t,
            fuse_file_info*, fuse_readdir_flags) {
  if (int error = Injected(path)) return error;
  if (std::strstr(path, "BADDIR") != nullptr) return -EIO;
  if (int error = NamedAfter(path, "LIST-")) return error;
  DIR* directory = opendir(Real(path).c_str());
  if (directory == nullptr) return -errno;
  while (const dirent* entry = readdir(directory)) {
    fill(buffer, entry->d_name, nullptr, 0,
         static_cast<fuse_fill_dir_flags>(0));
  }
  closedir(directory);
  return 0;
}

int Open(const char* path, fuse_file_info* info) {
  if (int error = Injected(path)) return error;
  if ((info->flags & O_ACCMODE) != O_RDONLY) {
    if (int error = Protected(path)) return error;
  }
  const int fd = open(Real(path).c_str(), info->flags & ~O_NOFOLLOW);
  if (fd < 0) return -errno;
  info->fh = static_cast<std::uint64_t>(fd);
  return 0;
}

int Create(const char* path, mode_t mode, fuse_file_info* info) {
  if (int error = Injected(path)) return error;
  if (int error = Protected(path)) return error;
  const int fd = open(Real(path).c_str(), info->flags, mode);
  if (fd < 0) return -errno;
  info->fh = static_cast<std::uint64_t>(fd);
  return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset,
         fuse_file_info* info) {
  return Result(static_cast<int>(
      pread(static_cast<int>(info->fh), buffer, size, offset)));
}

int Write(const char*, const char* buffer, size_t size, off_t offset,
          fuse_file_info* info) {
  return Result(static_cast<int>(
      pwrite(static_cast<int>(info->fh), buffer, size, offset)));
}

int Release(const char*, fuse_file_info* info) {
  close(static_cast<int>(info->fh));
  return 0;
}

int Utimens(const char* path, const struct timespec times[2], fuse_file_info*) {
  if (int error = Injected(path)) return error;
  if (int error = Protected(path)) return error;
  return Result(
      utimensat(AT_FDCWD, Real(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int Chmod(const char* path, mode_t mode, fuse_file_info*) {
  if (int error = Injected(path)) return error;
  if (int error = Protected(path)) return error;
  return Result(chmod(Real(path).c_str(), mode));
}

int Chown(const char* path, uid_t owner, gid_t group, fuse_file_info*) {
  if (int error = Injected(path)) return error;
  if (int error = Protected(path)) return error;
  return Result(lchown(Real(path).c_str(), owner, group));
}

int ListXattr(const char* path, char* list, size_t size) {
  if (int error = Injected(path)) return error;
  return Result(static_cast<int>(llistxattr(Real(path).c_str(), list, size)));
}

int GetXattr(const char* path, const char* name, char* value, size_t size) {
  if (int error = Injected(path)) return error;
  return Result(
      static_cast<int>(lgetxattr(Real(path).c_str(), name, value, size)));
}

int SetXattr(const char* path, const char* name, const char* value, size_t size,
             int flags) {
  if (int error = Injected(path)) return error;
  if (int error = Protected(path)) return error;
  return Result(lsetxattr(Real(path).c_str(), name, value, size, flags));
}

int Rename(const char* from, const char* to, unsigned int flags) {
  if (int error = Injected(from)) return error;
  if (int error = Protected(from)) return error;
  if (flags != 0 && std::strstr(from, "NOFLAG") != nullptr) return -EINVAL;
  if (std::strstr(to, "RENFAIL") != nullptr) return -EIO;
  return Result(renameat2(AT_FDCWD, Real(from).c_str(), AT_FDCWD,
                          Real(to).c_str(), flags));
}

int Fsync(const char*, int, fuse_file_info* info) {
  return Result(fsync(static_cast<int>(info->fh)));
}

int Link(const char* from, const char* to) {
  return Result(link(Real(from).c_str(), Real(to).c_str()));
}

int Unlink(const char* path) {
  if (int error = Protected(path)) return error;
  return Result(unlink(Real(path).c_str()));
}

int MakeDirectory(const char* path, mode_t mode) {
  return Result(mkdir(Real(path).c_str(), mode));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  source = argv[1];
  fuse_operations operations{};
  operations.getattr = GetAttr;
  operations.readdir = ReadDir;
  operations.open = Open;
  operations.create = Create;
  operations.read = Read;
  operations.write = Write;
  operations.release = Release;
  operations.utimens = Utimens;
  operations.chmod = Chmod;
  operations.chown = Chown;
  operations.listxattr = ListXattr;
  operations.getxattr = GetXattr;
  operations.setxattr = SetXattr;
  operations.rename = Rename;
  operations.link = Link;
  operations.fsync = Fsync;
  operations.unlink = Unlink;
  operations.mkdir = MakeDirectory;
  char name[] = "fault_fuse";
  char foreground[] = "-f";
  char single[] = "-s";
  // Nothing kept in the kernel: every look at an entry asks this program,
  // so that a fault (or the end of this program) is met at once.
  char options[] = "-oattr_timeout=0,entry_timeout=0,negative_timeout=0";
  char* fuse_args[] = {name, foreground, single, options, argv[2], nullptr};
  return fuse_main(5, fuse_args, &operations, nullptr);
}
