#include "platform/environment/environment.h"

extern char** environ;

namespace kelvaro::platform {

ProcessEnvironment::ProcessEnvironment() {
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries_.emplace_back(*entry);
  }
}

}  // namespace kelvaro::platform
