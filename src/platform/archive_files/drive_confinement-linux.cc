/*
 * Finds and opens the directory a file lies in, refusing to leave the configured root that covers
 * it. The constructor stores the roots as absolute text; OpenDirectoryOf then splits its path, has
 * PlaceOf pick the root above the parent directory, and opens that root by name and the remainder
 * relative to it. A parent under no root is opened as given. OpenBeneath lets the kernel make the
 * confined walk and falls back to OpenBeneathStepwise. Both say why they refused through errno,
 * ELOOP for a link and EXDEV for a way out, and OpenDirectoryOf words its message from that.
 */
#include "platform/archive_files/drive_confinement-linux.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace kelvaro::platform {
namespace {

// O_PATH needs no read permission on the directory; the descriptor serves as a base for openat but
// cannot itself be read.
constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

bool Fails(std::string* error, std::string text) {
  *error = std::move(text);
  return false;
}

// For "a//./b/" this gives "a" and "b".
std::vector<std::string> ComponentsOf(std::string_view path) {
  std::vector<std::string> components;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    if (!name.empty() && name != ".") components.emplace_back(name);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return components;
}

// The path from "/", as this process's current directory makes it, with
// "." and empty components taken out; ".." stays, since what it leads to
// depends on links.
std::string AbsoluteText(const std::string& path) {
  std::string from_root = path;
  if (path.empty() || path.front() != '/') {
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here) == nullptr) return "";
    from_root = std::string(here) + "/" + path;
  }
  std::string clean;
  for (const std::string& name : ComponentsOf(from_root)) clean += "/" + name;
  return clean.empty() ? "/" : clean;
}

// "x.zip" gives ".", "/x.zip" gives "/" and "/d/x.zip" gives "/d"; without the second case the
// root would come out empty.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where the kernel has no openat2: the same walk one name at a time, each
// directory held open, ".." taken back along the walk and never above its
// start, a link refused.
int OpenBeneathStepwise(int root, const std::string& below) {
  std::vector<UniqueDescriptor> walk;
  const auto current = [&] { return walk.empty() ? root : walk.back().get(); };
  for (const std::string& name : ComponentsOf(below)) {
    if (name == "..") {
      // An empty walk means standing at the root, so "a/../.." fails at its second ".."; EXDEV is
      // what openat2 gives for the same path.
      if (walk.empty()) {
        errno = EXDEV;
        return -1;
      }
      walk.pop_back();
      continue;
    }
    // Looked at first so that a link is reported as ELOOP; the open below, with O_DIRECTORY and
    // O_NOFOLLOW, would refuse it too, but as ENOTDIR.
    struct stat status = {};
    if (::fstatat(current(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      return -1;
    }
    if (S_ISLNK(status.st_mode)) {
      errno = ELOOP;
      return -1;
    }
    UniqueDescriptor next(
        ::openat(current(), name.c_str(), kDirectoryFlags | O_NOFOLLOW));
    if (!next.valid()) return -1;
    walk.push_back(std::move(next));
  }
  // The walk closes its descriptors on return, so the result is opened anew; with no components
  // left it is the root itself.
  return ::openat(current(), ".", kDirectoryFlags);
}

int OpenBeneath(int root, const std::string& below) {
  // Zeroed because openat2 refuses a nonzero mode when nothing is created.
  struct open_how how = {};
  how.flags = kDirectoryFlags;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  const char* name = below.empty() ? "." : below.c_str();
  while (true) {
    const long fd = ::syscall(SYS_openat2, root, name, &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // EAGAIN: a rename elsewhere raced the lookup, which the kernel then
    // refuses rather than risk a wrong answer.
    if (errno == EAGAIN || errno == EINTR) continue;
    if (errno == ENOSYS || errno == EPERM) {
      // EPERM: a seccomp filter that does not know the call.
      return OpenBeneathStepwise(root, below);
    }
    return -1;
  }
}

}  // namespace

DriveConfinement::DriveConfinement(const std::vector<std::string>& roots) {
  for (const std::string& root : roots) {
    if (root.empty()) continue;
    std::string absolute = AbsoluteText(root);
    if (!absolute.empty()) roots_.push_back(std::move(absolute));
  }
}

std::optional<DriveConfinement::Place> DriveConfinement::PlaceOf(
    const std::string& directory) const {
  const std::string absolute = AbsoluteText(directory);
  std::optional<Place> deepest;
  for (const std::string& root : roots_) {
    std::string below;
    // The slash required after the root keeps /data/bbs from covering /data/bbs2. The root "/"
    // already ends in one, so only one character is cut there: "/a/b" leaves "a/b".
    if (absolute == root) {
      below = "";
    } else if (root == "/" ||
               (absolute.starts_with(root) && absolute[root.size()] == '/')) {
      below = absolute.substr(root == "/" ? 1 : root.size() + 1);
    } else {
      continue;
    }
    // The longest matching root wins whatever the order: with /data and /data/bbs, the directory
    // /data/bbs/files becomes "files" below /data/bbs.
    if (!deepest || root.size() > deepest->root.size()) {
      deepest = Place{root, below};
    }
  }
  return deepest;
}

bool DriveConfinement::OpenDirectoryOf(const std::string& path,
                                       UniqueDescriptor& directory,
                                       std::string& base_name,
                                       std::string* error) const {
  base_name = BaseNameOf(path);
  const std::string parent = DirectoryOf(path);
  const std::optional<Place> place = PlaceOf(parent);
  if (!place) {
    directory = UniqueDescriptor(::open(parent.c_str(), kDirectoryFlags));
    if (!directory.valid()) {
      return Fails(error, std::string("cannot open: ") + std::strerror(errno));
    }
    return true;
  }
  const UniqueDescriptor root(::open(place->root.c_str(), kDirectoryFlags));
  if (!root.valid()) {
    return Fails(error, "cannot open its drive's root " + place->root + ": " +
                            std::strerror(errno));
  }
  directory = UniqueDescriptor(OpenBeneath(root.get(), place->below));
  if (directory.valid()) return true;
  if (errno == ELOOP) {
    return Fails(error, "lies beyond a symbolic link inside the drive at " +
                            place->root + ", which is not followed");
  }
  if (errno == EXDEV) {
    return Fails(error, "its path leads out of the drive at " + place->root);
  }
  return Fails(error, std::string("cannot open: ") + std::strerror(errno));
}

}  // namespace kelvaro::platform
