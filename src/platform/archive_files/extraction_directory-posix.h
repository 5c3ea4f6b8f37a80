// Directories that extraction writes into, on a POSIX host.
#ifndef KELVARO_PLATFORM_ARCHIVE_FILES_EXTRACTION_DIRECTORY_POSIX_H_
#define KELVARO_PLATFORM_ARCHIVE_FILES_EXTRACTION_DIRECTORY_POSIX_H_

#include <memory>
#include <string>

#include "platform/archive_files/archive_files.h"

namespace kelvaro::platform {

// The existing directory at `path` (a link to one is fine: the user named
// it); below it nothing is reached through a link.
std::unique_ptr<ExtractionDirectory> OpenExtractionDirectory(
    const std::string& path, std::string* error);

// The same, made first with the directories above it that are missing.
std::unique_ptr<ExtractionDirectory> MakeExtractionDirectory(
    const std::string& path, std::string* error);

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_ARCHIVE_FILES_EXTRACTION_DIRECTORY_POSIX_H_
