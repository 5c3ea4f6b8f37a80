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
  steps_.resize(SharedSteps(components) + 1);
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
      return error;
    }
    steps_.push_back(
        {component, std::move(next), current.host_path + "/" + host_name});
  }
  *step = &steps_.back();
  return 0;
}

void OpenedChain::Drop() {
  drive_ = 0;
  steps_.clear();
}

int OpenedChain::StartAtRoot(HostFiles& host, char drive,
                             const std::string& host_root) {
  Drop();
  HostDirectory root;
  if (const int error = host.OpenRoot(host_root, &root)) {
    return error == ENOTDIR ? ENOENT : error;
  }
  drive_ = drive;
  steps_.push_back({"", std::move(root), host_root});
  return 0;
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
