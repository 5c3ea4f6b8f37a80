// Drive letters mapped onto host directories. KELVARO_DRIVE_C names the host
// directory that is the root of C:, and so on for A to Z. A letter without a
// variable, with an empty one, or with one that names no directory is a
// drive that does not exist. Each drive has its own current directory, held
// by the program for the run and starting at the root. A program run through
// the interpreter inherits the current directories, as under DOS: they travel
// to it in the entries KELVARO_CURRENT_C=\UTIL\OLD and so on.
#ifndef KELVARO_PLATFORM_FILES_DRIVE_MAP_H_
#define KELVARO_PLATFORM_FILES_DRIVE_MAP_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::platform {

class DriveMap {
 public:
  // Reads KELVARO_DRIVE_A .. KELVARO_DRIVE_Z from the environment entries.
  static DriveMap FromEnvironment(const std::vector<std::string>& entries);

  // letter: 'A'..'Z' (a lower-case letter counts as its capital).
  bool Exists(char letter) const;
  // The host directory of the drive's root; empty for a drive that does not
  // exist.
  const std::string& HostRoot(char letter) const;
  void SetHostRoot(char letter, std::string host_root);

  char DefaultDrive() const { return 'C'; }

  // The drive's current directory as DOS names below its root (empty for
  // the root itself).
  const std::vector<std::string>& CurrentDirectory(char letter) const;
  // Copied into what the drive holds, whose buffers serve again.
  void SetCurrentDirectory(char letter,
                           const std::vector<std::string>& components);

  // The letters of the drives that exist, in order.
  std::vector<char> MappedLetters() const;

  // The environment entries that hand the current directories on: one
  // KELVARO_CURRENT_<letter>=\NAME\NAME for each drive that exists and is
  // not at its root.
  std::vector<std::string> CurrentDirectoryEntries() const;
  // Takes the current directories such entries give, for the drives that
  // exist. A value that is not a path of valid DOS names from the root is
  // passed over, and that drive stays at its root.
  void TakeCurrentDirectories(const std::vector<std::string>& entries);
  // Whether an environment entry is one of those, which a program passes
  // on only as its own drives stand.
  static bool IsCurrentDirectoryEntry(std::string_view entry);

 private:
  std::array<std::string, 26> roots_;
  std::array<std::vector<std::string>, 26> current_;
};

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_FILES_DRIVE_MAP_H_
