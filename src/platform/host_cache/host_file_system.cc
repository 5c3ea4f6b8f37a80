#include "platform/host_cache/host_file_system.h"

#include <utility>

#include "platform/files/dos_view.h"
#include "platform/files/host_files.h"
#include "platform/host_cache/caching_host_files.h"
#include "platform/host_cache/listing_cache.h"
#include "platform/host_cache/parallel_host_files.h"
#include "platform/host_cache/worker_pool.h"

namespace kelvaro::platform {
namespace {

// Threads besides the caller that describe one large directory.
constexpr std::size_t kMostDescribingThreads = 7;
// Threads that read directories ahead of a walk over the drives. One
// nearly keeps ahead of a walk through small directories; the second wakes
// when the first falls behind. More measured no faster: they would only
// wake and sleep in turn, compete with the walk for the cores and each
// keep memory of its own.
constexpr std::size_t kThreadsReadingAhead = 2;

// The hosts and the view, built from the bottom up and taken down from
// the top: the view lets its handles go before the readers stop, and they
// stop before the host they read goes.
class HostFileSystem : public ListingCache {
 public:
  explicit HostFileSystem(DriveMap drives)
      : ListingCache(view_),
        parallel_(MachineHostFiles(), SpareCores(kMostDescribingThreads)),
        caching_(parallel_, SpareCores(kThreadsReadingAhead)),
        view_(caching_, std::move(drives)) {}

 private:
  ParallelHostFiles parallel_;
  CachingHostFiles caching_;
  DosViewFileSystem view_;
};

}  // namespace

std::unique_ptr<FileSystem> CreateHostFileSystem(DriveMap drives) {
  return std::make_unique<HostFileSystem>(std::move(drives));
}

}  // namespace kelvaro::platform
