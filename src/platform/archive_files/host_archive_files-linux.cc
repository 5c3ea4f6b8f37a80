// The archiver's host on Linux: archives read with pread through a
// descriptor held open from the first look to the rename, and replaced by a
// hidden file written beside them and renamed over them.
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/archive_files/archive_files.h"
#include "platform/archive_files/claimed_temporary-posix.h"
#include "platform/archive_files/dos_stamp-posix.h"
#include "platform/archive_files/drive_confinement-linux.h"
#include "platform/archive_files/extraction_directory-posix.h"
#include "platform/archive_files/new_archive-linux.h"
#include "platform/archive_files/new_file-posix.h"
#include "platform/descriptor/unique_descriptor.h"

namespace kelvaro::platform {
namespace {

std::string Because(std::string_view what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

bool Fails(std::string* error, std::string text) {
  *error = std::move(text);
  return false;
}

// The parts of a file's state that any change to it moves: the same entry,
// the same size, the same times of the last write and the last change.
bool Unchanged(const struct stat& then, const struct stat& now) {
  return then.st_dev == now.st_dev && then.st_ino == now.st_ino &&
         then.st_size == now.st_size &&
         then.st_mtim.tv_sec == now.st_mtim.tv_sec &&
         then.st_mtim.tv_nsec == now.st_mtim.tv_nsec &&
         then.st_ctim.tv_sec == now.st_ctim.tv_sec &&
         then.st_ctim.tv_nsec == now.st_ctim.tv_nsec;
}

bool PreadAll(int fd, std::uint64_t offset, std::span<std::uint8_t> out,
              std::string* error) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = ::pread(fd, out.data() + done, out.size() - done,
                                static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return Fails(error, Because("cannot read", errno));
    }
    if (got == 0) {
      return Fails(error, "cannot read: the file became shorter");
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// The attributes a file system that cannot list them may still hold (a
// network share's view of the DOS attributes, say).
constexpr const char* kKnownAttributes[] = {"user.DOSATTRIB"};

// Those of the known attributes that the file has, as flistxattr would
// list them.
void KnownAttributes(int fd, std::vector<char>& names) {
  names.clear();
  for (const char* name : kKnownAttributes) {
    if (::fgetxattr(fd, name, nullptr, 0) >= 0) {
      names.insert(names.end(), name, name + std::strlen(name) + 1);
    }
  }
}

// The names of a file's extended attributes, each ended by a NUL.
bool ListAttributes(int fd, std::vector<char>& names, std::string* error) {
  while (true) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) {
      // A file system without them, or one that holds some but cannot
      // list them: those it can be asked for by name are kept.
      if (errno == ENOTSUP) {
        KnownAttributes(fd, names);
        return true;
      }
      return Fails(error,
                   Because("cannot list its extended attributes", errno));
    }
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) {
      return Fails(error,
                   Because("cannot list its extended attributes", errno));
    }
  }
}

bool ReadAttribute(int fd, const char* name, std::vector<char>& value,
                   std::string* error) {
  while (true) {
    const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
    if (size >= 0) {
      value.resize(static_cast<std::size_t>(size));
      const ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
      if (got >= 0) {
        value.resize(static_cast<std::size_t>(got));
        return true;
      }
    }
    if (errno != ERANGE) {
      return Fails(
          error,
          Because(std::string("cannot read its attribute ") + name, errno));
    }
  }
}

// Whether the file has the attribute with exactly this value already.
bool HasAttribute(int fd, const char* name, const std::vector<char>& value) {
  std::vector<char> present(value.size() + 1);
  const ssize_t got = ::fgetxattr(fd, name, present.data(), present.size());
  return got == static_cast<ssize_t>(value.size()) &&
         std::equal(value.begin(), value.end(), present.begin());
}

// Every extended attribute of `from` (user.DOSATTRIB among them) set on
// `to`; one that cannot be kept refuses, as it would be lost. One the new
// file was given already (a security label, an inherited access list) is
// left as it is, since a plain user may not be allowed to set it.
bool CopyAttributes(int from, int to, std::string* error) {
  std::vector<char> names;
  if (!ListAttributes(from, names, error)) return false;
  std::vector<char> value;
  for (std::size_t at = 0; at < names.size();) {
    const char* name = names.data() + at;
    at += std::strlen(name) + 1;
    if (!ReadAttribute(from, name, value, error)) return false;
    if (HasAttribute(to, name, value)) continue;
    if (::fsetxattr(to, name, value.data(), value.size(), 0) != 0) {
      return Fails(
          error,
          Because(std::string("cannot keep its attribute ") + name, errno));
    }
  }
  return true;
}

// What the archive was when it was opened, and where it lies.
struct OpenedFile {
  UniqueDescriptor fd;
  struct stat status = {};
  // O_PATH for reading; readable, so that it can be written out, for
  // replacing.
  UniqueDescriptor directory;
  bool for_replacing = false;
  std::string base_name;
  std::vector<std::string> notes;
};

std::string IdText(const char* kind, unsigned id) {
  return std::string(kind) + " " + std::to_string(id);
}

class HostReplacement : public NewFile {
 public:
  HostReplacement(OpenedFile& archive, std::unique_ptr<ClaimedTemporary> file)
      : NewFile(std::move(file)), archive_(archive) {}

