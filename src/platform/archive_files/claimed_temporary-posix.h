// The new file that is to take a file's place (an archive rewritten, an
// archive made, a file extracted over another): written under the one
// hidden name ".pak-NAME.tmp" beside the file NAME, and locked for as long
// as a pak works on it.
//
// Whoever holds the lock on the file at that name owns the name. A pak
// killed outright (SIGKILL, a crash) loses its lock with its life, so the
// next pak on the same file finds the leftover by one look-up, whatever
// else the directory holds, and removes it; a second pak on a file that
// one is working on finds the name locked and leaves the file to the first.
#ifndef KELVARO_PLATFORM_ARCHIVE_FILES_CLAIMED_TEMPORARY_POSIX_H_
#define KELVARO_PLATFORM_ARCHIVE_FILES_CLAIMED_TEMPORARY_POSIX_H_

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive_files/signal_cleanup-posix.h"
#include "platform/descriptor/unique_descriptor.h"

namespace kelvaro::platform {

// ".pak-NAME.tmp" for the file NAME; for a name too long to take the prefix
// and the suffix, its first part and a hash of the whole in their place.
std::string TemporaryNameFor(std::string_view target);

// ".pak-PID-N.tmp": this process's Nth short-lived file, for a file that
// is written whole in one go (an extracted file put over another).
std::string TemporaryName(pid_t pid, unsigned number);

enum class ClaimOutcome { kClaimed, kBusy, kFailed };

class ClaimedTemporary {
 public:
  ClaimedTemporary() = default;
  // Removes the file unless it has been renamed.
  ~ClaimedTemporary();
  ClaimedTemporary(const ClaimedTemporary&) = delete;
  ClaimedTemporary& operator=(const ClaimedTemporary&) = delete;

  // Makes the new file of `target` in the directory open as `directory_fd`
  // (which must stay open while this is held), empty, with `mode` before
  // the umask. A leftover of a killed pak there is removed first and its
  // name added to `removed`. kBusy: another pak holds the name.
  ClaimOutcome Claim(int directory_fd, std::string_view target, mode_t mode,
                     std::vector<std::string>& removed, std::string* error);

  // Removes a killed pak's leftover of `target`'s new file, found by one
  // look-up, and adds its name to `removed`; creates nothing. kBusy:
  // another pak holds the name; kClaimed: the name is free (nothing held).
  ClaimOutcome ClearLeftover(int directory_fd, std::string_view target,
                             std::vector<std::string>& removed,
                             std::string* error);

  bool held() const { return fd_.valid(); }
  int fd() const { return fd_.get(); }
  int directory() const { return directory_; }
  const std::string& name() const { return name_; }

  // Removes the file now, and lets the name go.
  void Discard();
  // The file has been renamed to its place: nothing is left to remove, and
  // the name goes (the lock with it).
  void Renamed();

 private:
  enum class Leftover { kRemoved, kGone, kBusy, kFailed };
  Leftover RemoveLeftover(std::vector<std::string>& removed,
                          std::string* error);
  bool LeadsTo(int fd) const;

  int directory_ = -1;
  std::string name_;
  UniqueDescriptor fd_;
  std::unique_ptr<SignalCleanup> cleanup_;
};

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_ARCHIVE_FILES_CLAIMED_TEMPORARY_POSIX_H_
