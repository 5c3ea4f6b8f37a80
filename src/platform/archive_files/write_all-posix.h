// Writing and reading a whole buffer through a descriptor, however the
// kernel splits it.
#ifndef KELVARO_PLATFORM_ARCHIVE_FILES_WRITE_ALL_POSIX_H_
#define KELVARO_PLATFORM_ARCHIVE_FILES_WRITE_ALL_POSIX_H_

#include <cstdint>
#include <span>

namespace kelvaro::platform {

// Writes every byte, going on after a signal; false with errno set when a
// write fails.
bool WriteAll(int fd, std::span<const std::uint8_t> bytes);

enum class ReadAllResult { kRead, kFailed, kShort };

// Fills `out` from `offset` with pread, going on after a signal; kFailed
// with errno set when a read fails, kShort when the file ends first.
ReadAllResult ReadAllAt(int fd, std::uint64_t offset,
                        std::span<std::uint8_t> out);

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_ARCHIVE_FILES_WRITE_ALL_POSIX_H_