  ~HostReplacement() override { file().Discard(); }

  bool Commit(std::string* error) override {
    if (!TakeOverMetadata(error) || !Flush(error)) return false;
    if (!ArchiveUnchanged()) {
      return Fails(error, "changed while being converted; left as it is");
    }
    // Nothing open is renamed over: a FUSE file system hides an open
    // target before the rename and deletes it when it is closed, so a
    // rename that failed then would lose the archive.
    archive_.fd.Close();
    const int directory = archive_.directory.get();
    if (::renameat(directory, file().name().c_str(), directory,
                   archive_.base_name.c_str()) != 0) {
      return Fails(error, Because("cannot replace it", errno));
    }
    file().Renamed();
    NoteWhatWasNotKept();
    // The rename has happened; writing the directory out only makes it
    // last through a crash, and a failure here undoes nothing.
    ::fsync(directory);
    return true;
  }

 private:
  bool TakeOverMetadata(std::string* error) {
    const struct stat& was = archive_.status;
    // Only a privileged user may give a file away; a plain one keeps at
    // least the group where a member of it.
    if (::fchown(fd(), was.st_uid, was.st_gid) != 0) {
      if (errno != EPERM)
        return Fails(error, Because("cannot keep its owner", errno));
      ::fchown(fd(), static_cast<uid_t>(-1), was.st_gid);
      if (::fstat(fd(), &now_) != 0) {
        return Fails(error, Because("cannot examine the new archive", errno));
      }
      owner_checked_ = true;
    }
    // After the owner, since a change of owner clears the set-id bits.
    if (::fchmod(fd(), was.st_mode & 07777) != 0) {
      return Fails(error, Because("cannot keep its permissions", errno));
    }
    if (!CopyAttributes(archive_.fd.get(), fd(), error)) return false;
    // Last, since every write before would move the modification time.
    const struct timespec times[2] = {was.st_atim, was.st_mtim};
    if (::futimens(fd(), times) != 0) {
      return Fails(error, Because("cannot keep its modification time", errno));
    }
    return true;
  }

  // What the converted archive differs in from the old one, said once it
  // has taken the old one's place.
  void NoteWhatWasNotKept() {
    const struct stat& was = archive_.status;
    if (owner_checked_ && now_.st_uid != was.st_uid) {
      archive_.notes.push_back("its owner " + IdText("uid", was.st_uid) +
                               " could not be kept; it now belongs to " +
                               IdText("uid", now_.st_uid));
    }
    if (owner_checked_ && now_.st_gid != was.st_gid) {
      archive_.notes.push_back("its group " + IdText("gid", was.st_gid) +
                               " could not be kept; it is now " +
                               IdText("gid", now_.st_gid));
    }
  }

  // Both the open file and the name must still be the archive as it was
  // read: written to in place, or replaced under its name, it is refused.
  bool ArchiveUnchanged() const {
    struct stat through_descriptor = {};
    struct stat through_name = {};
    return ::fstat(archive_.fd.get(), &through_descriptor) == 0 &&
           ::fstatat(archive_.directory.get(), archive_.base_name.c_str(),
                     &through_name, AT_SYMLINK_NOFOLLOW) == 0 &&
           Unchanged(archive_.status, through_descriptor) &&
           Unchanged(archive_.status, through_name);
  }

