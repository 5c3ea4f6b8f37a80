#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>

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

  bool IsExecutableFile(const std::string& host_path) const override {
    struct stat status = {};
    if (::stat(host_path.c_str(), &status) != 0) return false;
    return S_ISREG(status.st_mode) && ::access(host_path.c_str(), X_OK) == 0;
  }

  ExecFailure Exec(const std::string& host_path,
                   const std::vector<std::string>& argv,
                   const std::string& working_directory) override {
    if (::chdir(working_directory.c_str()) != 0) return {true, errno};
    std::vector<std::string> arguments = argv;
    std::vector<std::string> entries = WithWorkingDirectory(working_directory);
    std::vector<char*> argument_pointers = NullTerminated(arguments);
    std::vector<char*> entry_pointers = NullTerminated(entries);
    ::execve(host_path.c_str(), argument_pointers.data(),
             entry_pointers.data());
    return {false, errno};
  }

 private:
  // The environment with PWD naming the directory the program starts in,
  // so that a program that trusts PWD is not misled by where this process
  // was started.
  std::vector<std::string> WithWorkingDirectory(
      const std::string& working_directory) const {
    std::vector<std::string> entries;
    for (const std::string& entry : entries_) {
      if (!entry.starts_with(kWorkingDirectoryEntry)) entries.push_back(entry);
    }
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
