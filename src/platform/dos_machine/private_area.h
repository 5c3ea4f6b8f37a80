// The host file operations the DOS machine needs: a scratch directory that
// takes everything in it along when it goes, small whole-file reads and writes,
// and what DOSBox sees of a path.
#ifndef KELVARO_PLATFORM_DOS_MACHINE_PRIVATE_AREA_H_
#define KELVARO_PLATFORM_DOS_MACHINE_PRIVATE_AREA_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/descriptor/unique_descriptor.h"

namespace kelvaro::platform::dos_machine {

// A directory made for one run, removed with everything in it when the
// object goes, on every way out. Symbolic links in it are removed, never
// followed.
class ScratchDirectory {
 public:
  // Makes parent/<prefix>XXXXXX, readable by this user only. Nothing, with
  // the errno in *error, when it cannot be made.
  static std::optional<ScratchDirectory> Make(const std::string& parent,
                                              std::string_view prefix,
                                              int* error);
  ScratchDirectory(ScratchDirectory&& other) noexcept;
  ScratchDirectory& operator=(ScratchDirectory&& other) noexcept;
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory();

  const std::string& path() const { return path_; }
  // The names now in it.
  std::vector<std::string> Entries() const;

 private:
  explicit ScratchDirectory(std::string path) : path_(std::move(path)) {}
  void Remove();

  std::string path_;
};

// A directory held open, so that the path /proc/self/fd/N naming it goes on
// naming that very directory, in this process and in a child that keeps the
// descriptor, whatever is renamed or linked in on the way to it afterwards.
class HeldDirectory {
 public:
  // The directory the names lead to, one below the other, from root. The
  // root's own path is followed (a link above a drive's root is the user's
  // own); each name is entered through the one above it and never through
  // a symbolic link (ENOTDIR). Nothing, with the errno in *error, when it
  // cannot be opened.
  static std::optional<HeldDirectory> Open(
      const std::string& root, const std::vector<std::string>& names,
      int* error);

  int descriptor() const { return descriptor_.get(); }
  // "/proc/self/fd/N".
  const std::string& path() const { return path_; }
  std::uint64_t device() const { return device_; }
  std::uint64_t inode() const { return inode_; }

 private:
  HeldDirectory() = default;

  UniqueDescriptor descriptor_;
  std::string path_;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
};

// The names in a directory, "." and ".." left out.
std::vector<std::string> NamesIn(const std::string& directory);

// Creates a new file (never replacing one) holding contents; 0 or the errno.
int WriteNewFile(const std::string& path, std::string_view contents);

// The whole of a file of at most limit bytes; nothing when it cannot be read
// or is longer.
std::optional<std::string> ReadSmallFile(const std::string& path,
                                         std::size_t limit);

// Up to count bytes from the start of a file; empty when it cannot be read.
std::string ReadFileStart(const std::string& path, std::size_t count);

// Copies a DOS text file to the descriptor as host text (CR LF becomes LF);
// a file that does not exist copies nothing.
void CopyDosTextOut(const std::string& path, int descriptor);

// The last line of a text file that begins with prefix, or empty.
std::string LastLineBeginning(const std::string& path, std::string_view prefix);

// The components of a host path below root ("/d", "/d/A/b.arc" gives
// {"A", "b.arc"}); nothing when it does not lie below root.
std::optional<std::vector<std::string>> ComponentsBelow(
    const std::string& root, const std::string& host_path);

// How many of the names, one below the other from directory, DOSBox reaches
// as themselves: each must be shown as itself and be the only entry of its
// directory with its DOSBox key, and each but the last must be a directory
// (never a symbolic link), the last one as well when last_is_directory.
// The names may be host names or DOS names; an entry counts when its own
// host name is shown as itself.
std::size_t DepthShownAsItself(const std::string& directory,
                               const std::vector<std::string>& names,
                               bool last_is_directory);

// Whether an entry of the directory has the DOSBox key of name (so that
// DOSBox would open that entry by the name).
bool HasEntryWithKey(const std::string& directory, std::string_view name);

std::string ErrorText(int error);

}  // namespace kelvaro::platform::dos_machine

#endif  // KELVARO_PLATFORM_DOS_MACHINE_PRIVATE_AREA_H_
