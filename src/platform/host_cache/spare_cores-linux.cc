#include <sched.h>

#include <algorithm>
#include <thread>

#include "platform/host_cache/worker_pool.h"

namespace kelvaro::platform {
namespace {

// The cores this process may run on (its affinity, which a container or
// taskset narrows), else all the system has.
std::size_t UsableCores() {
  cpu_set_t usable;
  if (sched_getaffinity(0, sizeof usable, &usable) == 0) {
    return static_cast<std::size_t>(CPU_COUNT(&usable));
  }
  return std::thread::hardware_concurrency();
}

}  // namespace

std::size_t SpareCores(std::size_t most) {
  static const std::size_t cores = UsableCores();
  return std::min(most, cores > 1 ? cores - 1 : 0);
}

}  // namespace kelvaro::platform
