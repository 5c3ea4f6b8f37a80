// The directories of the path opened last, from a drive's root down, so
// that the next path that shares its start is walked only from where the
// two part: the scan of a deep tree otherwise walks from the root twice per
// directory. The handles are the host's (close-on-exec descriptors on the
// machine); whoever owns the chain drops it whenever an outside program may
// have moved anything.
#ifndef KELVARO_PLATFORM_FILES_OPENED_CHAIN_H_
#define KELVARO_PLATFORM_FILES_OPENED_CHAIN_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/files/host_files.h"
#include "platform/files/host_names.h"
#include "platform/files/listed_subdirectories.h"

namespace kelvaro::platform {

class OpenedChain {
 public:
  struct Step {
    std::string component;  // the DOS name it was opened by; "" for the root
    // Neither open nor given a path for a directory passed on the way to
    // one opened in one step: the chain is never walked on from those.
    HostDirectory directory;
    std::string host_path;
    // The status of its "." that a step in one go checked it by, which
    // tells a host that read it since whether it is readable
    // (HostFiles::CheckReadableAsOf).
    bool status_known = false;
    HostStatus status = {};
  };

  // The directory that `components` name below the root of `drive` (at
  // host_root), as the last step of the chain: valid until the chain next
  // changes. A component given by its alias is found through `naming`. A
  // component that is no directory gives ENOTDIR, a root that is no
  // directory ENOENT.
  int WalkTo(HostFiles& host, LastNamedDirectory& naming, char drive,
             const std::string& host_root,
             const std::vector<std::string>& components, const Step** step);

  // The same, in one step from the nearest open directory of the chain,
  // for a directory whose host names below the root and identity a listing
  // showed. Any error leaves the walk to WalkTo, which then meets it as its
  // own, name by name; ESTALE when the path now leads to another entry.
  int JumpTo(HostFiles& host, char drive, const std::string& host_root,
             const std::vector<std::string>& components,
             const ListedSubdirectories::Place& place, const Step** step);

  // Whether the chain ends at the directory `components` name on `drive`.
  bool EndsAt(char drive, const std::vector<std::string>& components) const;

  // The length of the host path of the chain's root: what follows it in a
  // step's host path, after a "/", are the host names below the root.
  std::size_t RootPathSize() const;

  // Closes every directory of the chain.
  void Drop();

 private:
  // Opens the root of the drive as the only step.
  int StartAtRoot(HostFiles& host, char drive, const std::string& host_root);
  // How many components the path shares with the chain, from the root.
  std::size_t SharedSteps(const std::vector<std::string>& components) const;
  // Keeps the steps the path shares with the chain, up to the last one
  // that is open; the root always is.
  void KeepSharedOpenSteps(const std::vector<std::string>& components);

  char drive_ = 0;
  std::vector<Step> steps_;
  // What a jump works out, kept so that their buffers are used again from
  // one directory to the next instead of leaving freed blocks of every
  // length behind: where each host name of the path starts, the part of the
  // path below the nearest open directory, and the host path of a
  // directory the chain let go.
  std::vector<std::size_t> starts_;
  std::string below_;
  std::string spare_path_;
};

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_FILES_OPENED_CHAIN_H_
