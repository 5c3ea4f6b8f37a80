// A file handed to the DOS program under a short name of the DOS machine's
// choosing, in a scratch directory beside it, and put back under its host
// name after the program ended.
#ifndef KELVARO_PLATFORM_DOS_MACHINE_HAND_OVER_POSIX_H_
#define KELVARO_PLATFORM_DOS_MACHINE_HAND_OVER_POSIX_H_

#include <sys/types.h>

#include <optional>
#include <string>

namespace kelvaro::platform::dos_machine {

class HandOver {
 public:
  // Puts the regular file original into scratch_directory (on the same file
  // system: it is made beside the file) as name: a hard link, so that a
  // change in place is a change of the original; where the file system
  // refuses a hard link, a copy. A symbolic link at original is never
  // followed. Nothing, with the reason in *error, when neither can be made.
  // Both paths may run through held directories (/proc/self/fd/N); shown
  // names the file in messages.
  static std::optional<HandOver> Make(const std::string& original,
                                      const std::string& scratch_directory,
                                      const std::string& name,
                                      std::string shown, std::string* error);

  const std::string& original() const { return original_; }
  const std::string& handed_path() const { return handed_path_; }
  bool copied() const { return copied_; }
  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }

  struct Result {
    std::string failure;  // empty when the original is as it should be
    std::string note;     // something worth telling that is no failure
  };

  // After the program ended; program_succeeded when it ended by itself with
  // errorlevel 0.
  // - A link that is still the original's inode: the program changed the
  //   file in place, or not at all; the link is removed.
  // - A new file under the handed name (the program wrote a new file and
  //   put it there): when the program succeeded it replaces the original
  //   under its host name, atomically; otherwise the original stays.
  // - A copy replaces the original the same way, when the program succeeded
  //   and the copy differs from the original.
  // - Nothing under the handed name: the original stays as it was; a
  //   failure when the program succeeded, since it did not leave the file
  //   it was given.
  // Whatever is left under the handed name goes with the scratch directory.
  Result PutBack(bool program_succeeded);

 private:
  HandOver(std::string original, std::string handed_path, std::string shown,
           bool copied, dev_t device, ino_t inode)
      : original_(std::move(original)),
        handed_path_(std::move(handed_path)),
        shown_(std::move(shown)),
        copied_(copied),
        device_(device),
        inode_(inode) {}

  Result PutInPlace();

  std::string original_;
  std::string handed_path_;
  std::string shown_;
  bool copied_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace kelvaro::platform::dos_machine

#endif  // KELVARO_PLATFORM_DOS_MACHINE_HAND_OVER_POSIX_H_
