/*
 * Splits DOS path text into drive, root flag and components, then resolves these against a current
 * directory. ParseDosPath leaves "." and ".." in place, and NormalisedComponents resolves them
 * afterwards. SplitSearchPattern works separately and does not validate the drive.
 */
#include "dos/dos_path.h"

#include <algorithm>

#include "dos/ascii.h"

namespace kelvaro::platform {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string_view UpToZeroByte(std::string_view text) {
  const std::size_t zero = text.find('\0');
  return zero == std::string_view::npos ? text : text.substr(0, zero);
}

std::optional<DosPathParts> ParseDosPath(std::string_view path,
                                         char default_drive) {
  DosPathParts parts;
  parts.drive = ToAsciiUpper(default_drive);
  if (path.size() >= 2 && path[1] == ':') {
    if (!IsAsciiLetter(path[0])) return std::nullopt;
    parts.drive = ToAsciiUpper(path[0]);
    path.remove_prefix(2);
  }
  // The drive's own colon is already removed, so "C:A:B" fails on the second one.
  if (path.find(':') != std::string_view::npos) return std::nullopt;
  parts.from_root = !path.empty() && IsSeparator(path.front());
  std::size_t begin = 0;
  // Runs one step past the end to store a last component that no separator follows; testing the
  // size first keeps path[i] in range.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      if (i > begin)
        parts.components.emplace_back(path.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  return parts;
}

std::vector<std::string> NormalisedComponents(
    const std::vector<std::string>& current, const DosPathParts& parts) {
  std::vector<std::string> result;
  result.reserve((parts.from_root ? 0 : current.size()) +
                 parts.components.size());
  // parts.drive is not consulted here, so the caller must pass the current directory of that
  // drive.
  if (!parts.from_root) result = current;
  for (const std::string& component : parts.components) {
    if (component == ".") continue;
    if (component == "..") {
      if (!result.empty()) result.pop_back();
      continue;
    }
    result.push_back(component);
  }
  return result;
}

DosSearchPattern SplitSearchPattern(std::string_view pattern) {
  // cut is where the file pattern starts: for "C:\A\*.X" it moves from 2 to 3 to 5, giving "C:\A\"
  // and "*.X".
  std::size_t cut = 0;
  if (pattern.size() >= 2 && pattern[1] == ':') cut = 2;
  for (std::size_t i = cut; i < pattern.size(); ++i) {
    if (IsSeparator(pattern[i])) cut = i + 1;
  }
  return {std::string(pattern.substr(0, cut)),
          std::string(pattern.substr(cut))};
}

bool HasWildcard(std::string_view text) {
  // A loop: find_first_of searches the set once per character.
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return c == '*' || c == '?'; });
}

}  // namespace kelvaro::platform
