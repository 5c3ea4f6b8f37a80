/*
 * Copies the process's environ block into owned strings, and makes relative host paths absolute by
 * putting the current directory in front.
 */
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/environment/environment.h"
#include "platform/environment/environment_overrides.h"

extern char** environ;

namespace kelvaro::platform {

ProcessEnvironment::ProcessEnvironment() {
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries_.emplace_back(*entry);
  }
}

std::string AbsoluteHostPath(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  char directory[PATH_MAX];
  if (getcwd(directory, sizeof directory) == nullptr) return path;
  std::string absolute = directory;
  // Only the root directory ends in a slash already: "/" and "a" give "/a".
  if (absolute.back() != '/') absolute += '/';
  absolute += path;
  return absolute;
}

}  // namespace kelvaro::platform
