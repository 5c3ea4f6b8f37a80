// The standard streams of pak made safe to write to, whatever it was
// started with.
#ifndef KELVARO_PLATFORM_ARCHIVE_FILES_STANDARD_STREAMS_POSIX_H_
#define KELVARO_PLATFORM_ARCHIVE_FILES_STANDARD_STREAMS_POSIX_H_

namespace kelvaro::platform {

// A closed standard descriptor gets /dev/null, so that no archive or new
// file opened later takes its number and receives the messages meant for
// the terminal; and a write to a pipe nobody reads any more fails instead
// of ending the process, so that an archive converted is never reported
// as failed because its line of sizes could not be shown.
void PrepareStandardStreams();

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_ARCHIVE_FILES_STANDARD_STREAMS_POSIX_H_
