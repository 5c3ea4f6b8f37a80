// The same expectations of the host's file operations, met by the machine's
// own file systems and by the in-memory host that the other tests use in
// their place: where the two part, a test of the code above would prove
// nothing.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/files/host_files.h"
#include "support/in_memory_host.h"

namespace kelvaro::platform {
namespace {

namespace fs = std::filesystem;

// A tree to test on, made the host's own way, under `root`.
class Tree {
 public:
  virtual ~Tree() = default;
  virtual HostFiles& host() = 0;
  virtual std::string root() const = 0;
  virtual void MakeDirectory(const std::string& relative) = 0;
  virtual void WriteFile(const std::string& relative) = 0;
  virtual void MakeSymbolicLink(const std::string& relative,
                                const std::string& target) = 0;
  // Whether the tree's file system keeps user extended attributes.
  virtual bool KeepsExtendedAttributes() = 0;
};

class MachineTree : public Tree {
 public:
  MachineTree() {
    char pattern[] = "/tmp/kelvaro-host-XXXXXX";
    EXPECT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  ~MachineTree() override { fs::remove_all(root_); }
  HostFiles& host() override { return MachineHostFiles(); }
  std::string root() const override { return root_; }
  void MakeDirectory(const std::string& relative) override {
    fs::create_directories(root_ + "/" + relative);
  }
  void WriteFile(const std::string& relative) override {
    std::ofstream(root_ + "/" + relative) << "data";
  }
  void MakeSymbolicLink(const std::string& relative,
                        const std::string& target) override {
    fs::create_symlink(root_ + "/" + target, root_ + "/" + relative);
  }
  bool KeepsExtendedAttributes() override {
    return setxattr(root_.c_str(), "user.kelvaro-probe", "1", 1, 0) == 0;
  }

 private:
  std::string root_;
};

class MemoryTree : public Tree {
 public:
  MemoryTree() { host_.MakeDirectory(root()); }
  HostFiles& host() override { return host_; }
  std::string root() const override { return "/tree"; }
  void MakeDirectory(const std::string& relative) override {
    host_.MakeDirectory(root() + "/" + relative);
  }
  void WriteFile(const std::string& relative) override {
    host_.WriteFile(root() + "/" + relative);
  }
  void MakeSymbolicLink(const std::string& relative,
                        const std::string& target) override {
    host_.MakeSymbolicLink(root() + "/" + relative, root() + "/" + target);
  }
  bool KeepsExtendedAttributes() override { return true; }

 private:
  testing::InMemoryHost host_;
};

// One implementation of the host interface under the contract.
struct TreeMaker {
  std::string name;
  std::function<std::unique_ptr<Tree>()> make;
};

void PrintTo(const TreeMaker& maker, std::ostream* out) { *out << maker.name; }

class HostFilesContractTest : public ::testing::TestWithParam<TreeMaker> {
 protected:
  void SetUp() override {
    tree_ = GetParam().make();
    tree_->MakeDirectory("dir/sub");
    tree_->WriteFile("dir/file.txt");
    tree_->WriteFile("dir/other.txt");
    tree_->MakeSymbolicLink("dir/link", "dir/sub");
    ASSERT_EQ(host().OpenRoot(tree_->root(), &root_), 0);
    ASSERT_EQ(host().OpenDirectory(root_, "dir", &dir_), 0);
  }
  void TearDown() override {
    dir_.Close();
    root_.Close();
    tree_.reset();
  }

  HostFiles& host() { return tree_->host(); }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    EXPECT_EQ(
        host().ReadNames(
            dir_, [&](std::string_view name) { names.emplace_back(name); }),
        0);
    std::sort(names.begin(), names.end());
    return names;
  }
  HostFileType TypeOf(const std::string& name) {
    HostStatus status;
    EXPECT_EQ(host().Status(dir_, name, &status), 0) << name;
    return status.type;
  }

