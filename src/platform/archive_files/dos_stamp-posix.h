// A host time as the DOS words of a directory entry, in local time.
#ifndef KELVARO_PLATFORM_ARCHIVE_FILES_DOS_STAMP_POSIX_H_
#define KELVARO_PLATFORM_ARCHIVE_FILES_DOS_STAMP_POSIX_H_

#include <ctime>

#include "platform/archive_files/archive_files.h"

namespace kelvaro::platform {

// The moment in local time, held to what the words can say: 1980 to 2107,
// seconds rounded down to even ones.
DosStamp DosStampOf(std::time_t moment);

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_ARCHIVE_FILES_DOS_STAMP_POSIX_H_
