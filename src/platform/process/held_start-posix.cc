/*
 * Holds the interpreter on an inherited descriptor until one byte arrives, then sends the line's
 * exit status back over it. WaitForRelease comes first, as it yields the descriptor that
 * ReportLineDone writes to and closes. A report value of -1 links the two when there is nothing to
 * tell.
 */
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/environment/environment.h"
#include "platform/process/held_start.h"

namespace kelvaro::platform {

bool IsHoldEntry(std::string_view entry) {
  return entry.size() > kHoldDescriptorVariable.size() &&
         entry.starts_with(kHoldDescriptorVariable) &&
         entry[kHoldDescriptorVariable.size()] == '=';
}

bool WaitForRelease(const std::vector<std::string>& entries, int* report) {
  *report = -1;
  const std::optional<std::string> value =
      LookupEntry(entries, kHoldDescriptorVariable);
  if (!value) return true;
  int descriptor = -1;
  const char* const end = value->data() + value->size();
  // The whole value must be a number: "7x" stops at the x and counts as not released.
  const auto [stop, error] = std::from_chars(value->data(), end, descriptor);
  // A hold named wrongly can never release the line.
  if (error != std::errc() || stop != end || descriptor < 0) return false;
  char byte = 0;
  ssize_t got;
  do {
    got = ::read(descriptor, &byte, 1);
  } while (got < 0 && errno == EINTR);
  if (got != 1 || ::fcntl(descriptor, F_SETFD, FD_CLOEXEC) != 0) {
    ::close(descriptor);
    // A released line still runs when only the close-on-exec mark failed; *report stays -1, so no
    // status is sent.
    return got == 1;
  }
  *report = descriptor;
  return true;
}

void ReportLineDone(int report, int exit_status) {
  if (report < 0) return;
  const std::uint32_t status = static_cast<std::uint32_t>(exit_status);
  unsigned char bytes[kLineReportSize];
  for (std::size_t i = 0; i < kLineReportSize; ++i) {
    // Lowest byte first, whatever the host's byte order: status 258 goes out as 2, 1, 0, 0.
    bytes[i] = static_cast<unsigned char>(status >> (8 * i));
  }
  // A run that is gone reads nothing; the end of this process tells it.
  ssize_t sent;
  do {
    sent = ::send(report, bytes, sizeof bytes, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  ::close(report);
}

}  // namespace kelvaro::platform
