// pak's reason for refusing an archive, passed to the conversion run that
// started it, which names it in its report.
#ifndef KELVARO_PLATFORM_ARCHIVE_FILES_RUN_REASON_H_
#define KELVARO_PLATFORM_ARCHIVE_FILES_RUN_REASON_H_

#include <string_view>

namespace kelvaro::platform {

// Writes the reason as one line on the descriptor that the environment
// entry KELVARO_REASON_FD names; nothing when there is none (pak run on
// its own).
void PassReasonToRun(std::string_view reason);

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_ARCHIVE_FILES_RUN_REASON_H_
