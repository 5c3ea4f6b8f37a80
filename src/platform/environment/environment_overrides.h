// The environment with some entries given another value: what the command
// line says in place of PAK or KELVARO_DRIVE_C. Every part of the run, and
// the programs it starts, then sees the same value.
#ifndef KELVARO_PLATFORM_ENVIRONMENT_ENVIRONMENT_OVERRIDES_H_
#define KELVARO_PLATFORM_ENVIRONMENT_ENVIRONMENT_OVERRIDES_H_

#include <string>
#include <utility>
#include <vector>

#include "platform/environment/environment.h"

namespace kelvaro::platform {

class EnvironmentWithOverrides : public Environment {
 public:
  // Each (name, value) takes the place of every entry of that name in
  // `base`; the new entries come first, in the order given.
  EnvironmentWithOverrides(
      const Environment& base,
      const std::vector<std::pair<std::string, std::string>>& overrides);

  const std::vector<std::string>& Entries() const override { return entries_; }

 private:
  std::vector<std::string> entries_;
};

// A host path as the program's working directory reads it, made absolute,
// so that it names the same place for the programs the run starts in other
// directories. An absolute path is left as it is.
std::string AbsoluteHostPath(const std::string& path);

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_ENVIRONMENT_ENVIRONMENT_OVERRIDES_H_
