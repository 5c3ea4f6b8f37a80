#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/environment/environment.h"
#include "platform/process/program_exec.h"

namespace kelvaro::platform {
namespace {

std::vector<char*> NullTerminated(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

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

  bool IsExecutableFile(const std::string& host_path) const override {
    struct stat status = {};
    if (::stat(host_path.c_str(), &status) != 0) return false;
    return S_ISREG(status.st_mode) && ::access(host_path.c_str(), X_OK) == 0;
  }

  int Exec(const std::string& host_path,
           const std::vector<std::string>& argv) override {
    std::vector<std::string> arguments = argv;
    std::vector<std::string> entries = entries_;
    std::vector<char*> argument_pointers = NullTerminated(arguments);
    std::vector<char*> entry_pointers = NullTerminated(entries);
    ::execve(host_path.c_str(), argument_pointers.data(),
             entry_pointers.data());
    return errno;
  }

 private:
  std::vector<std::string> entries_;
  std::vector<std::string> directories_;
};

}  // namespace

std::unique_ptr<ProgramExec> CreateHostProgramExec(
    const Environment& environment) {
  return std::make_unique<HostProgramExec>(environment);
}

}  // namespace kelvaro::platform
