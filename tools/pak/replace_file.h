// Reading a regular file whole, and replacing its contents so that a crash
// or a failure never leaves it half written: the new bytes go to a fresh
// file in the same directory, which takes the old name only when complete.
#ifndef KELVARO_TOOLS_PAK_REPLACE_FILE_H_
#define KELVARO_TOOLS_PAK_REPLACE_FILE_H_

#include <sys/stat.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pak {

struct FileContents {
  std::string error;  // empty on success; otherwise one line telling why
  std::vector<std::uint8_t> bytes;
  struct stat status = {};
};

// Reads the regular file at path; a directory, a symbolic link or any other
// kind of entry is refused.
FileContents ReadRegularFile(const std::string& path);

// Replaces the file at path, which was read as `original`, by new_bytes.
// Refuses when the entry at path is no longer the file that was read. The
// new file takes over the old one's permission bits and owner. Returns an
// empty string on success, otherwise one line telling why.
std::string ReplaceFileContents(const std::string& path,
                                const struct stat& original,
                                std::span<const std::uint8_t> new_bytes);

}  // namespace pak

#endif  // KELVARO_TOOLS_PAK_REPLACE_FILE_H_
