// How this process's allocator treats freed memory.
#ifndef KELVARO_PLATFORM_ARCHIVE_FILES_PROCESS_MEMORY_H_
#define KELVARO_PLATFORM_ARCHIVE_FILES_PROCESS_MEMORY_H_

namespace kelvaro::platform {

// Has large blocks go back to the system when they are freed. Left to
// itself, the C library of Linux keeps what each thread freed for that
// thread's next use, so that the process's resident size is the sum of
// every thread's largest member instead of what the members in flight use.
// Keeps a few MiB of small blocks for reuse rather than giving them back
// after every member.
void ReturnLargeFreedBlocks();

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_ARCHIVE_FILES_PROCESS_MEMORY_H_
