#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/archive_files/run_reason.h"
#include "platform/archive_files/write_all-posix.h"

namespace kelvaro::platform {

// The name is the run's (kReasonDescriptorVariable in
// platform/process/command_runner.h), which pak's layer cannot include.
void PassReasonToRun(std::string_view reason) {
  const char* value = std::getenv("KELVARO_REASON_FD");
  if (value == nullptr || *value == '\0') return;
  char* end = nullptr;
  const long fd = std::strtol(value, &end, 10);
  if (*end != '\0' || fd < 0 || fd > 65535) return;
  std::string line(reason);
  line += '\n';
  // Each reason goes after the ones before it, so the last is the last.
  if (lseek(static_cast<int>(fd), 0, SEEK_END) < 0) return;
  WriteAll(static_cast<int>(fd),
           {reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
}

}  // namespace kelvaro::platform