  OpenedFile& archive_;
  // The new file's status after a change of owner was refused.
  bool owner_checked_ = false;
  struct stat now_ = {};
};

// Notes on the leftovers of killed paks that were removed.
void NoteRemoved(OpenedFile& file, const std::vector<std::string>& removed) {
  for (const std::string& name : removed) {
    file.notes.push_back("removed " + name +
                         ", left beside it by a pak that was killed");
  }
}

// Takes the name of the archive's new file, so that no other pak works on
// the archive meanwhile; what a pak that was killed left under it is
// removed, and said.
std::unique_ptr<ClaimedTemporary> ClaimNewFile(OpenedFile& file,
                                               std::string* error) {
  auto claim = std::make_unique<ClaimedTemporary>();
  std::vector<std::string> removed;
  const ClaimOutcome outcome =
      claim->Claim(file.directory.get(), file.base_name, 0600, removed, error);
  NoteRemoved(file, removed);
  if (outcome != ClaimOutcome::kClaimed) return nullptr;
  return claim;
}

class HostArchiveFile : public ArchiveFile {
 public:
  explicit HostArchiveFile(OpenedFile file) : file_(std::move(file)) {}

  std::uint64_t size() const override {
    return static_cast<std::uint64_t>(file_.status.st_size);
  }

  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out,
              std::string* error) const override {
    return PreadAll(file_.fd.get(), offset, out, error);
  }

  std::vector<std::string> Notes() const override { return file_.notes; }

  std::unique_ptr<Replacement> StartReplacement(std::string* error) override {
    if (!file_.for_replacing) {
      Fails(error, "not opened for rewriting");
      return nullptr;
    }
    auto claim = ClaimNewFile(file_, error);
    if (!claim) return nullptr;
    return std::make_unique<HostReplacement>(file_, std::move(claim));
  }

  DosStamp stamp() const override {
    return DosStampOf(file_.status.st_mtim.tv_sec);
  }

  std::uint64_t link_count() const override { return file_.status.st_nlink; }

 private:
  OpenedFile file_;
};

// Refuses what a DOS archiver could not rewrite either: a file whose owner
// may not write it (which holds for root too), or one this process may not
// write.
bool CheckWritable(const OpenedFile& file, std::string* error) {
  if ((file.status.st_mode & S_IWUSR) == 0) {
    return Fails(error, "is read-only");
  }
  if (::faccessat(file.directory.get(), file.base_name.c_str(), W_OK,
                  AT_EACCESS) != 0) {
    if (errno == EROFS) return Fails(error, "is on a read-only file system");
    if (errno == EACCES || errno == EPERM) {
      return Fails(error, "is read-only to this user");
    }
    return Fails(error, Because("cannot check that it may be written", errno));
  }
  return true;
}

std::string KindRefusal(mode_t mode) {
  if (S_ISLNK(mode)) return "is a symbolic link";
  if (S_ISDIR(mode)) return "is a directory";
  return "is not a regular file";
}

