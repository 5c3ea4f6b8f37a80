#include <malloc.h>

#include "platform/archive_files/process_memory.h"

namespace kelvaro::platform {

void ReturnLargeFreedBlocks() {
#ifdef __GLIBC__
  // A fixed threshold also stops the library from raising it after every
  // large block freed, which is what keeps those blocks in the process.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  // Smaller blocks come from the heap, and every member makes and frees a
  // few of them. Given back as soon as 128 KiB lie free at its top, the
  // heap shrank and grew again for every member, and each time the pages
  // came back as faults: three quarters of the faults of converting many
  // small members. A few MiB kept at the top bound what that holds.
  mallopt(M_TRIM_THRESHOLD, 4 * 1024 * 1024);
#endif
}

}  // namespace kelvaro::platform
