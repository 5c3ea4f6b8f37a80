// A drive C: on a fresh temporary directory, with the DOS file services
// over it, for the tests of this folder.
#ifndef KELVARO_TESTS_DOSFS_TEMPORARY_DRIVE_H_
#define KELVARO_TESTS_DOSFS_TEMPORARY_DRIVE_H_

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "dosfs/dos_file_services.h"
#include "platform/files/dos_view.h"

namespace kelvaro::dosfs {

class TemporaryDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kelvaro-dosfs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    files_ = std::make_unique<platform::DosViewFileSystem>(
        platform::MachineHostFiles(),
        platform::DriveMap::FromEnvironment(
            {"KELVARO_DRIVE_C=" + root_.string()}));
    dos_ = std::make_unique<DosFileServices>(*files_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  void Touch(const std::string& relative, const std::string& content = "x") {
    const std::filesystem::path path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << content;
  }
  void MakeDirectory(const std::string& relative) {
    std::filesystem::create_directories(root_ / relative);
  }
  struct stat Status(const std::string& relative) const {
    struct stat status {};
    lstat((root_ / relative).c_str(), &status);
    return status;
  }

  // The descriptors this process holds.
  static int OpenDescriptors() {
    int count = 0;
    DIR* fds = opendir("/proc/self/fd");
    while (readdir(fds) != nullptr) ++count;
    closedir(fds);
    return count;
  }

  // The descriptors this process holds that a child program would inherit.
  static int InheritableDescriptors() {
    int count = 0;
    for (int fd = 0; fd < 1024; ++fd) {
      const int flags = fcntl(fd, F_GETFD);
      if (flags >= 0 && !(flags & FD_CLOEXEC)) ++count;
    }
    return count;
  }

  // A zero-terminated name, as the callers hand them in.
  static std::string Z(const std::string& text) { return text + '\0'; }

  std::filesystem::path root_;
  std::unique_ptr<platform::DosViewFileSystem> files_;
  std::unique_ptr<DosFileServices> dos_;
};

}  // namespace kelvaro::dosfs

#endif  // KELVARO_TESTS_DOSFS_TEMPORARY_DRIVE_H_
