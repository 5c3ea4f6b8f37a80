// The hosts of this folder over the machine's own file systems.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos/dos_attributes.h"
#include "platform/files/dos_view.h"
#include "platform/host_cache/caching_host_files.h"
#include "platform/host_cache/forwarding_host_files.h"
#include "platform/host_cache/parallel_host_files.h"

namespace kelvaro::platform {
namespace {

namespace fs = std::filesystem;

// Gives each test its own temporary directory, with a subdirectory "c" to act as the root of drive
// C, and removes the whole tree afterwards.
class HostCacheOnLinuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X's, so the pattern has to be a writable array;
    // base_ is taken from it after the call.
    char pattern[] = "/tmp/kelvaro-cache-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    c_ = base_ / "c";
    fs::create_directories(c_);
  }
  void TearDown() override { fs::remove_all(base_); }

  // Parent directories are created first because an ofstream opens a file but makes no directory.
  // An existing file is truncated and rewritten.
  void Touch(const fs::path& path, std::string content = "data") {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << content;
  }

  fs::path base_, c_;
};

// The machine's host, but a batch of names is described one name after the
// other with the single calls: what a listing gave before the batch.
class OneNameAtATimeHost : public ForwardingHostFiles {
 public:
  OneNameAtATimeHost() : ForwardingHostFiles(MachineHostFiles()) {}
  void DescribeNames(const HostDirectory& directory,
                     const std::vector<std::string>& names,
                     const std::string& attribute,
                     std::vector<HostNameDescription>* descriptions) override {
    // The assign drops earlier contents and makes one fresh entry per name, so that entry i
    // answers names[i].
    descriptions->assign(names.size(), {});
    for (std::size_t i = 0; i < names.size(); ++i) {
      HostNameDescription& one = (*descriptions)[i];
      one.status_error = Status(directory, names[i], &one.status);
      // The attribute is read only for regular files and directories whose status could be read.
      // Other names keep the fresh attribute fields, with attribute_read not set here.
      if (one.status_error != 0 ||
          (one.status.type != HostFileType::kRegularFile &&
           one.status.type != HostFileType::kDirectory)) {
        continue;
      }
      one.attribute_read = true;
      one.attribute_error =
          ReadAttribute(directory, names[i], attribute, &one.attribute_value);
    }
  }
  // The handles are the machine's own and go back to it.
  void Close(int) override { ADD_FAILURE() << "closed through the wrapper"; }
};

// Turns a listing into text, one line per entry in listing order, so that one string comparison
// covers names, attributes, stamps, sizes and order. A failure becomes "error N", which the test
// below looks for.
std::string Listed(DosViewFileSystem& files, const std::string& directory) {
  std::vector<DosDirectoryEntry> entries;
  if (const int error = files.ListDirectory(directory, &entries)) {
    return "error " + std::to_string(error);
  }
  std::string text;
  for (const DosDirectoryEntry& entry : entries) {
    text += entry.dos_name + " " + std::to_string(entry.attribute) + " " +
            std::to_string(entry.stamp.date) + " " +
            std::to_string(entry.stamp.time) + " " +
            std::to_string(entry.size) + "\n";
  }
  return text;
}

// Directories of every kind of entry, some large enough that their names
// are shared out over threads, listed by a walk that reads ahead: each
// listing is the one the single calls give.
TEST_F(HostCacheOnLinuxTest, BatchesAndReadingAheadListWhatTheSingleCallsList) {
  // Not each file system takes user attributes, so one is tried on the drive's root. If that
  // fails, the test still runs, without stored DOS attributes.
  const bool attributes =
      setxattr(c_.c_str(), "user.kelvaro-probe", "1", 1, 0) == 0;
  std::vector<std::string> directories;
  for (int d = 0; d < 12; ++d) {
    const std::string name = "DIR" + std::to_string(d);
    directories.push_back(name);
    const fs::path at = c_ / "TREE" / name;
    fs::create_directories(at / "SUB");
    // Directories 0, 3, 6 and 9 get 300 files, the others between 6 (d = 1) and 16 (d = 11).
    const int files = d % 3 == 0 ? 300 : 5 + d;
    for (int f = 0; f < files; ++f) {
      const fs::path file =
          at / ((f % 4 == 0 ? "f" : "F") + std::to_string(f) + ".TXT");
      // Sizes run from 0 to 16 bytes, so empty files are listed too, and a size given to the wrong
      // name is likely to show.
      Touch(file, std::string(static_cast<std::size_t>(f % 17), 'x'));
      if (f % 5 == 0) fs::permissions(file, fs::perms::owner_read);
      if (attributes && f % 7 == 0) {
        // File 7 gets "0x22" and file 14 "0x24". The length 4 stores the text without its
        // terminating null.
        const char* stored = f % 2 ? "0x22" : "0x24";
        setxattr(file.c_str(), kDosAttributeXattr, stored, 4, 0);
      }
    }
    Touch(at / ".hidden");
    // These two names differ only in case, so the view has to give DOS names to both, and both
    // hosts must lead it to the same ones.
    Touch(at / "A Long Name.arc");
    Touch(at / "a long name.arc");
    fs::create_symlink(at / "SUB", at / "link");
    ASSERT_EQ(mkfifo((at / "fifo").c_str(), 0644), 0);
    if (attributes)
      setxattr((at / "SUB").c_str(), kDosAttributeXattr, "0x30", 4, 0);
  }
  const DriveMap drives =
      DriveMap::FromEnvironment({"KELVARO_DRIVE_C=" + c_.string()});
  OneNameAtATimeHost one_at_a_time;
  DosViewFileSystem single(one_at_a_time, drives);
  // The hosts are stacked: caching over parallel over the machine's. The order of declaration
  // matters, as each object is destroyed before the one it was built on.
  ParallelHostFiles parallel(MachineHostFiles(), 3);
  CachingHostFiles caching(parallel, 3);
  DosViewFileSystem batched(caching, drives);
  ASSERT_EQ(Listed(batched, "C:\\TREE\\"), Listed(single, "C:\\TREE\\"));
  for (const std::string& name : directories) {
    const std::string directory = "C:\\TREE\\" + name + "\\";
    const std::string expected = Listed(single, directory);
    // Without this check, two listings that failed with the same error would compare as equal and
    // pass.
    ASSERT_EQ(expected.rfind("error", 0), std::string::npos) << expected;
    EXPECT_EQ(Listed(batched, directory), expected) << name;
  }
}

}  // namespace
}  // namespace kelvaro::platform