// Opens the regular file of that name in the archive's directory without
// following a link and without opening anything else: fstatat looks
// first, so a FIFO or a device is never opened at all, and O_NOFOLLOW with
// O_NONBLOCK guards against a swap in between.
bool OpenRegularFile(OpenedFile& file, std::string* error) {
  const int directory = file.directory.get();
  const char* name = file.base_name.c_str();
  struct stat seen = {};
  if (::fstatat(directory, name, &seen, AT_SYMLINK_NOFOLLOW) != 0) {
    return Fails(error, Because("cannot open", errno));
  }
  if (!S_ISREG(seen.st_mode)) return Fails(error, KindRefusal(seen.st_mode));
  file.fd = UniqueDescriptor(
      ::openat(directory, name,
               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.fd.valid()) {
    if (errno == ELOOP) return Fails(error, "is a symbolic link");
    return Fails(error, Because("cannot open", errno));
  }
  if (::fstat(file.fd.get(), &file.status) != 0) {
    return Fails(error, Because("cannot examine", errno));
  }
  if (!S_ISREG(file.status.st_mode)) {
    return Fails(error, KindRefusal(file.status.st_mode));
  }
  if (file.status.st_ino != seen.st_ino || file.status.st_dev != seen.st_dev) {
    return Fails(error, "changed while being opened");
  }
  return true;
}

// The archive's directory opened again for reading, from the descriptor
// found it by, so that the new file is made, renamed and written out in
// the very directory the archive was found in.
bool OpenForReplacing(OpenedFile& file, std::string* error) {
  UniqueDescriptor readable(
      ::openat(file.directory.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!readable.valid()) {
    return Fails(error, Because("cannot open its directory", errno));
  }
  file.directory = std::move(readable);
  file.for_replacing = true;
  return true;
}

// Opened for rewriting: a leftover of a killed pak under the name of the
// new file removed at once, and an archive that another pak is rewriting
// refused before any work on it. The name itself is claimed only when a
// new file is needed, so that an archive already converted makes none.
bool OpenToReplace(OpenedFile& file, std::string* error) {
  if (!CheckWritable(file, error) || !OpenForReplacing(file, error)) {
    return false;
  }
  ClaimedTemporary probe;
  std::vector<std::string> removed;
  const ClaimOutcome outcome =
      probe.ClearLeftover(file.directory.get(), file.base_name, removed, error);
  NoteRemoved(file, removed);
  return outcome == ClaimOutcome::kClaimed;
}

class HostArchiveFiles : public ArchiveFiles {
 public:
  explicit HostArchiveFiles(const std::vector<std::string>& drive_roots)
      : confinement_(drive_roots) {}

  std::unique_ptr<ArchiveFile> OpenArchive(const std::string& path,
                                           ArchiveAccess access,
                                           std::string* error) override {
    OpenedFile file;
    if (!confinement_.OpenDirectoryOf(path, file.directory, file.base_name,
                                      error) ||
        !OpenRegularFile(file, error)) {
      return nullptr;
    }
    if (access == ArchiveAccess::kReplace && !OpenToReplace(file, error)) {
      return nullptr;
    }
    return std::make_unique<HostArchiveFile>(std::move(file));
  }

  std::unique_ptr<ExtractionDirectory> OpenDirectory(
      const std::string& path, std::string* error) override {
    return OpenExtractionDirectory(path, error);
  }

  std::unique_ptr<ExtractionDirectory> MakeDirectory(
      const std::string& path, std::string* error) override {
    return MakeExtractionDirectory(path, error);
  }

  std::unique_ptr<Replacement> CreateArchive(const std::string& path,
                                             std::string* error) override {
    return CreateNewArchive(path, error);
  }

  bool Exists(const std::string& path) override {
    struct stat status = {};
    return ::lstat(path.c_str(), &status) == 0;
  }

  Glance GlanceAt(const std::string& path) override {
    struct stat status = {};
    if (::lstat(path.c_str(), &status) != 0) return {path, 0};
    return {std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino),
            static_cast<std::uint64_t>(status.st_size)};
  }

  bool ErrorIsTerminal() override { return ::isatty(STDERR_FILENO) == 1; }
  bool OutputIsTerminal() override { return ::isatty(STDOUT_FILENO) == 1; }

  unsigned CoreCount() override {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0) {
      const int count = CPU_COUNT(&cores);
      if (count > 0) return static_cast<unsigned>(count);
    }
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
  }

 private:
  DriveConfinement confinement_;
};

}  // namespace

std::vector<std::string> DriveRootsFromEnvironment() {
  std::vector<std::string> roots;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string name = std::string("KELVARO_DRIVE_") + letter;
    const char* root = std::getenv(name.c_str());
    if (root != nullptr && *root != '\0') roots.emplace_back(root);
  }
  return roots;
}

std::unique_ptr<ArchiveFiles> MakeHostArchiveFiles(
    const std::vector<std::string>& drive_roots) {
  return std::make_unique<HostArchiveFiles>(drive_roots);
}

}  // namespace kelvaro::platform
