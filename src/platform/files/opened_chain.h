// The directories of the path opened last, from a drive's root down, so
// that the next path that shares its start is walked only from where the
// two part: the scan of a deep tree otherwise walks from the root twice per
// directory. The handles are the host's (close-on-exec descriptors on the
// machine); whoever owns the chain drops it whenever an outside program may
// have moved anything.
#ifndef KELVARO_PLATFORM_FILES_OPENED_CHAIN_H_
#define KELVARO_PLATFORM_FILES_OPENED_CHAIN_H_

#include <string>
#include <vector>

#include "platform/files/host_files.h"
#include "platform/files/host_names.h"

namespace kelvaro::platform {

class OpenedChain {
 public:
  struct Step {
    std::string component;  // the DOS name it was opened by; "" for the root
    HostDirectory directory;
    std::string host_path;
  };

  // The directory that `components` name below the root of `drive` (at
  // host_root), as the last step of the chain: valid until the chain next
  // changes. A component given by its alias is found through `naming`. A
  // component that is no directory gives ENOTDIR, a root that is no
  // directory ENOENT.
  int WalkTo(HostFiles& host, LastNamedDirectory& naming, char drive,
             const std::string& host_root,
             const std::vector<std::string>& components, const Step** step);

  // Closes every directory of the chain.
  void Drop();

 private:
  // Opens the root of the drive as the only step.
  int StartAtRoot(HostFiles& host, char drive, const std::string& host_root);
  // How many components the path shares with the chain, from the root.
  std::size_t SharedSteps(const std::vector<std::string>& components) const;

  char drive_ = 0;
  std::vector<Step> steps_;
};

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_FILES_OPENED_CHAIN_H_
