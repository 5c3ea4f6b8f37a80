// A new archive on Linux: written under a hidden name beside where it is to
// be, and given its name only once it is complete, never over another file.
#ifndef KELVARO_PLATFORM_ARCHIVE_FILES_NEW_ARCHIVE_LINUX_H_
#define KELVARO_PLATFORM_ARCHIVE_FILES_NEW_ARCHIVE_LINUX_H_

#include <memory>
#include <string>

#include "platform/archive_files/archive_files.h"

namespace kelvaro::platform {

std::unique_ptr<Replacement> CreateNewArchive(const std::string& path,
                                              std::string* error);

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_ARCHIVE_FILES_NEW_ARCHIVE_LINUX_H_
