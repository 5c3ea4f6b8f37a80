#include "platform/files/host_file_system-linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "platform/dos/dos_attributes.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_path.h"

namespace kelvaro::platform {

Descriptor::~Descriptor() {
  if (fd_ >= 0) close(fd_);
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

int Descriptor::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

namespace {

constexpr std::size_t kLongestHostName = NAME_MAX;

constexpr int kNoFollowOpen = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;

HostEntryKind KindOf(const struct stat& status) {
  if (S_ISREG(status.st_mode)) return HostEntryKind::kRegularFile;
  if (S_ISDIR(status.st_mode)) return HostEntryKind::kDirectory;
  return HostEntryKind::kOther;
}

// Opens an entry of `parent` as a directory. A symbolic link is never
// followed: it is no directory.
int OpenDirectoryAt(int parent, const std::string& host_name,
                    Descriptor* directory) {
  // A path descriptor is enough to look up and open what is inside, and
  // needs no read permission on the directory itself.
  const int fd =
      openat(parent, host_name.c_str(), O_PATH | O_DIRECTORY | kNoFollowOpen);
  if (fd < 0) return errno == ELOOP ? ENOTDIR : errno;
  *directory = Descriptor(fd);
  return 0;
}

// The host names of a directory's entries, "." and ".." left out.
// The names of a directory's entries; with only_for, just those that can be
// the entry of that canonical DOS name, so that a lookup in a large
// directory does not work out the DOS name of every entry.
int ReadHostNames(int directory, std::vector<std::string>* names,
                  std::string_view only_for = {}) {
  const int fd = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  Descriptor owner(fd);
  names->clear();
  // The entries straight from the kernel: a directory stream would first
  // ask again about a descriptor that is known to be a directory.
  alignas(dirent64) char buffer[32768];
  for (;;) {
    const long got = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (got < 0) return errno;
    if (got == 0) return 0;
    for (long offset = 0; offset < got;) {
      const auto* found = reinterpret_cast<const dirent64*>(buffer + offset);
      offset += found->d_reclen;
      const std::string_view name = found->d_name;
      if (name == "." || name == "..") continue;
      if (!only_for.empty() && !CanBeDosName(name, only_for)) continue;
      names->emplace_back(name);
    }
  }
}

// A path through which the entry of an open directory is reached without
// following any link on the way ("/proc/self/fd/N/name").
std::string PathThroughDescriptor(int directory, const std::string& host_name) {
  return "/proc/self/fd/" + std::to_string(directory) + "/" + host_name;
}

// Reads an extended attribute of an entry of an open directory without
// following a link: with getxattrat where the kernel has it (one lookup
// relative to the directory), else through the descriptor's /proc path.
ssize_t GetXattrAt(int directory, const std::string& host_name,
                   const char* name, char* value, std::size_t size) {
#if !defined(__NR_getxattrat) && (defined(__x86_64__) || defined(__aarch64__))
  constexpr long kGetXattrAt = 464;
#elif defined(__NR_getxattrat)
  constexpr long kGetXattrAt = __NR_getxattrat;
#else
  constexpr long kGetXattrAt = -1;
#endif
  static bool kernel_has_it = kGetXattrAt >= 0;
  if (kernel_has_it) {
    struct {
      std::uint64_t value;
      std::uint32_t size;
      std::uint32_t flags;
    } arguments{reinterpret_cast<std::uintptr_t>(value),
                static_cast<std::uint32_t>(size), 0};
    const long length =
        syscall(kGetXattrAt, directory, host_name.c_str(), AT_SYMLINK_NOFOLLOW,
                name, &arguments, sizeof arguments);
    // An older kernel does not know the call; a sandbox may refuse it.
    if (length >= 0 || (errno != ENOSYS && errno != EPERM && errno != EINVAL)) {
      return length;
    }
    kernel_has_it = false;
  }
  return lgetxattr(PathThroughDescriptor(directory, host_name).c_str(), name,
                   value, size);
}

// The attribute stored in user.DOSATTRIB, or nothing. Only a device failure
// is an error; a file system without extended attributes has none stored.
int ReadStoredAttribute(int directory, const std::string& host_name,
                        std::optional<std::uint8_t>* stored) {
  // Some tools follow the hex text with a zero byte and a binary record.
  char value[512];
  const ssize_t length =
      GetXattrAt(directory, host_name, kDosAttributeXattr, value, sizeof value);
  *stored = std::nullopt;
  if (length < 0) {
    const int error = errno;
    return (error == EIO || error == EBADMSG || error == ENOMEDIUM ||
            error == EMEDIUMTYPE || error == ENXIO || error == ENODEV)
               ? error
               : 0;
  }
  *stored = ParseStoredAttribute(
      std::string_view(value, static_cast<std::size_t>(length)));
  return 0;
}

DosStamp StampOf(const struct stat& status) {
  return DosStampOfHostTime(status.st_mtim.tv_sec);
}

std::uint32_t DosSizeOf(const struct stat& status) {
  if (!S_ISREG(status.st_mode) || status.st_size < 0) return 0;
  return status.st_size > 0xFFFFFFFFLL
             ? 0xFFFFFFFFU
             : static_cast<std::uint32_t>(status.st_size);
}

bool SameTimes(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The key under which a directory's listing is remembered: its drive and
// its components as DOS compares them.
std::string ListingKey(char drive, const std::vector<std::string>& components) {
  std::string key{drive, ':'};
  for (const std::string& component : components) {
    key += "\\" + UpperAscii(component);
  }
  return key;
}

bool ContainsPathText(std::string_view name) {
  return name.find_first_of(":\\/") != std::string_view::npos;
}

// Renames within one directory without ever replacing an entry. Where the
// file system cannot refuse a replacement by itself, a hard link under the
// new name (which fails on an existing name) and the removal of the old
// name stand in; a failed removal takes the new link away again, so the
// file never ends with two names or none.
int RenameNoReplace(int directory, const std::string& from,
                    const std::string& to) {
  if (renameat2(directory, from.c_str(), directory, to.c_str(),
                RENAME_NOREPLACE) == 0) {
    return 0;
  }
  const int error = errno;
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return error;
  if (linkat(directory, from.c_str(), directory, to.c_str(), 0) != 0) {
    return errno;
  }
  if (unlinkat(directory, from.c_str(), 0) != 0) {
    const int unlink_error = errno;
    unlinkat(directory, to.c_str(), 0);
    return unlink_error;
  }
  return 0;
}

}  // namespace

HostFileSystem::HostFileSystem(DriveMap drives) : drives_(std::move(drives)) {
  for (const char letter : drives_.MappedLetters()) {
    std::string root = drives_.HostRoot(letter);
    struct stat status {};
    if (stat(root.c_str(), &status) != 0) {
      // A root that cannot be reached for another reason (no medium, an
      // unreadable device) stays, so that its failure is reported as such.
      if (errno == ENOENT || errno == ENOTDIR) drives_.SetHostRoot(letter, "");
      continue;
    }
    if (!S_ISDIR(status.st_mode)) {
      drives_.SetHostRoot(letter, "");
      continue;
    }
    if (root.front() != '/') {
      char cwd[PATH_MAX];
      if (getcwd(cwd, sizeof cwd) != nullptr) {
        drives_.SetHostRoot(letter, std::string(cwd) + "/" + root);
      }
    }
  }
}

int HostFileSystem::Locate(std::string_view dos_path,
                           Location* location) const {
  const std::optional<DosPathParts> parts =
      ParseDosPath(UpToZeroByte(dos_path), drives_.DefaultDrive());
  if (!parts || !drives_.Exists(parts->drive)) return ENOENT;
  location->drive = parts->drive;
  location->components =
      NormalisedComponents(drives_.CurrentDirectory(parts->drive), *parts);
  for (const std::string& component : location->components) {
    if (component.size() > kLongestHostName) return ENAMETOOLONG;
    if (HasWildcard(component)) return ENOENT;
  }
  return 0;
}

int HostFileSystem::OpenRoot(char drive, Descriptor* root) const {
  const int fd =
      open(drives_.HostRoot(drive).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return (errno == ENOTDIR) ? ENOENT : errno;
  *root = Descriptor(fd);
  return 0;
}

int HostFileSystem::WalkTo(const Location& location,
                           const OpenedStep** opened) const {
  std::vector<OpenedStep>& steps = opened_.steps;
  if (opened_.drive != location.drive || steps.empty()) {
    opened_ = {};
    Descriptor root;
    if (const int error = OpenRoot(location.drive, &root)) return error;
    opened_.drive = location.drive;
    steps.push_back({"", std::move(root), drives_.HostRoot(location.drive)});
  }
  // Keep the steps this path shares with the one opened last.
  std::size_t shared = 0;
  while (shared < location.components.size() && shared + 1 < steps.size() &&
         steps[shared + 1].component == location.components[shared]) {
    ++shared;
  }
  steps.resize(shared + 1);
  for (std::size_t i = shared; i < location.components.size(); ++i) {
    const std::string& component = location.components[i];
    const OpenedStep& current = steps.back();
    std::string host_name;
    struct stat status {};
    if (const int error = FindHostName(current.directory.get(), component,
                                       &host_name, &status)) {
      return error;
    }
    if (!S_ISDIR(status.st_mode)) return ENOTDIR;
    Descriptor next;
    if (const int error =
            OpenDirectoryAt(current.directory.get(), host_name, &next)) {
      return error;
    }
    steps.push_back(
        {component, std::move(next), current.host_path + "/" + host_name});
  }
  *opened = &steps.back();
  return 0;
}

int HostFileSystem::OpenDirectory(const Location& location,
                                  Descriptor* directory,
                                  std::string* host_path) const {
  const OpenedStep* opened = nullptr;
  if (const int error = WalkTo(location, &opened)) return error;
  const int copy = fcntl(opened->directory.get(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return errno;
  *directory = Descriptor(copy);
  *host_path = opened->host_path;
  return 0;
}

// The host name that a name given for one component reaches. A valid DOS
// name is compared in DOS terms only: first the two direct host spellings
// (upper case, which is always its own DOS name, then lower case, which is
// it whenever no upper-case twin exists), and only then a scan of the
// directory for the one entry shown under it or having it as alias. Any
// other name can only be an exact host spelling.
int HostFileSystem::FindHostName(int directory, std::string_view given,
                                 std::string* host_name,
                                 struct stat* status) const {
  if (given.size() > kLongestHostName) return ENAMETOOLONG;
  if (HasWildcard(given) || given.empty()) return ENOENT;
  const std::optional<std::string> dos_name = CanonicalDosName(given);
  if (!dos_name) {
    const std::string exact(given);
    if (fstatat(directory, exact.c_str(), status, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno;
    }
    *host_name = exact;
    return 0;
  }
  for (const std::string& spelling : {*dos_name, LowerAscii(*dos_name)}) {
    if (fstatat(directory, spelling.c_str(), status, AT_SYMLINK_NOFOLLOW) ==
        0) {
      *host_name = spelling;
      return 0;
    }
    if (errno != ENOENT) return errno;
  }
  std::vector<std::string> names;
  if (const int error = ReadHostNames(directory, &names, *dos_name)) {
    return error;
  }
  const std::vector<NamedEntry> entries = NameDirectoryEntries(names);
  const std::optional<std::size_t> found = FindByDosName(entries, *dos_name);
  if (!found) return ENOENT;
  const std::string& name = entries[*found].host_name;
  if (fstatat(directory, name.c_str(), status, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno;
  }
  *host_name = name;
  return 0;
}

int HostFileSystem::ResolveEntry(std::string_view dos_path,
                                 Entry* entry) const {
  Location location;
  if (const int error = Locate(dos_path, &location)) return error;
  // A drive's root is no entry of any directory.
  if (location.components.empty()) return ENOENT;
  const std::string last = location.components.back();
  location.components.pop_back();
  if (const int error =
          OpenDirectory(location, &entry->parent, &entry->parent_host_path)) {
    return error;
  }
  return FindHostName(entry->parent.get(), last, &entry->host_name,
                      &entry->status);
}

int HostFileSystem::AttributeOf(int directory, const std::string& host_name,
                                const struct stat& status,
                                std::uint8_t* attribute) const {
  const HostEntryKind kind = KindOf(status);
  std::optional<std::uint8_t> stored;
  if (kind != HostEntryKind::kOther) {
    if (const int error = ReadStoredAttribute(directory, host_name, &stored)) {
      return error;
    }
  }
  *attribute = DosAttributeOf(kind, (status.st_mode & S_IWUSR) != 0,
                              host_name.front() == '.', stored);
  return 0;
}

int HostFileSystem::ChangeDirectory(std::string_view dos_path) {
  Location location;
  if (const int error = Locate(dos_path, &location)) return error;
  const OpenedStep* directory = nullptr;
  if (const int error = WalkTo(location, &directory)) return error;
  // A directory that may not be read and searched cannot be made current.
  const int opened = openat(directory->directory.get(), ".",
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (opened < 0) return errno;
  const Descriptor checked(opened);
  // Kept as DOS compares the names, so that later relative paths resolve
  // them the same way.
  for (std::string& component : location.components) {
    if (std::optional<std::string> dos_name = CanonicalDosName(component)) {
      component = *dos_name;
    }
  }
  drives_.SetCurrentDirectory(location.drive, std::move(location.components));
  return 0;
}

int HostFileSystem::ResolveExistingPath(std::string_view dos_path,
                                        std::string* host_path) {
  Location location;
  if (const int error = Locate(dos_path, &location)) return error;
  if (location.components.empty()) {
    Descriptor root;
    if (const int error = OpenRoot(location.drive, &root)) return error;
    *host_path = drives_.HostRoot(location.drive);
    return 0;
  }
  Entry entry;
  if (const int error = ResolveEntry(dos_path, &entry)) return error;
  *host_path = entry.parent_host_path + "/" + entry.host_name;
  return 0;
}

int HostFileSystem::RenameWithinDirectory(std::string_view dos_path,
                                          std::string_view new_dos_name) {
  Forget();
  if (HasWildcard(new_dos_name) || ContainsPathText(new_dos_name)) {
    return EINVAL;
  }
  const std::optional<std::string> new_name = CanonicalDosName(new_dos_name);
  if (!new_name) return EINVAL;

  Entry source;
  if (const int error = ResolveEntry(dos_path, &source)) return error;
  // As DOS renames: plain files only, never a directory or an entry that a
  // listing would not show.
  std::uint8_t attribute = 0;
  if (const int error = AttributeOf(source.parent.get(), source.host_name,
                                    source.status, &attribute)) {
    return error;
  }
  if (attribute & (kDosDirectory | kDosHidden | kDosSystem)) return ENOENT;

  Location location;
  Locate(dos_path, &location);
  const std::optional<std::string> given =
      CanonicalDosName(location.components.back());

  // The check needs only the entries that can be the new name; the whole
  // listing only when the old DOS name must be worked out from it.
  std::vector<std::string> names;
  if (const int error = ReadHostNames(
          source.parent.get(), &names,
          given ? std::string_view(*new_name) : std::string_view())) {
    return error;
  }
  const std::vector<NamedEntry> before = NameDirectoryEntries(names);
  if (DosNameTaken(before, *new_name)) return EEXIST;

  std::string old_dos_name;
  if (given) {
    old_dos_name = *given;
  } else {
    for (const NamedEntry& named : before) {
      if (named.host_name == source.host_name) {
        old_dos_name = named.dos_name.empty() ? named.alias : named.dos_name;
      }
    }
  }

  const int directory = source.parent.get();
  for (const std::string& candidate :
       RenameCandidates(source.host_name, old_dos_name, *new_name)) {
    const int error = RenameNoReplace(directory, source.host_name, candidate);
    if (error != 0) return error;
    // The renamed file must answer to the new name, and to nothing else.
    std::string reached;
    struct stat status {};
    if (FindHostName(directory, *new_name, &reached, &status) == 0 &&
        reached == candidate) {
      return 0;
    }
    if (RenameNoReplace(directory, candidate, source.host_name) != 0) {
      return EIO;
    }
  }
  return EEXIST;
}

void HostFileSystem::FlushDrives() {
  for (const char letter : drives_.MappedLetters()) {
    const Descriptor root(open(drives_.HostRoot(letter).c_str(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.valid()) syncfs(root.get());
  }
}

int HostFileSystem::ListDirectory(std::string_view dos_directory,
                                  std::vector<DosDirectoryEntry>* entries) {
  Location location;
  if (const int error = Locate(dos_directory, &location)) return error;
  const OpenedStep* opened = nullptr;
  if (const int error = WalkTo(location, &opened)) return error;
  // Borrowed from the opened chain, which nothing below changes.
  const int directory = opened->directory.get();
  const std::string host_path = opened->host_path;
  std::vector<std::string> names;
  if (const int error = ReadHostNames(directory, &names)) return error;

  // Each entry with what the next attribute question about it needs.
  struct Listed {
    DosDirectoryEntry entry;
    ListedEntry remembered;
  };
  std::vector<Listed> listed;
  listed.reserve(names.size());
  for (NamedEntry& named : NameDirectoryEntries(names)) {
    if (named.dos_name.empty()) continue;
    struct stat status {};
    if (fstatat(directory, named.host_name.c_str(), &status,
                AT_SYMLINK_NOFOLLOW) != 0) {
      // An entry gone since the directory was read is simply not listed.
      if (errno == ENOENT) continue;
      return errno;
    }
    Listed item;
    if (const int error = AttributeOf(directory, named.host_name, status,
                                      &item.entry.attribute)) {
      return error;
    }
    item.entry.dos_name = named.dos_name;
    item.entry.stamp = StampOf(status);
    item.entry.size = DosSizeOf(status);

    item.remembered = {std::move(named.dos_name),
                       std::move(named.host_name),
                       status.st_dev,
                       status.st_ino,
                       status.st_ctim,
                       item.entry.attribute,
                       named.ambiguous};
    listed.push_back(std::move(item));
  }
  std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
    return a.entry.dos_name < b.entry.dos_name;
  });

  entries->clear();
  if (!location.components.empty()) {
    struct stat self {};
    struct stat parent {};
    if (fstat(directory, &self) != 0) return errno;
    if (fstatat(directory, "..", &parent, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno;
    }
    entries->push_back({".", kDosDirectory, StampOf(self), 0});
    entries->push_back({"..", kDosDirectory, StampOf(parent), 0});
  }
  std::vector<ListedEntry> remembered;
  remembered.reserve(listed.size());
  for (Listed& item : listed) {
    entries->push_back(std::move(item.entry));
    remembered.push_back(std::move(item.remembered));
  }
  Remember(location, host_path, std::move(remembered));
  // Only a text that names its drive and starts at the root names the same
  // directory whatever the current directories do later.
  const std::string_view given = UpToZeroByte(dos_directory);
  if (given.size() >= 3 && given[1] == ':' && IsSeparator(given[2]) &&
      IsSeparator(given.back())) {
    last_listing_.given_directory = std::string(given);
  }
  return 0;
}

void HostFileSystem::Remember(const Location& location,
                              const std::string& host_path,
                              std::vector<ListedEntry> entries) {
  last_listing_.key = ListingKey(location.drive, location.components);
  last_listing_.host_path = host_path;
  last_listing_.entries = std::move(entries);
  last_listing_.untouched = true;
  last_listing_.given_directory.clear();
}

// An entry of the directory listed last answers from what the listing
// learned: at once while nothing has touched the drives since, else once
// one stat shows that the path still leads to the very same inode,
// unchanged since (a change of mode, stamp or extended attributes moves its
// change time, so a stamp written in between costs nothing but a fresh
// lookup of that one entry).
// Gives the answer's result, or nothing when the listing cannot answer.
std::optional<int> HostFileSystem::AnswerFromLastListing(
    const Location& location, std::uint8_t* attribute) const {
  if (location.components.empty() || last_listing_.key.empty()) {
    return std::nullopt;
  }
  std::vector<std::string> parent = location.components;
  const std::string name = parent.back();
  parent.pop_back();
  if (ListingKey(location.drive, parent) != last_listing_.key) {
    return std::nullopt;
  }
  return AnswerForListedName(name, attribute);
}

// The scan asks about "<the directory it listed><a name>" with the very
// text it listed the directory by: such a question is answered without
// taking the whole path apart again, which in a deep tree costs more than
// the answer.
std::optional<int> HostFileSystem::AnswerFromListedText(
    std::string_view dos_path, std::uint8_t* attribute) const {
  const std::string& directory = last_listing_.given_directory;
  if (!last_listing_.untouched || directory.empty()) return std::nullopt;
  const std::string_view path = UpToZeroByte(dos_path);
  if (!path.starts_with(directory)) return std::nullopt;
  const std::string_view name = path.substr(directory.size());
  if (name.find_first_of("\\/:") != std::string_view::npos) {
    return std::nullopt;
  }
  return AnswerForListedName(name, attribute);
}

std::optional<int> HostFileSystem::AnswerForListedName(
    std::string_view given, std::uint8_t* attribute) const {
  const std::optional<std::string> name = CanonicalDosName(given);
  if (!name) return std::nullopt;
  const std::vector<ListedEntry>& known = last_listing_.entries;
  const auto found =
      std::lower_bound(known.begin(), known.end(), *name,
                       [](const ListedEntry& entry, const std::string& wanted) {
                         return entry.dos_name < wanted;
                       });
  if (found == known.end() || found->dos_name != *name) return std::nullopt;
  const ListedEntry& listed = *found;
  if (last_listing_.untouched) {
    // A name that several entries share reaches none of them; working that
    // out afresh would read the whole directory.
    if (listed.ambiguous) return ENOENT;
    *attribute = listed.attribute;
    return 0;
  }
  if (listed.ambiguous) return std::nullopt;
  struct stat status {};
  const std::string path = last_listing_.host_path + "/" + listed.host_name;
  if (lstat(path.c_str(), &status) != 0) return std::nullopt;
  if (status.st_dev != listed.device || status.st_ino != listed.inode ||
      !SameTimes(status.st_ctim, listed.changed)) {
    return std::nullopt;
  }
  *attribute = listed.attribute;
  return 0;
}

int HostFileSystem::GetAttribute(std::string_view dos_path,
                                 std::uint8_t* attribute) {
  if (const std::optional<int> answer =
          AnswerFromListedText(dos_path, attribute)) {
    return *answer;
  }
  Location location;
  if (const int error = Locate(dos_path, &location)) return error;
  if (const std::optional<int> answer =
          AnswerFromLastListing(location, attribute)) {
    return *answer;
  }
  Entry entry;
  if (const int error = ResolveEntry(dos_path, &entry)) return error;
  return AttributeOf(entry.parent.get(), entry.host_name, entry.status,
                     attribute);
}

int HostFileSystem::SetAttribute(std::string_view dos_path,
                                 std::uint8_t attribute) {
  Distrust();
  Entry entry;
  if (const int error = ResolveEntry(dos_path, &entry)) return error;
  const HostEntryKind kind = KindOf(entry.status);
  if (kind == HostEntryKind::kOther) return EACCES;
  if ((attribute & kDosVolumeLabel) ||
      ((attribute & kDosDirectory) && kind != HostEntryKind::kDirectory)) {
    return EACCES;
  }
  const int directory = entry.parent.get();

  if (kind == HostEntryKind::kRegularFile) {
    mode_t mode = entry.status.st_mode & 07777;
    mode = (attribute & kDosReadOnly) ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
    if (mode != (entry.status.st_mode & 07777) &&
        fchmodat(directory, entry.host_name.c_str(), mode,
                 AT_SYMLINK_NOFOLLOW) != 0) {
      return errno;
    }
  }

  std::uint8_t current = 0;
  if (const int error =
          AttributeOf(directory, entry.host_name, entry.status, &current)) {
    return error;
  }
  if ((current & kStoredBits) == (attribute & kStoredBits)) return 0;
  std::uint8_t stored = attribute & (kStoredBits | kDosReadOnly);
  if (kind == HostEntryKind::kDirectory) {
    stored =
        static_cast<std::uint8_t>((stored & ~kDosReadOnly) | kDosDirectory);
  }
  const std::string text = StoredAttributeText(stored);
  if (lsetxattr(PathThroughDescriptor(directory, entry.host_name).c_str(),
                kDosAttributeXattr, text.data(), text.size(), 0) != 0) {
    // Without extended attributes only the read-only bit can be kept.
    if (errno == ENOTSUP || errno == EPERM) return 0;
    return errno;
  }
  return 0;
}

int HostFileSystem::ReadStamp(std::string_view dos_path, DosStamp* stamp) {
  Entry entry;
  if (const int error = ResolveEntry(dos_path, &entry)) return error;
  if (S_ISDIR(entry.status.st_mode)) return EISDIR;
  if (!S_ISREG(entry.status.st_mode)) return EACCES;
  const int fd = openat(entry.parent.get(), entry.host_name.c_str(),
                        O_RDONLY | O_NONBLOCK | kNoFollowOpen);
  if (fd < 0) return errno;
  Descriptor file(fd);
  struct stat status {};
  if (fstat(file.get(), &status) != 0) return errno;
  if (!S_ISREG(status.st_mode)) return EACCES;
  *stamp = StampOf(status);
  return 0;
}

int HostFileSystem::WriteStamp(std::string_view dos_path, DosStamp stamp) {
  Distrust();
  Entry entry;
  if (const int error = ResolveEntry(dos_path, &entry)) return error;
  if (S_ISDIR(entry.status.st_mode)) return EISDIR;
  if (!S_ISREG(entry.status.st_mode)) return EACCES;
  // The read-only attribute refuses the write as DOS does, whoever runs
  // the program.
  if ((entry.status.st_mode & S_IWUSR) == 0) return EACCES;
  const int fd = openat(entry.parent.get(), entry.host_name.c_str(),
                        O_WRONLY | O_NONBLOCK | kNoFollowOpen);
  if (fd < 0) return errno;
  Descriptor file(fd);
  struct stat status {};
  if (fstat(file.get(), &status) != 0) return errno;
  if (!S_ISREG(status.st_mode) || (status.st_mode & S_IWUSR) == 0) {
    return EACCES;
  }
  const struct timespec times[2] = {{0, UTIME_OMIT},
                                    {HostTimeOfDosStamp(stamp), 0}};
  if (futimens(file.get(), times) != 0) return errno;
  return 0;
}

std::unique_ptr<FileSystem> CreateHostFileSystem(DriveMap drives) {
  return std::make_unique<HostFileSystem>(std::move(drives));
}

}  // namespace kelvaro::platform
