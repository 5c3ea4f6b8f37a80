#include "platform/host_cache/parallel_host_files.h"

#include <algorithm>

namespace kelvaro::platform {
namespace {

// Below this many names a directory's entries are described on the
// calling thread: waking other threads costs more than the two system
// calls per name that they would take over.
constexpr std::size_t kNamesWorthSharing = 96;
// The names one thread takes at a time: few enough that the threads finish
// together, enough that taking them costs nothing beside the calls.
constexpr std::size_t kNamesPerShare = 32;

}  // namespace

ParallelHostFiles::ParallelHostFiles(HostFiles& below, std::size_t threads)
    : ForwardingHostFiles(below), describing_(threads) {}

// Each share is described by the host below, on whichever thread takes it;
// the handle is only read, and a host may be called from several threads.
void ParallelHostFiles::DescribeNames(
    const HostDirectory& directory, const std::vector<std::string>& names,
    const std::string& attribute,
    std::vector<HostNameDescription>* descriptions) {
  if (names.size() < kNamesWorthSharing || describing_.threads() == 0) {
    below().DescribeNames(directory, names, attribute, descriptions);
    return;
  }
  descriptions->assign(names.size(), HostNameDescription{});
  const std::size_t shares =
      (names.size() + kNamesPerShare - 1) / kNamesPerShare;
  describing_.ForEach(shares, [&](std::size_t share) {
    const std::size_t begin = share * kNamesPerShare;
    const std::size_t end = std::min(names.size(), begin + kNamesPerShare);
    const std::vector<std::string> part(names.begin() + begin,
                                        names.begin() + end);
    std::vector<HostNameDescription> described;
    below().DescribeNames(directory, part, attribute, &described);
    std::move(described.begin(), described.end(),
              descriptions->begin() + begin);
  });
}

}  // namespace kelvaro::platform
