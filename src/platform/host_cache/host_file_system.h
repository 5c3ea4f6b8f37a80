// The DOS view of the given drives over the machine's own file systems,
// with what makes a walk over a tree fast: the machine's host below the
// view shares a large directory's names out over the spare cores and
// reads directories ahead of the walk, and the last listing answers the
// questions about its entries above the view.
#ifndef KELVARO_PLATFORM_HOST_CACHE_HOST_FILE_SYSTEM_H_
#define KELVARO_PLATFORM_HOST_CACHE_HOST_FILE_SYSTEM_H_

#include <memory>

#include "platform/files/drive_map.h"
#include "platform/files/file_system.h"

namespace kelvaro::platform {

std::unique_ptr<FileSystem> CreateHostFileSystem(DriveMap drives);

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_HOST_CACHE_HOST_FILE_SYSTEM_H_
