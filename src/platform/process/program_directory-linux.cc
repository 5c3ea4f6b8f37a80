/*
 * Cuts the target of the /proc/self/exe link at its last slash.
 */
#include <unistd.h>

#include <climits>

#include "platform/process/program_directory.h"

namespace kelvaro::platform {

std::string DirectoryOfThisProgram() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  // readlink adds no terminating null, so the string is built from the returned length.
  const std::string program(path, static_cast<std::size_t>(length));
  const std::size_t slash = program.rfind('/');
  return slash == std::string::npos ? "." : program.substr(0, slash);
}

}  // namespace kelvaro::platform
