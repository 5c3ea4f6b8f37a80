// The new files that a pak killed outright (SIGKILL, SIGQUIT, a crash)
// left beside an archive: ".pak-PID-N.tmp", as large as the archive it was
// writing, with nobody to remove it.
#ifndef KELVARO_PLATFORM_ARCHIVE_FILES_STALE_TEMPORARIES_POSIX_H_
#define KELVARO_PLATFORM_ARCHIVE_FILES_STALE_TEMPORARIES_POSIX_H_

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::platform {

// ".pak-PID-N.tmp" for this process's Nth new file.
std::string TemporaryName(pid_t pid, unsigned number);

// The PID of a name made by TemporaryName, exactly (decimal numbers
// without a sign or leading zeros); nothing for any other name.
std::optional<pid_t> TemporaryOwner(std::string_view name);

// Removes from the directory open as `directory_fd` (readable) every
// temporary of a process that no longer runs, when it is a regular file
// of this user, never through a link; gives the names removed.
std::vector<std::string> RemoveStaleTemporaries(int directory_fd);

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_ARCHIVE_FILES_STALE_TEMPORARIES_POSIX_H_
