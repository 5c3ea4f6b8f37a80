#include "platform/archive_files/claimed_temporary-posix.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace kelvaro::platform {
namespace {

constexpr std::string_view kPrefix = ".pak-";
constexpr std::string_view kSuffix = ".tmp";

// Rounds of create, find a leftover, remove it: more than one only when
// another pak comes and goes on the same file at the same moment.
constexpr int kAttempts = 8;

std::string Because(std::string_view what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

bool Fails(std::string* error, std::string text) {
  *error = std::move(text);
  return false;
}

std::uint64_t HashOf(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325;  // FNV-1a
  for (const char byte : text) {
    hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001b3;
  }
  return hash;
}

bool SameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

}  // namespace

std::string TemporaryNameFor(std::string_view target) {
  constexpr std::size_t kRoom = NAME_MAX - kPrefix.size() - kSuffix.size();
  std::string name(kPrefix);
  if (target.size() <= kRoom) {
    name.append(target);
  } else {
    char hash[18];
    std::snprintf(hash, sizeof hash, "~%016llx",
                  static_cast<unsigned long long>(HashOf(target)));
    name.append(target.substr(0, kRoom - (sizeof hash - 1)));
    name.append(hash);
  }
  name.append(kSuffix);
  return name;
}

std::string TemporaryName(pid_t pid, unsigned number) {
  return std::string(kPrefix) + std::to_string(pid) + "-" +
         std::to_string(number) + std::string(kSuffix);
}

ClaimedTemporary::~ClaimedTemporary() { Discard(); }

ClaimOutcome ClaimedTemporary::Claim(int directory_fd, std::string_view target,
                                     mode_t mode,
                                     std::vector<std::string>& removed,
                                     std::string* error) {
  Discard();
  directory_ = directory_fd;
  name_ = TemporaryNameFor(target);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    UniqueDescriptor fd;
    std::unique_ptr<SignalCleanup> cleanup;
    int create_error = 0;
    {
      // Armed at once, so that a Ctrl+C from here on leaves nothing behind.
      SignalCleanup::CreationWindow window;
      if (window.ending()) {
        Fails(error, "cannot create a new file beside it: pak is ending");
        return ClaimOutcome::kFailed;
      }
      fd = UniqueDescriptor(
          ::openat(directory_, name_.c_str(),
                   O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
      create_error = errno;
      if (fd.valid()) {
        cleanup = std::make_unique<SignalCleanup>(directory_, name_);
      }
    }
    if (!fd.valid()) {
      if (create_error != EEXIST) {
        Fails(error,
              Because("cannot create a new file beside it", create_error));
        return ClaimOutcome::kFailed;
      }
      switch (RemoveLeftover(removed, error)) {
        case Leftover::kRemoved:
        case Leftover::kGone:
          continue;
        case Leftover::kBusy:
          Fails(error, "is being rewritten by another pak; left as it is");
          return ClaimOutcome::kBusy;
        case Leftover::kFailed:
          return ClaimOutcome::kFailed;
      }
    }
    // Between the create and the lock another pak may take the new file
    // for a leftover and remove it; the next round then finds its own file,
    // locked. A file system without locks (EINVAL, ENOLCK) still keeps the
    // file for this pak by O_EXCL.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      continue;
    }
    if (!LeadsTo(fd.get())) continue;
    fd_ = std::move(fd);
    cleanup_ = std::move(cleanup);
    return ClaimOutcome::kClaimed;
  }
  Fails(error,
        "cannot create a new file beside it: " + name_ + " keeps being taken");
  return ClaimOutcome::kFailed;
}

ClaimOutcome ClaimedTemporary::ClearLeftover(int directory_fd,
                                             std::string_view target,
                                             std::vector<std::string>& removed,
                                             std::string* error) {
  Discard();
  directory_ = directory_fd;
  name_ = TemporaryNameFor(target);
  switch (RemoveLeftover(removed, error)) {
    case Leftover::kRemoved:
    case Leftover::kGone:
      return ClaimOutcome::kClaimed;
    case Leftover::kBusy:
      Fails(error, "is being rewritten by another pak; left as it is");
      return ClaimOutcome::kBusy;
    case Leftover::kFailed:
      break;
  }
  return ClaimOutcome::kFailed;
}

ClaimedTemporary::Leftover ClaimedTemporary::RemoveLeftover(
    std::vector<std::string>& removed, std::string* error) {
  struct stat seen = {};
  if (::fstatat(directory_, name_.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return Leftover::kGone;
    Fails(error, Because("cannot examine " + name_ + " beside it", errno));
    return Leftover::kFailed;
  }
  // Never through a link, and never a file that some other user's pak
  // left (nor one of theirs that only has the name).
  if (!S_ISREG(seen.st_mode) || seen.st_uid != ::geteuid()) {
    Fails(error, "cannot create a new file beside it: " + name_ +
                     " is in the way, and no file that a pak of this user "
                     "left");
    return Leftover::kFailed;
  }
  UniqueDescriptor fd(::openat(directory_, name_.c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return Leftover::kGone;
    Fails(error, Because("cannot open " + name_ + " beside it", errno));
    return Leftover::kFailed;
  }
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return Leftover::kBusy;
    Fails(error, Because("cannot tell whether a pak still writes " + name_ +
                             " beside it",
                         errno));
    return Leftover::kFailed;
  }
  // Unlocked and still at the name: no pak has it, and none can take it
  // while this one holds the lock.
  if (!LeadsTo(fd.get())) return Leftover::kGone;
  if (::unlinkat(directory_, name_.c_str(), 0) != 0) {
    if (errno == ENOENT) return Leftover::kGone;
    Fails(error, Because("cannot remove " + name_ + " beside it", errno));
    return Leftover::kFailed;
  }
  removed.push_back(name_);
  return Leftover::kRemoved;
}

bool ClaimedTemporary::LeadsTo(int fd) const {
  struct stat opened = {};
  struct stat at_name = {};
  return ::fstat(fd, &opened) == 0 &&
         ::fstatat(directory_, name_.c_str(), &at_name, AT_SYMLINK_NOFOLLOW) ==
             0 &&
         SameFile(opened, at_name);
}

void ClaimedTemporary::Discard() {
  if (!fd_.valid()) return;
  // Removed while still locked, so that no other pak can have made a new
  // file of that name meanwhile.
  ::unlinkat(directory_, name_.c_str(), 0);
  Renamed();
}

void ClaimedTemporary::Renamed() {
  cleanup_.reset();
  fd_.Close();
}

}  // namespace kelvaro::platform
