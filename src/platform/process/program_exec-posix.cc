#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/environment/environment.h"
#include "platform/process/held_start.h"
#include "platform/process/program_exec.h"

namespace kelvaro::platform {
namespace {

// An open directory, closed when it goes.
class OpenDirectory {
 public:
  explicit OpenDirectory(int descriptor) : descriptor_(descriptor) {}
  ~OpenDirectory() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  OpenDirectory(const OpenDirectory&) = delete;
  OpenDirectory& operator=(const OpenDirectory&) = delete;

  int get() const { return descriptor_; }
  bool valid() const { return descriptor_ >= 0; }
  // The entry below, as a directory and never through a link.
  OpenDirectory Below(const std::string& name) const {
    return OpenDirectory(
        ::openat(descriptor_, name.c_str(),
                 O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  OpenDirectory(OpenDirectory&& other) noexcept
      : descriptor_(std::exchange(other.descriptor_, -1)) {}
  OpenDirectory& operator=(OpenDirectory&& other) noexcept {
    if (this != &other) {
      if (descriptor_ >= 0) ::close(descriptor_);
      descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
  }

 private:
  int descriptor_;
};

// Makes the directory this process's own, entering it name by name: a path
// longer than the kernel takes at once is no obstacle, and a link met on
// the way (ENOTDIR or ELOOP) is never followed. 0 or the errno.
int Enter(const StartDirectory& directory) {
  OpenDirectory at(
      ::open(directory.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!at.valid()) return errno;
  for (const std::string& name : directory.names) {
    OpenDirectory below = at.Below(name);
    if (!below.valid()) return errno == ELOOP ? ENOTDIR : errno;
    at = std::move(below);
  }
  return ::fchdir(at.get()) == 0 ? 0 : errno;
}

std::vector<char*> NullTerminated(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

constexpr std::string_view kWorkingDirectoryEntry = "PWD=";

class HostProgramExec : public ProgramExec {
 public:
  explicit HostProgramExec(const Environment& environment)
      : entries_(environment.Entries()) {
    const std::optional<std::string> path = LookupEntry(entries_, "PATH");
    directories_ = SplitSearchPath(path ? *path : kDefaultSearchPath);
  }

  const std::vector<std::string>& SearchDirectories() const override {
    return directories_;
  }

  bool MayExecute(const std::string& host_path) const override {
    return ::access(host_path.c_str(), X_OK) == 0;
  }

  ExecFailure Exec(const std::string& host_path,
                   const std::vector<std::string>& argv,
                   const StartDirectory& directory,
                   const std::vector<std::string>& replacing) override {
    if (const int error = Enter(directory)) return {true, error};
    std::vector<std::string> arguments = argv;
    std::vector<std::string> entries =
        WithWorkingDirectory(directory.HostPath(), replacing);
    std::vector<char*> argument_pointers = NullTerminated(arguments);
    std::vector<char*> entry_pointers = NullTerminated(entries);
    ::execve(host_path.c_str(), argument_pointers.data(),
             entry_pointers.data());
    return {false, errno};
  }

 private:
  // The environment with PWD naming the directory the program starts in,
  // so that a program that trusts PWD is not misled by where this process
  // was started, and without the hold this interpreter waited on.
  std::vector<std::string> WithWorkingDirectory(
      const std::string& working_directory,
      const std::vector<std::string>& replacing) const {
    std::vector<std::string> entries;
    for (const std::string& entry : entries_) {
      if (entry.starts_with(kWorkingDirectoryEntry) || IsHoldEntry(entry)) {
        continue;
      }
      const std::string_view name(entry.data(), entry.find('=') + 1);
      const bool replaced = std::any_of(
          replacing.begin(), replacing.end(),
          [name](const std::string& other) { return other.starts_with(name); });
      if (!replaced) entries.push_back(entry);
    }
    entries.insert(entries.end(), replacing.begin(), replacing.end());
    entries.push_back(std::string(kWorkingDirectoryEntry) + working_directory);
    return entries;
  }

  std::vector<std::string> entries_;
  std::vector<std::string> directories_;
};

}  // namespace

std::unique_ptr<ProgramExec> CreateHostProgramExec(
    const Environment& environment) {
  return std::make_unique<HostProgramExec>(environment);
}

}  // namespace kelvaro::platform
