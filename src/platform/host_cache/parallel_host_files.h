// A host that describes the names of a large directory on several threads
// at once: a listing of 10,000 entries makes two system calls per entry,
// which the cores then share, in runs of neighbouring names.
#ifndef KELVARO_PLATFORM_HOST_CACHE_PARALLEL_HOST_FILES_H_
#define KELVARO_PLATFORM_HOST_CACHE_PARALLEL_HOST_FILES_H_

#include <cstddef>
#include <string>
#include <vector>

#include "platform/host_cache/forwarding_host_files.h"
#include "platform/host_cache/worker_pool.h"

namespace kelvaro::platform {

class ParallelHostFiles : public ForwardingHostFiles {
 public:
  // With no threads, every name is described on the calling thread.
  ParallelHostFiles(HostFiles& below, std::size_t threads);

  void DescribeNames(const HostDirectory& directory,
                     const std::vector<std::string>& names,
                     const std::string& attribute,
                     std::vector<HostNameDescription>* descriptions) override;

 private:
  WorkerPool describing_;
};

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_HOST_CACHE_PARALLEL_HOST_FILES_H_
