// Writing a whole buffer to a descriptor, however the kernel splits it.
#ifndef KELVARO_PLATFORM_ARCHIVE_FILES_WRITE_ALL_POSIX_H_
#define KELVARO_PLATFORM_ARCHIVE_FILES_WRITE_ALL_POSIX_H_

#include <cstdint>
#include <span>

namespace kelvaro::platform {

// Writes every byte, going on after a signal; false with errno set when a
// write fails.
bool WriteAll(int fd, std::span<const std::uint8_t> bytes);

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_ARCHIVE_FILES_WRITE_ALL_POSIX_H_
