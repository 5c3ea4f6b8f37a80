/*
 * Splits a PATH value into its absolute directories, and joins a start directory's root and names
 * into one path.
 */
#include "platform/process/program_exec.h"

#include <algorithm>

namespace kelvaro::platform {

std::vector<std::string> SplitSearchPath(std::string_view path_value) {
  std::vector<std::string> directories;
  std::size_t start = 0;
  // For "/bin:" start reaches 5, the size, and one more pass reads an empty entry; start 6 then
  // ends the loop.
  while (start <= path_value.size()) {
    std::size_t end = path_value.find(':', start);
    if (end == std::string_view::npos) end = path_value.size();
    const std::string_view entry = path_value.substr(start, end - start);
    if (!entry.empty() && entry.front() == '/' &&
        std::find(directories.begin(), directories.end(), entry) ==
            directories.end()) {
      directories.emplace_back(entry);
    }
    start = end + 1;
  }
  return directories;
}

std::string StartDirectory::HostPath() const {
  std::string path = root;
  for (const std::string& name : names) {
    // A root of "/" already ends in a slash.
    if (!path.ends_with('/')) path += '/';
    path += name;
  }
  return path;
}

}  // namespace kelvaro::platform
