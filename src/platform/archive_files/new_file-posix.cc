/*
 * Moves bytes between callers and the claimed file's descriptor, turning each failure into false
 * and a message. The size grows only after a whole write succeeds, so a failed append is never
 * counted.
 */
#include "platform/archive_files/new_file-posix.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/archive_files/write_all-posix.h"

namespace kelvaro::platform {
namespace {

bool Fails(std::string* error, std::string text) {
  *error = std::move(text);
  return false;
}

std::string Because(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

}  // namespace

bool NewFile::Append(std::span<const std::uint8_t> bytes, std::string* error) {
  if (!WriteAll(fd(), bytes)) {
    // errno is copied as an argument before the text is built, since allocating could change it.
    return Fails(error, Because("cannot write the new archive", errno));
  }
  size_ += bytes.size();
  return true;
}

bool NewFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out,
                     std::string* error) const {
  switch (ReadAllAt(fd(), offset, out)) {
    case ReadAllResult::kRead:
      return true;
    case ReadAllResult::kFailed:
      return Fails(error, Because("cannot read the new archive", errno));
    // Ending early is no system error, so errno has nothing to add here.
    case ReadAllResult::kShort:
      break;
  }
  return Fails(error, "cannot read the new archive: it became shorter");
}

bool NewFile::Flush(std::string* error) {
  // Commit calls this before the rename, so the final name is not given to contents that failed to
  // sync.
  if (::fsync(fd()) != 0) {
    return Fails(error, Because("cannot write the new archive out", errno));
  }
  return true;
}

}  // namespace kelvaro::platform
