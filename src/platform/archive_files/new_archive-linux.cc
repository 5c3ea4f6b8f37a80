#include "platform/archive_files/new_archive-linux.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/archive_files/claimed_temporary-posix.h"
#include "platform/archive_files/new_file-posix.h"
#include "platform/descriptor/unique_descriptor.h"

namespace kelvaro::platform {
namespace {

std::string Because(std::string_view what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

bool Fails(std::string* error, std::string text) {
  *error = std::move(text);
  return false;
}

// Gives `from` the name `to` in `directory` unless `to` exists: in one step
// where the file system can, else as a second link and the first removed.
int RenameNoReplace(int directory, const char* from, const char* to) {
  if (::renameat2(directory, from, directory, to, RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::linkat(directory, from, directory, to, 0) != 0) return errno;
  ::unlinkat(directory, from, 0);
  return 0;
}

class HostNewArchive : public NewFile {
 public:
  HostNewArchive(UniqueDescriptor directory, std::string base_name,
                 std::unique_ptr<ClaimedTemporary> file)
      : NewFile(std::move(file)),
        directory_(std::move(directory)),
        base_name_(std::move(base_name)) {}

  ~HostNewArchive() override { file().Discard(); }

  bool Commit(std::string* error) override {
    if (!Flush(error)) return false;
    const int failure = RenameNoReplace(directory_.get(), file().name().c_str(),
                                        base_name_.c_str());
    if (failure == EEXIST) {
      return Fails(error, "appeared while the archive was made; left as it is");
    }
    if (failure != 0) return Fails(error, Because("cannot create it", failure));
    file().Renamed();
    ::fsync(directory_.get());
    return true;
  }

 private:
  // Still open when the destructor above removes the file through it.
  UniqueDescriptor directory_;
  std::string base_name_;
};

}  // namespace

std::unique_ptr<Replacement> CreateNewArchive(const std::string& path,
                                              std::string* error) {
  const std::size_t slash = path.rfind('/');
  const std::string directory_path = slash == std::string::npos ? "."
                                     : slash == 0               ? "/"
                                                  : path.substr(0, slash);
  const std::string base_name =
      slash == std::string::npos ? path : path.substr(slash + 1);
  if (base_name.empty() || base_name == "." || base_name == "..") {
    Fails(error, "is no file name");
    return nullptr;
  }
  UniqueDescriptor directory(
      ::open(directory_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.valid()) {
    Fails(error, Because("cannot open its directory", errno));
    return nullptr;
  }
  auto file = std::make_unique<ClaimedTemporary>();
  // What a killed pak A left under the new archive's name is its own
  // unfinished work, removed without a word as the archive is made anew.
  std::vector<std::string> removed;
  if (file->Claim(directory.get(), base_name, 0666, removed, error) !=
      ClaimOutcome::kClaimed) {
    return nullptr;
  }
  return std::make_unique<HostNewArchive>(std::move(directory), base_name,
                                          std::move(file));
}

}  // namespace kelvaro::platform
