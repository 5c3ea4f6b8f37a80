// DOS paths as text: a drive letter and colon (optional), "\" or "/" as
// separators, "." and "..". Pure parsing and normalising; nothing here looks
// at a disk.
#ifndef KELVARO_DOS_DOS_PATH_H_
#define KELVARO_DOS_DOS_PATH_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::platform {

struct DosPathParts {
  char drive = 'C';        // 'A'..'Z'
  bool from_root = false;  // began with a separator after the drive
  // The components as written, "." and ".." included, empty ones dropped.
  std::vector<std::string> components;
};

// Whether the character separates the components of a DOS path ("\\" or
// "/").
bool IsSeparator(char c);

// The text of a name or pattern up to its first zero byte.
std::string_view UpToZeroByte(std::string_view text);

// Splits a DOS path. A path without a drive letter is on default_drive.
// Nothing for a malformed path: a colon anywhere but after a leading letter.
std::optional<DosPathParts> ParseDosPath(std::string_view path,
                                         char default_drive);

// The directory components below the drive's root that the path names:
// a relative path starts at `current`, "." stays where it is and ".." goes
// up one level but never above the root ("C:\..\.." is "C:\").
std::vector<std::string> NormalisedComponents(
    const std::vector<std::string>& current, const DosPathParts& parts);

// A search pattern split into the directory it names (everything up to and
// including its last separator, or its drive and colon) and the file-name
// pattern after it.
struct DosSearchPattern {
  std::string directory;
  std::string file_pattern;
};
DosSearchPattern SplitSearchPattern(std::string_view pattern);

// Whether the text holds a wildcard ("*" or "?").
bool HasWildcard(std::string_view text);

}  // namespace kelvaro::platform

#endif  // KELVARO_DOS_DOS_PATH_H_
