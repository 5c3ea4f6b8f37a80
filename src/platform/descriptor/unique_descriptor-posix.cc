/*
 * Closes through Release, which leaves -1 behind, so a second Close returns 0.
 */
#include <unistd.h>

#include "platform/descriptor/unique_descriptor.h"

namespace kelvaro::platform {

int UniqueDescriptor::Close() {
  if (descriptor_ < 0) return 0;
  return ::close(Release());
}

}  // namespace kelvaro::platform
