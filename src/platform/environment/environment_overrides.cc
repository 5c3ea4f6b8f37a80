/*
 * Builds the merged list once, overrides ahead of the surviving base entries, so a first-match
 * search such as LookupEntry finds the override.
 */
#include "platform/environment/environment_overrides.h"

#include <algorithm>

namespace kelvaro::platform {

EnvironmentWithOverrides::EnvironmentWithOverrides(
    const Environment& base,
    const std::vector<std::pair<std::string, std::string>>& overrides) {
  for (const auto& [name, value] : overrides) {
    entries_.push_back(name + "=" + value);
  }
  for (const std::string& entry : base.Entries()) {
    const bool replaced = std::any_of(
        overrides.begin(), overrides.end(), [&entry](const auto& override) {
          const std::string& name = override.first;
          // Requiring the "=" keeps an override of PAK from also dropping an entry such as PAKS=x.
          return entry.size() > name.size() && entry.starts_with(name) &&
                 entry[name.size()] == '=';
        });
    if (!replaced) entries_.push_back(entry);
  }
}

}  // namespace kelvaro::platform
