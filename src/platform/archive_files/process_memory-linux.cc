#include <malloc.h>

#include "platform/archive_files/process_memory.h"

namespace kelvaro::platform {

void ReturnLargeFreedBlocks() {
#ifdef __GLIBC__
  // A fixed threshold also stops the library from raising it after every
  // large block freed, which is what keeps those blocks in the process.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

}  // namespace kelvaro::platform