  std::unique_ptr<Tree> tree_;
  HostDirectory root_;
  HostDirectory dir_;
};

TEST_P(HostFilesContractTest, NamesAndKindsWithoutFollowingLinks) {
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"file.txt", "link", "other.txt", "sub"}));
  EXPECT_EQ(TypeOf("file.txt"), HostFileType::kRegularFile);
  EXPECT_EQ(TypeOf("sub"), HostFileType::kDirectory);
  EXPECT_EQ(TypeOf("link"), HostFileType::kSymbolicLink);
  EXPECT_EQ(TypeOf("."), HostFileType::kDirectory);
  EXPECT_EQ(TypeOf(".."), HostFileType::kDirectory);
  HostStatus status;
  EXPECT_EQ(host().Status(dir_, "none", &status), ENOENT);
  EXPECT_EQ(host().StatusOfPath(tree_->root() + "/dir/link", &status), 0);
  EXPECT_EQ(status.type, HostFileType::kSymbolicLink);

  HostDirectory opened;
  EXPECT_EQ(host().OpenDirectory(dir_, "sub", &opened), 0);
  EXPECT_EQ(host().OpenDirectory(dir_, "link", &opened), ENOTDIR);
  EXPECT_EQ(host().OpenDirectory(dir_, "file.txt", &opened), ENOTDIR);
  EXPECT_EQ(host().OpenDirectory(dir_, "none", &opened), ENOENT);
  EXPECT_EQ(host().OpenRoot(tree_->root() + "/dir/file.txt", &opened), ENOTDIR);
  EXPECT_EQ(host().OpenRoot(tree_->root() + "/none", &opened), ENOENT);
  EXPECT_EQ(host().CheckReadable(dir_), 0);

  HostFile file;
  EXPECT_EQ(host().OpenFile(dir_, "link", FileAccess::kRead, &file), ELOOP);
  EXPECT_EQ(host().OpenFile(dir_, "sub", FileAccess::kWrite, &file), EISDIR);
  EXPECT_EQ(host().OpenFile(dir_, "none", FileAccess::kRead, &file), ENOENT);
}

TEST_P(HostFilesContractTest, RenamesAndLinksNeverReplace) {
  EXPECT_EQ(host().RenameNoReplace(dir_, "file.txt", "other.txt"), EEXIST);
  EXPECT_EQ(host().RenameNoReplace(dir_, "none", "new.txt"), ENOENT);
  EXPECT_EQ(host().Link(dir_, "file.txt", "other.txt"), EEXIST);
  EXPECT_EQ(host().Unlink(dir_, "none"), ENOENT);
  EXPECT_EQ(host().Unlink(dir_, "sub"), EISDIR);

  HostStatus before;
  ASSERT_EQ(host().Status(dir_, "file.txt", &before), 0);
  ASSERT_EQ(host().RenameNoReplace(dir_, "file.txt", "renamed.txt"), 0);
  ASSERT_EQ(host().Link(dir_, "renamed.txt", "second.txt"), 0);
  ASSERT_EQ(host().Unlink(dir_, "renamed.txt"), 0);
  HostStatus after;
  ASSERT_EQ(host().Status(dir_, "second.txt", &after), 0);
  EXPECT_EQ(after.inode, before.inode);
  EXPECT_EQ(Names(), (std::vector<std::string>{"link", "other.txt",
                                               "second.txt", "sub"}));
}

TEST_P(HostFilesContractTest, ModesTimesAndExtendedAttributes) {
  ASSERT_EQ(host().SetPermissions(dir_, "file.txt", 0400), 0);
  HostStatus status;
  ASSERT_EQ(host().Status(dir_, "file.txt", &status), 0);
  EXPECT_EQ(status.permissions, 0400u);
  EXPECT_EQ(status.size, 4u);

  HostFile file;
  ASSERT_EQ(host().OpenFile(dir_, "other.txt", FileAccess::kWrite, &file), 0);
  ASSERT_EQ(host().SetModificationTime(file, 617812672), 0);
  ASSERT_EQ(host().FileStatus(file, &status), 0);
  EXPECT_EQ(status.modified.seconds, 617812672);
  EXPECT_EQ(status.type, HostFileType::kRegularFile);
  file.Close();

  if (!tree_->KeepsExtendedAttributes()) {
    GTEST_SKIP() << "no user extended attributes here";
  }
  std::string value;
  EXPECT_EQ(host().ReadAttribute(dir_, "sub", "user.DOSATTRIB", &value),
            ENODATA);
  ASSERT_EQ(host().WriteAttribute(dir_, "sub", "user.DOSATTRIB", "0x22"), 0);
  ASSERT_EQ(host().ReadAttribute(dir_, "sub", "user.DOSATTRIB", &value), 0);
  EXPECT_EQ(value, "0x22");
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, HostFilesContractTest,
    ::testing::Values(
        TreeMaker{"Machine",
                  [] { return std::unique_ptr<Tree>(new MachineTree()); }},
        TreeMaker{"InMemory",
                  [] { return std::unique_ptr<Tree>(new MemoryTree()); }}),
    [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace kelvaro::platform
