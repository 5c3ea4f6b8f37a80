/*
 * Keeps the directories of the last path open as a chain of steps, so that the next path opens
 * only what differs. WalkTo opens one component at a time; JumpTo opens the rest at once and
 * checks the result by device and inode. Both first cut the chain back to its shared part, ending
 * at an open step. The first step is the drive's root, so component i belongs to step i + 1.
 */
#include "platform/files/opened_chain.h"

#include <cerrno>

namespace kelvaro::platform {

int OpenedChain::WalkTo(HostFiles& host, LastNamedDirectory& naming, char drive,
                        const std::string& host_root,
                        const std::vector<std::string>& components,
                        const Step** step) {
  if (drive_ != drive || steps_.empty()) {
    if (const int error = StartAtRoot(host, drive, host_root)) return error;
  }
  KeepSharedOpenSteps(components);
  // With root, A and B in the chain and the path A, C, the cut leaves root and A, so i starts at 1
  // and only C is opened.
  for (std::size_t i = steps_.size() - 1; i < components.size(); ++i) {
    const std::string& component = components[i];
    const Step& current = steps_.back();
    std::string host_name;
    HostStatus status;
    if (const int error = FindHostName(host, current.directory, component,
                                       naming, &host_name, &status)) {
      return error;
    }
    if (status.type != HostFileType::kDirectory) return ENOTDIR;
    HostDirectory next;
    if (const int error =
            host.OpenDirectory(current.directory, host_name, &next)) {
      // The steps opened before the failure stay, and a later path that shares them starts there.
      return error;
    }
    // The new step is built from current before push_back may move the steps, which would leave
    // that reference dangling; don't use current after this.
    steps_.push_back(
        {component, std::move(next), current.host_path + "/" + host_name});
  }
  *step = &steps_.back();
  return 0;
}

int OpenedChain::JumpTo(HostFiles& host, char drive,
                        const std::string& host_root,
                        const std::vector<std::string>& components,
                        const ListedSubdirectories::Place& place,
                        const Step** step) {
  const std::string_view path = place.path_below_root;
  // Where each component's host name starts in the path.
  std::vector<std::size_t>& starts = starts_;
  starts.clear();
  // For "ab/c" this records 0 and 3, then begin becomes 5 and ends the loop. An empty path still
  // records 0.
  for (std::size_t begin = 0; begin <= path.size();) {
    starts.push_back(begin);
    const std::size_t end = path.find('/', begin);
    begin = end == std::string_view::npos ? path.size() + 1 : end + 1;
  }
  // As starts has at least one element, an empty list of components ends here too, and
  // components.back() below has an element to give.
  if (starts.size() != components.size()) return EINVAL;
  if (drive_ != drive || steps_.empty()) {
    if (const int error = StartAtRoot(host, drive, host_root)) return error;
  }
  // The path of the directory the chain ends at, when it goes, lends its
  // buffer to the new one.
  if (steps_.size() > 1 && SharedSteps(components) + 1 < steps_.size()) {
    // The condition holds just when the cut below removes the last step, so no step that stays
    // loses its path.
    spare_path_ = std::move(steps_.back().host_path);
  }
  KeepSharedOpenSteps(components);
  // Backing up from below it: the chain holds it open already.
  if (steps_.size() == components.size() + 1) {
    *step = &steps_.back();
    return 0;
  }

  // With components A, B, C and only root and A open, first is 1, and the path handed to OpenBelow
  // starts at B's host name.
  const std::size_t first = steps_.size() - 1;
  HostDirectory reached;
  below_.assign(path.substr(starts[first]));
  if (const int error =
          host.OpenBelow(steps_.back().directory, below_, &reached)) {
    return error;
  }
  // Only the entry listed under that name will do.
  HostStatus status;
  if (const int error = host.Status(reached, ".", &status)) return error;
  if (status.device != place.device || status.inode != place.inode) {
    return ESTALE;
  }
  // The directories passed on the way are neither open nor ever walked
  // from, so they need no path of their own.
  for (std::size_t i = first; i + 1 < components.size(); ++i) {
    // These placeholders keep component i at step i + 1, which SharedSteps counts on.
    steps_.push_back({components[i], HostDirectory(), std::string()});
  }
  std::string host_path = std::move(spare_path_);
  host_path.assign(steps_.front().host_path);
  host_path += '/';
  host_path += path;
  steps_.push_back({components.back(), std::move(reached), std::move(host_path),
                    true, status});
  *step = &steps_.back();
  return 0;
}

bool OpenedChain::EndsAt(char drive,
                         const std::vector<std::string>& components) const {
  // The size test matters when the chain goes deeper: A, B, C shares both components of A, B but
  // doesn't end there.
  return drive_ == drive && steps_.size() == components.size() + 1 &&
         SharedSteps(components) == components.size();
}

std::size_t OpenedChain::RootPathSize() const {
  return steps_.front().host_path.size();
}

void OpenedChain::Drop() {
  drive_ = 0;
  steps_.clear();
}

int OpenedChain::StartAtRoot(HostFiles& host, char drive,
                             const std::string& host_root) {
  // Dropped first, so that a root that fails to open leaves an empty chain and the next call
  // starts anew.
  Drop();
  HostDirectory root;
  if (const int error = host.OpenRoot(host_root, &root)) {
    return error == ENOTDIR ? ENOENT : error;
  }
  drive_ = drive;
  steps_.push_back({"", std::move(root), host_root});
  return 0;
}

void OpenedChain::KeepSharedOpenSteps(
    const std::vector<std::string>& components) {
  // Needs a root step in the chain. With A passed over and B open below it, the path A, C keeps
  // root and A, then pops A because it isn't open.
  steps_.resize(SharedSteps(components) + 1);
  while (!steps_.back().directory.valid()) steps_.pop_back();
}

std::size_t OpenedChain::SharedSteps(
    const std::vector<std::string>& components) const {
  std::size_t shared = 0;
  while (shared < components.size() && shared + 1 < steps_.size() &&
         steps_[shared + 1].component == components[shared]) {
    ++shared;
  }
  return shared;
}

}  // namespace kelvaro::platform
