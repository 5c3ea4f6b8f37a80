// The program's environment entries, each of the form name=value.
#ifndef KELVARO_PLATFORM_ENVIRONMENT_ENVIRONMENT_H_
#define KELVARO_PLATFORM_ENVIRONMENT_ENVIRONMENT_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::platform {

class Environment {
 public:
  virtual ~Environment() = default;
  // The entries in their stored order.
  virtual const std::vector<std::string>& Entries() const = 0;
};

// The environment this process was started with.
class ProcessEnvironment : public Environment {
 public:
  ProcessEnvironment();
  const std::vector<std::string>& Entries() const override { return entries_; }

 private:
  std::vector<std::string> entries_;
};

// The value of the first entry that begins with exactly `name` followed by
// "="; the comparison is byte for byte, so "pak" never finds "PAK". Nothing
// when no entry begins so.
std::optional<std::string> LookupEntry(const std::vector<std::string>& entries,
                                       std::string_view name);

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_ENVIRONMENT_ENVIRONMENT_H_
