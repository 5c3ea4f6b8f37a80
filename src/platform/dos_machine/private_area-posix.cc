/*
 * Provides the POSIX file work around a DOS run: temporary directories that remove themselves,
 * directories held open by descriptor, small file reads and writes, and checks of which host names
 * DOSBox can reach. ScratchDirectory and HeldDirectory own what they stand for and give it up when
 * destroyed or moved from. The name checks share ListNames and compare entries by DosBoxKey, so
 * they describe the directory as it was when listed. Failures come back as an errno, an empty
 * optional or an empty result, not as exceptions of this code's own.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/dos_machine/dosbox_names.h"
#include "platform/dos_machine/machine_script.h"
#include "platform/dos_machine/private_area.h"

namespace kelvaro::platform::dos_machine {
namespace {

// Owns the stream from opendir and closes it on every way out; it is not copyable, since two
// owners would close the same stream twice.
class DirectoryStream {
 public:
  explicit DirectoryStream(const std::string& path)
      : stream_(::opendir(path.c_str())) {}
  DirectoryStream(const DirectoryStream&) = delete;
  DirectoryStream& operator=(const DirectoryStream&) = delete;
  ~DirectoryStream() {
    if (stream_ != nullptr) ::closedir(stream_);
  }
  DIR* get() const { return stream_; }

 private:
  DIR* stream_;
};

// A directory that cannot be opened gives an empty list, just like one without entries. The names
// come in the order readdir yields them, which is not sorted.
std::vector<std::string> ListNames(const std::string& directory) {
  std::vector<std::string> names;
  DirectoryStream stream(directory);
  if (stream.get() == nullptr) return names;
  while (const dirent* entry = ::readdir(stream.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  return names;
}

// Uses lstat, so a symbolic link to a directory does not count as one.
bool IsRealDirectory(const std::string& path) {
  struct stat status = {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Goes on after a short write until all bytes are out. On failure errno is left as write set it,
// and WriteNewFile returns that value.
bool WriteAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The entry of directory that DOSBox reaches by name, when it is the only
// one with that key and its own host name is shown as itself.
std::optional<std::string> EntryReachedBy(const std::string& directory,
                                          std::string_view name) {
  if (!IsShownAsItself(name)) return std::nullopt;
  const std::string key = DosBoxKey(name);
  std::optional<std::string> found;
  for (std::string& entry : ListNames(directory)) {
    if (DosBoxKey(entry) != key) continue;
    if (found) return std::nullopt;  // twins: DOSBox may reach either
    found = std::move(entry);
  }
  if (!found || !IsShownAsItself(*found)) return std::nullopt;
  return found;
}

}  // namespace

std::optional<ScratchDirectory> ScratchDirectory::Make(
    const std::string& parent, std::string_view prefix, int* error) {
  // mkdtemp replaces the six X characters in this string, so afterwards pattern holds the real
  // path.
  std::string pattern = parent + "/" + std::string(prefix) + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    *error = errno;
    return std::nullopt;
  }
  *error = 0;
  return ScratchDirectory(std::move(pattern));
}

// The source is left with an empty path, which Remove takes as nothing to do; otherwise both
// objects would try to delete the same directory.
ScratchDirectory::ScratchDirectory(ScratchDirectory&& other) noexcept
    : path_(std::exchange(other.path_, {})) {}

ScratchDirectory& ScratchDirectory::operator=(
    ScratchDirectory&& other) noexcept {
  if (this != &other) {
    // The directory held so far is removed first, because its path is lost once the new one is
    // taken over.
    Remove();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

ScratchDirectory::~ScratchDirectory() { Remove(); }

std::vector<std::string> ScratchDirectory::Entries() const {
  return ListNames(path_);
}

void ScratchDirectory::Remove() {
  if (path_.empty()) return;
  // remove_all removes a symbolic link itself, never what it points to: the
  // links to the drives' roots go, the drives stay.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
  path_.clear();
}

// Walks down one name at a time, each opened relative to the directory before it, so renaming a
// parent on the way cannot divert the walk. A symbolic link is followed at root but not at a name
// below it. O_NOFOLLOW covers only the last part of a path, so each name should be a single
// component, as ComponentsBelow returns them.
std::optional<HeldDirectory> HeldDirectory::Open(
    const std::string& root, const std::vector<std::string>& names,
    int* error) {
  UniqueDescriptor at(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!at.valid()) {
    *error = errno;
    return std::nullopt;
  }
  for (const std::string& name : names) {
    UniqueDescriptor below(::openat(
        at.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!below.valid()) {
      *error = errno == ELOOP ? ENOTDIR : errno;
      return std::nullopt;
    }
    at = std::move(below);
  }
  struct stat status = {};
  if (::fstat(at.get(), &status) != 0) {
    *error = errno;
    return std::nullopt;
  }
  HeldDirectory held;
  // This path works only while the descriptor stays open and only in this process, since
  // /proc/self is a different directory for another one. The descriptor therefore moves into the
  // same object.
  held.path_ = "/proc/self/fd/" + std::to_string(at.get());
  held.descriptor_ = std::move(at);
  held.device_ = status.st_dev;
  held.inode_ = status.st_ino;
  *error = 0;
  return held;
}

std::vector<std::string> NamesIn(const std::string& directory) {
  return ListNames(directory);
}

// O_EXCL makes an existing name, even a dangling symbolic link, fail with EEXIST instead of being
// written through. When writing fails, the partly written file stays behind.
int WriteNewFile(const std::string& path, std::string_view contents) {
  UniqueDescriptor file(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!file.valid()) return errno;
  if (!WriteAll(file.get(), contents)) return errno;
  return 0;
}

// The limit is checked after each block, so a file of exactly limit bytes is still returned, and a
// longer one gives nothing rather than a shortened text.
std::optional<std::string> ReadSmallFile(const std::string& path,
                                         std::size_t limit) {
  UniqueDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return std::nullopt;
  std::string contents;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return contents;
    contents.append(buffer, static_cast<std::size_t>(got));
    if (contents.size() > limit) return std::nullopt;
  }
}

// Makes one successful read, so the result may be shorter than count; it is empty for an empty or
// unreadable file.
std::string ReadFileStart(const std::string& path, std::size_t count) {
  UniqueDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return {};
  std::string start(count, '\0');
  ssize_t got;
  do {
    got = ::read(file.get(), start.data(), count);
  } while (got < 0 && errno == EINTR);
  start.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return start;
}

// Converts block by block. If one block ends in "AB" and a CR and the next begins with LF, AB is
// written first and the CR waits in pending, where it meets its LF and is dropped.
void CopyDosTextOut(const std::string& path, int descriptor) {
  UniqueDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return;
  std::string pending;
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(got));
    // A CR at the end may be the first half of a CR LF in the next block.
    const std::size_t keep = pending.back() == '\r' ? 1 : 0;
    const std::size_t ready = pending.size() - keep;
    if (!WriteAll(descriptor, HostTextFromDos(pending.substr(0, ready)))) {
      return;
    }
    pending.erase(0, ready);
  }
  // At most a single CR is left here, from a file that ends in one; no LF followed, so it is
  // written unchanged.
  WriteAll(descriptor, pending);
}

// Returns the line without its line end. Empty when no line matches, and also when the file cannot
// be read or exceeds 1 MiB (1 << 20 bytes).
std::string LastLineBeginning(const std::string& path,
                              std::string_view prefix) {
  const std::optional<std::string> text = ReadSmallFile(path, 1 << 20);
  if (!text) return {};
  std::string last;
  std::size_t start = 0;
  while (start < text->size()) {
    std::size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    std::string_view line(text->data() + start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with(prefix)) last = std::string(line);
    start = end + 1;
  }
  return last;
}

// Compares text only and resolves no links. Below /a/b, the path /a/b//c gives {c} and /a/b itself
// an empty list, while /a/bc gives nothing because the match must end at a slash. A "." or ".."
// below root also gives nothing, since the text alone could not tell where it leads.
std::optional<std::vector<std::string>> ComponentsBelow(
    const std::string& root, const std::string& host_path) {
  std::string_view base = root;
  while (base.size() > 1 && base.ends_with('/')) base.remove_suffix(1);
  std::string_view rest = host_path;
  if (base == "/") {
    if (!rest.starts_with('/')) return std::nullopt;
  } else if (!rest.starts_with(base) ||
             (rest.size() > base.size() && rest[base.size()] != '/')) {
    return std::nullopt;
  } else {
    rest.remove_prefix(base.size());
  }
  std::vector<std::string> components;
  while (!rest.empty()) {
    while (rest.starts_with('/')) rest.remove_prefix(1);
    const std::size_t slash = rest.find('/');
    const std::string_view name = rest.substr(0, slash);
    if (name == "." || name == "..") return std::nullopt;
    if (!name.empty()) components.emplace_back(name);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash);
  }
  return components;
}

// Returns how many leading names DOSBox reaches unambiguously, so names.size() means the whole
// path. With three names of which the second has a twin, the result is 1.
std::size_t DepthShownAsItself(const std::string& directory,
                               const std::vector<std::string>& names,
                               bool last_is_directory) {
  std::string at = directory;
  for (std::size_t depth = 0; depth < names.size(); ++depth) {
    const std::optional<std::string> entry = EntryReachedBy(at, names[depth]);
    if (!entry) return depth;
    // Continues with the entry's own host spelling, which can differ from the name asked for; a
    // case-sensitive file system would not find the other.
    at += "/" + *entry;
    const bool must_be_directory =
        depth + 1 < names.size() || last_is_directory;
    if (must_be_directory && !IsRealDirectory(at)) return depth;
  }
  return names.size();
}

bool HasEntryWithKey(const std::string& directory, std::string_view name) {
  const std::string key = DosBoxKey(name);
  for (const std::string& entry : ListNames(directory)) {
    if (DosBoxKey(entry) == key) return true;
  }
  return false;
}

std::string ErrorText(int error) { return std::strerror(error); }

}  // namespace kelvaro::platform::dos_machine
