/*
 * Makes names that carry their owner's PID and parses them back, so a leftover can be judged from
 * its name without a lock or record. The removal scans a directory and deletes an entry only once
 * its name, its process, its type and its user all pass. Failures stay silent: an unreadable
 * directory gives an empty list, and an entry that cannot be checked or deleted is left out of it.
 */
#include "platform/archive_files/stale_temporaries-posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace kelvaro::platform {
namespace {

constexpr std::string_view kPrefix = ".pak-";
constexpr std::string_view kSuffix = ".tmp";

// A decimal number as TemporaryName writes it, taken off the front of
// `text`.
std::optional<unsigned long long> TakeNumber(std::string_view& text) {
  std::size_t length = 0;
  while (length < text.size() && text[length] >= '0' && text[length] <= '9') {
    ++length;
  }
  // Nineteen digits stay below 2^64 (about 1.8e19), so the loop below cannot overflow.
  if (length == 0 || length > 19 || (length > 1 && text[0] == '0')) {
    return std::nullopt;
  }
  unsigned long long value = 0;
  for (std::size_t at = 0; at < length; ++at) {
    value = value * 10 + static_cast<unsigned>(text[at] - '0');
  }
  text.remove_prefix(length);
  return value;
}

// Whether no process of that PID exists: only ESRCH says so, as EPERM
// means one of another user's runs under it.
bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

std::string TemporaryName(pid_t pid, unsigned number) {
  return std::string(kPrefix) + std::to_string(pid) + "-" +
         std::to_string(number) + std::string(kSuffix);
}

std::optional<pid_t> TemporaryOwner(std::string_view name) {
  if (!name.starts_with(kPrefix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  const std::optional<unsigned long long> pid = TakeNumber(name);
  // Zero must not reach kill, where it means the caller's own process group; the upper bound keeps
  // the cast to pid_t exact.
  if (!pid || *pid == 0 ||
      *pid >
          static_cast<unsigned long long>(std::numeric_limits<pid_t>::max()) ||
      !name.starts_with('-')) {
    return std::nullopt;
  }
  name.remove_prefix(1);
  // For ".pak-41-0.tmp", 41 and the dash are gone by now; taking 0 must leave exactly ".tmp".
  if (!TakeNumber(name) || name != kSuffix) return std::nullopt;
  return static_cast<pid_t>(*pid);
}

std::vector<std::string> RemoveStaleTemporaries(int directory_fd) {
  std::vector<std::string> removed;
  // The stream takes over this descriptor and closedir closes it, so a separate one is opened and
  // the caller's stays open.
  const int listing_fd =
      ::openat(directory_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) return removed;
  DIR* listing = ::fdopendir(listing_fd);
  if (listing == nullptr) {
    ::close(listing_fd);
    return removed;
  }
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(listing)) {
    const std::optional<pid_t> owner = TemporaryOwner(entry->d_name);
    if (!owner || *owner == self || !ProcessGone(*owner)) continue;
    struct stat status = {};
    if (::fstatat(directory_fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) !=
            0 ||
        !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
      continue;
    }
    if (::unlinkat(directory_fd, entry->d_name, 0) == 0) {
      removed.emplace_back(entry->d_name);
    }
  }
  ::closedir(listing);
  return removed;
}

}  // namespace kelvaro::platform
