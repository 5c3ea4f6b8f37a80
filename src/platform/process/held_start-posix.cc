#include <unistd.h>

#include <cerrno>
#include <charconv>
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

bool WaitForRelease(const std::vector<std::string>& entries) {
  const std::optional<std::string> value =
      LookupEntry(entries, kHoldDescriptorVariable);
  if (!value) return true;
  int descriptor = -1;
  const char* const end = value->data() + value->size();
  const auto [stop, error] = std::from_chars(value->data(), end, descriptor);
  // A hold named wrongly can never release the line.
  if (error != std::errc() || stop != end || descriptor < 0) return false;
  char byte = 0;
  ssize_t got;
  do {
    got = ::read(descriptor, &byte, 1);
  } while (got < 0 && errno == EINTR);
  ::close(descriptor);
  return got == 1;
}

}  // namespace kelvaro::platform
