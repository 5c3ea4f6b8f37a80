#include "platform/archive_files/new_archive-linux.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/archive_files/signal_cleanup-posix.h"
#include "platform/archive_files/stale_temporaries-posix.h"
#include "platform/archive_files/write_all-posix.h"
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

class HostNewArchive : public Replacement {
 public:
  HostNewArchive(UniqueDescriptor directory, std::string base_name,
                 UniqueDescriptor fd, std::string hidden_name)
      : directory_(std::move(directory)),
        base_name_(std::move(base_name)),
        fd_(std::move(fd)),
        hidden_name_(std::move(hidden_name)),
        cleanup_(directory_.get(), hidden_name_) {}

  ~HostNewArchive() override {
    if (committed_) return;
    fd_.Close();
    ::unlinkat(directory_.get(), hidden_name_.c_str(), 0);
  }

  bool Append(std::span<const std::uint8_t> bytes,
              std::string* error) override {
    if (!WriteAll(fd_.get(), bytes)) {
      return Fails(error, Because("cannot write the new archive", errno));
    }
    size_ += bytes.size();
    return true;
  }

  std::uint64_t size() const override { return size_; }

  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out,
              std::string* error) const override {
    switch (ReadAllAt(fd_.get(), offset, out)) {
      case ReadAllResult::kRead:
        return true;
      case ReadAllResult::kFailed:
        return Fails(error, Because("cannot read the new archive", errno));
      case ReadAllResult::kShort:
        break;
    }
    return Fails(error, "cannot read the new archive: it became shorter");
  }

  bool Flush(std::string* error) override {
    if (::fsync(fd_.get()) != 0) {
      return Fails(error, Because("cannot write the new archive out", errno));
    }
    return true;
  }

  bool Commit(std::string* error) override {
    if (!Flush(error)) return false;
    const int failure = RenameNoReplace(directory_.get(), hidden_name_.c_str(),
                                        base_name_.c_str());
    if (failure == EEXIST) {
      return Fails(error, "appeared while the archive was made; left as it is");
    }
    if (failure != 0) return Fails(error, Because("cannot create it", failure));
    committed_ = true;
    ::fsync(directory_.get());
    return true;
  }

 private:
  UniqueDescriptor directory_;
  std::string base_name_;
  UniqueDescriptor fd_;
  std::string hidden_name_;
  SignalCleanup cleanup_;
  std::uint64_t size_ = 0;
  bool committed_ = false;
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
  // Numbers far above those of replacements, so that the two never try
  // the same name first.
  static unsigned next_number = 1u << 30;
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    std::string hidden = TemporaryName(::getpid(), next_number++);
    UniqueDescriptor fd(
        ::openat(directory.get(), hidden.c_str(),
                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.valid()) {
      return std::make_unique<HostNewArchive>(std::move(directory), base_name,
                                              std::move(fd), std::move(hidden));
    }
    if (errno != EEXIST) {
      Fails(error, Because("cannot create a new file beside it", errno));
      return nullptr;
    }
  }
  Fails(error, "cannot create a new file beside it: every name is taken");
  return nullptr;
}

}  // namespace kelvaro::platform
