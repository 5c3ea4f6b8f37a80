// An environment of a fixed list of entries.
#ifndef KELVARO_TESTS_SUPPORT_FIXED_ENVIRONMENT_H_
#define KELVARO_TESTS_SUPPORT_FIXED_ENVIRONMENT_H_

#include <string>
#include <utility>
#include <vector>

#include "platform/environment/environment.h"

namespace kelvaro::testing {

// Keeps the list given at construction and hands it out by reference from Entries, in the given
// order and with duplicates left in, so the reference must not outlive the object.
class FixedEnvironment : public platform::Environment {
 public:
  explicit FixedEnvironment(std::vector<std::string> entries)
      : entries_(std::move(entries)) {}
  const std::vector<std::string>& Entries() const override { return entries_; }

 private:
  std::vector<std::string> entries_;
};

}  // namespace kelvaro::testing

#endif  // KELVARO_TESTS_SUPPORT_FIXED_ENVIRONMENT_H_
