// The same expectations of the host's file operations, met by the machine's
// own file systems and by the in-memory host that the other tests use in
// their place: where the two part, a test of the code above would prove
// nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/files/host_files.h"
#include "platform/files/host_listing.h"
#include "platform/host_cache/caching_host_files.h"
#include "platform/host_cache/parallel_host_files.h"
#include "support/as_nobody.h"
#include "support/in_memory_host.h"

namespace kelvaro::platform {
namespace {

namespace fs = std::filesystem;

// A tree to test on, made the host's own way, under `root`.
class Tree {
 public:
  // Trees are destroyed through a pointer to Tree, and the machine's tree removes its files in its
  // destructor, so this must be virtual.
  virtual ~Tree() = default;
  virtual HostFiles& host() = 0;
  virtual std::string root() const = 0;
  virtual void MakeDirectory(const std::string& relative) = 0;
  virtual void WriteFile(const std::string& relative) = 0;
  // Both names are relative to the root of the tree, the target too: it is not resolved from the
  // directory the link lies in.
  virtual void MakeSymbolicLink(const std::string& relative,
                                const std::string& target) = 0;
  virtual void MakeFifo(const std::string& relative) = 0;
  // Whether the tree's file system keeps user extended attributes.
  virtual bool KeepsExtendedAttributes() = 0;
  virtual void SetAttribute(const std::string& relative,
                            const std::string& name,
                            const std::string& value) = 0;
  // Whether two changes in a row give an entry two change times: not where
  // the file system's clock ticks coarsely.
  virtual bool FineChangeTimes() = 0;
  // From now on an unprivileged user may see the entry but not read its
  // extended attributes.
  virtual void KeepAttributesFromOthers(const std::string& relative) = 0;
  // The result of `operation` run by an unprivileged user, or nothing
  // where that cannot be set up.
  virtual std::optional<int> AsOtherUser(
      const std::function<int()>& operation) = 0;
};

// A new directory below /tmp on the real disk, removed with everything in it when the tree goes.
// What it can show, such as extended attributes and fine change times, depends on the file system
// mounted there and is probed when asked for.
class MachineTree : public Tree {
 public:
  MachineTree() {
    // mkdtemp writes the chosen name over the six X in place, so the pattern has to be a writable
    // array and is read back after the call.
    char pattern[] = "/tmp/kelvaro-host-XXXXXX";
    EXPECT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  // remove_all removes a symbolic link itself and does not descend into its target.
  ~MachineTree() override { fs::remove_all(root_); }
  HostFiles& host() override { return MachineHostFiles(); }
  std::string root() const override { return root_; }
  void MakeDirectory(const std::string& relative) override {
    // Makes missing parents as well, so "dir/sub" alone gives both directories.
    fs::create_directories(root_ + "/" + relative);
  }
  void WriteFile(const std::string& relative) override {
    // The temporary stream is closed at the end of the statement, so the four bytes are in the
    // file before the next call looks at its size.
    std::ofstream(root_ + "/" + relative) << "data";
  }
  void MakeSymbolicLink(const std::string& relative,
                        const std::string& target) override {
    fs::create_symlink(root_ + "/" + target, root_ + "/" + relative);
  }
  void MakeFifo(const std::string& relative) override {
    EXPECT_EQ(mkfifo((root_ + "/" + relative).c_str(), 0644), 0);
  }
  bool KeepsExtendedAttributes() override {
    // Found out by setting an attribute, since support depends on the file system and not on the
    // platform alone.
    return setxattr(root_.c_str(), "user.kelvaro-probe", "1", 1, 0) == 0;
  }
  void SetAttribute(const std::string& relative, const std::string& name,
                    const std::string& value) override {
    EXPECT_EQ(setxattr((root_ + "/" + relative).c_str(), name.c_str(),
                       value.data(), value.size(), 0),
              0);
  }
  // Changes the mode of a probe file twice without a pause and compares the two change times.
  // Equal times mean that the clock did not tick in between, so a test comparing change times
  // would fail without any fault in the host. The probe lies in the root and not in "dir", whose
  // change time the tests watch.
  bool FineChangeTimes() override {
    const std::string probe = root_ + "/change-probe";
    std::ofstream(probe) << "x";
    struct stat first {};
    struct stat second {};
    chmod(probe.c_str(), 0600);
    stat(probe.c_str(), &first);
    chmod(probe.c_str(), 0644);
    stat(probe.c_str(), &second);
    fs::remove(probe);
    return first.st_ctim.tv_sec != second.st_ctim.tv_sec ||
           first.st_ctim.tv_nsec != second.st_ctim.tv_nsec;
  }
  // The user attributes of a file are read under its read permission.
  void KeepAttributesFromOthers(const std::string& relative) override {
    // mkdtemp gives the root mode 0700, so others first need the execute bit to get through it.
    // The file then gets 0600: its status needs only the search permission of the directories
    // above it, while its user attributes need read permission on the file.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(root_ + "/" + relative,
                    fs::perms::owner_read | fs::perms::owner_write);
  }
  std::optional<int> AsOtherUser(
      const std::function<int()>& operation) override {
    // Only root can turn into another user; the empty result lets the test skip itself.
    if (geteuid() != 0) return std::nullopt;
    return testing::AsNobody(operation);
  }

 private:
  std::string root_;
};

class MemoryTree : public Tree {
 public:
  // The root is made first, because SetUp opens it and everything else is placed below it. The
  // flag is kept so that KeepsExtendedAttributes can answer without a probe.
  explicit MemoryTree(bool keeps_extended_attributes)
      : keeps_extended_attributes_(keeps_extended_attributes) {
    host_.MakeDirectory(root());
    if (!keeps_extended_attributes) host_.DropExtendedAttributes();
  }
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
  void MakeFifo(const std::string& relative) override {
    host_.MakeSpecialFile(root() + "/" + relative);
  }
  bool KeepsExtendedAttributes() override { return keeps_extended_attributes_; }
  void SetAttribute(const std::string& relative, const std::string& name,
                    const std::string& value) override {
    host_.SetExtendedAttribute(root() + "/" + relative, name, value);
  }
  // A promise on behalf of the in-memory host: the change time test is not skipped for it, so each
  // change to a directory must give a new time there, however quickly it follows the last.
  bool FineChangeTimes() override { return true; }
  void KeepAttributesFromOthers(const std::string& relative) override {
    // The refusal is set for the path and not for a user, which is why AsOtherUser below can run
    // the operation as it is.
    host_.Fail(testing::HostOperation::kReadAttribute, root() + "/" + relative,
               EACCES);
  }
  std::optional<int> AsOtherUser(
      const std::function<int()>& operation) override {
    return operation();
  }

 private:
  const bool keeps_extended_attributes_;
  testing::InMemoryHost host_;
};

// Another tree seen through the hosts that share descriptions out and read
// ahead (platform/host_cache), which must keep the same contract.
class CachedTree : public Tree {
 public:
  // A call to host() enters caching_, which stands on parallel_, which stands on the host of the
  // inner tree.
  explicit CachedTree(std::unique_ptr<Tree> tree)
      : tree_(std::move(tree)),
        parallel_(tree_->host(), 3),
        caching_(parallel_, 2) {}
  HostFiles& host() override { return caching_; }
  std::string root() const override { return tree_->root(); }
  // This and the other changes below go straight to the inner tree, past both hosts on top of it,
  // as changes by another program would. The caching layers therefore have to notice them by
  // themselves, or the tests see stale answers.
  void MakeDirectory(const std::string& relative) override {
    tree_->MakeDirectory(relative);
  }
  void WriteFile(const std::string& relative) override {
    tree_->WriteFile(relative);
  }
  void MakeSymbolicLink(const std::string& relative,
                        const std::string& target) override {
    tree_->MakeSymbolicLink(relative, target);
  }
  void MakeFifo(const std::string& relative) override {
    tree_->MakeFifo(relative);
  }
  bool KeepsExtendedAttributes() override {
    return tree_->KeepsExtendedAttributes();
  }
  void SetAttribute(const std::string& relative, const std::string& name,
                    const std::string& value) override {
    tree_->SetAttribute(relative, name, value);
  }
  bool FineChangeTimes() override { return tree_->FineChangeTimes(); }
  void KeepAttributesFromOthers(const std::string& relative) override {
    tree_->KeepAttributesFromOthers(relative);
  }
  std::optional<int> AsOtherUser(
      const std::function<int()>& operation) override {
    // The inner tree only settles which user runs the operation; the operation itself still calls
    // the cached host it was written against.
    return tree_->AsOtherUser(operation);
  }

 private:
  // The order of these three matters: each is built on the one before it, and members are
  // initialized as declared and destroyed in reverse. With tree_ first, the inner host exists
  // before parallel_ takes it and outlives both layers.
  std::unique_ptr<Tree> tree_;
  ParallelHostFiles parallel_;
  CachingHostFiles caching_;
};

// One implementation of the host interface under the contract.
struct TreeMaker {
  std::string name;
  // A function and not a finished tree, so that each test starts with files no other test has
  // changed.
  std::function<std::unique_ptr<Tree>()> make;
};

void PrintTo(const TreeMaker& maker, std::ostream* out) { *out << maker.name; }

// Each test runs on a new tree holding "dir" with two files, a directory and a link to that
// directory. root_ and dir_ are open handles on the root and on "dir", and most calls name their
// entry relative to one of them.
class HostFilesContractTest : public ::testing::TestWithParam<TreeMaker> {
 protected:
  void SetUp() override {
    tree_ = GetParam().make();
    tree_->MakeDirectory("dir/sub");
    tree_->WriteFile("dir/file.txt");
    tree_->WriteFile("dir/other.txt");
    tree_->MakeSymbolicLink("dir/link", "dir/sub");
    // A fatal failure in SetUp keeps the test body from running, so the tests can take both
    // handles as open.
    ASSERT_EQ(host().OpenRoot(tree_->root(), &root_), 0);
    ASSERT_EQ(host().OpenDirectory(root_, "dir", &dir_), 0);
  }
  // The handles came from the host of the tree, which may go with it, so they are closed before
  // the tree is destroyed.
  void TearDown() override {
    dir_.Close();
    root_.Close();
    tree_.reset();
  }

  HostFiles& host() { return tree_->host(); }
  // Sorted, because a host may give the names in any order. The names are copied since a
  // string_view does not own its characters.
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
  // Status answers for "." and "..", although ReadNames above does not report them.
  EXPECT_EQ(TypeOf("."), HostFileType::kDirectory);
  EXPECT_EQ(TypeOf(".."), HostFileType::kDirectory);
  HostStatus status;
  EXPECT_EQ(host().Status(dir_, "none", &status), ENOENT);
  // A whole path is not followed at its last name either: the link is described and not the
  // directory behind it.
  EXPECT_EQ(host().StatusOfPath(tree_->root() + "/dir/link", &status), 0);
  EXPECT_EQ(status.type, HostFileType::kSymbolicLink);

  HostDirectory opened;
  EXPECT_EQ(host().OpenDirectory(dir_, "sub", &opened), 0);
  // A link is refused even though its target is a directory, and with the same error as a plain
  // file.
  EXPECT_EQ(host().OpenDirectory(dir_, "link", &opened), ENOTDIR);
  EXPECT_EQ(host().OpenDirectory(dir_, "file.txt", &opened), ENOTDIR);
  EXPECT_EQ(host().OpenDirectory(dir_, "none", &opened), ENOENT);
  EXPECT_EQ(host().OpenRoot(tree_->root() + "/dir/file.txt", &opened), ENOTDIR);
  EXPECT_EQ(host().OpenRoot(tree_->root() + "/none", &opened), ENOENT);
  EXPECT_EQ(host().CheckReadable(dir_), 0);

  HostFile file;
  // The same link that gave ENOTDIR when opened as a directory gives ELOOP when opened as a file,
  // so a caller can tell from the error that a link stood there.
  EXPECT_EQ(host().OpenFile(dir_, "link", FileAccess::kRead, &file), ELOOP);
  EXPECT_EQ(host().OpenFile(dir_, "sub", FileAccess::kWrite, &file), EISDIR);
  EXPECT_EQ(host().OpenFile(dir_, "none", FileAccess::kRead, &file), ENOENT);
}

// A path opened in one step answers as its names opened one by one.
TEST_P(HostFilesContractTest, OpenBelowAnswersAsEachNameInTurn) {
  tree_->MakeDirectory("dir/sub/deeper");
  HostDirectory opened;
  ASSERT_EQ(host().OpenBelow(root_, "dir/sub/deeper", &opened), 0);
  HostStatus reached;
  HostStatus listed;
  // "." of the opened handle and "deeper" looked up in its parent must be one entry. Device and
  // inode are compared together, because an inode number is unique only within its device.
  ASSERT_EQ(host().Status(opened, ".", &reached), 0);
  HostDirectory sub;
  ASSERT_EQ(host().OpenDirectory(dir_, "sub", &sub), 0);
  ASSERT_EQ(host().Status(sub, "deeper", &listed), 0);
  EXPECT_EQ(reached.inode, listed.inode);
  EXPECT_EQ(reached.device, listed.device);
  // The start may be any open directory, not just the root, and the path a single name.
  ASSERT_EQ(host().OpenBelow(dir_, "sub", &opened), 0);

  // A link is refused at the end of the path as well as in the middle. "dir/link/deeper" would
  // exist if the link were followed, since "deeper" was made in its target, so ENOTDIR there shows
  // that no step follows links.
  const struct {
    const char* path;
    int error;
  } refused[] = {
      {"dir/link", ENOTDIR},     {"dir/link/deeper", ENOTDIR},
      {"dir/file.txt", ENOTDIR}, {"dir/file.txt/x", ENOTDIR},
      {"dir/none", ENOENT},      {"dir/none/sub", ENOENT},
  };
  for (const auto& [path, error] : refused) {
    EXPECT_EQ(host().OpenBelow(root_, path, &opened), error) << path;
  }
}

TEST_P(HostFilesContractTest, RenamesAndLinksNeverReplace) {
  // The refused calls come first and must leave the directory as it was: the steps below still
  // need "file.txt" under its old name.
  EXPECT_EQ(host().RenameNoReplace(dir_, "file.txt", "other.txt"), EEXIST);
  EXPECT_EQ(host().RenameNoReplace(dir_, "none", "new.txt"), ENOENT);
  EXPECT_EQ(host().Link(dir_, "file.txt", "other.txt"), EEXIST);
  EXPECT_EQ(host().Unlink(dir_, "none"), ENOENT);
  // EISDIR is what Linux answers for a directory; POSIX names EPERM, so code that tests this error
  // depends on the value given here.
  EXPECT_EQ(host().Unlink(dir_, "sub"), EISDIR);

  HostStatus before;
  ASSERT_EQ(host().Status(dir_, "file.txt", &before), 0);
  // Rename, link and removal in a row take the file from "file.txt" by way of "renamed.txt" to
  // "second.txt". The inode must stay the same throughout, which a host that copied the content
  // would not manage.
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
  // Four bytes are the "data" of the machine's tree; the default content of the in-memory host
  // must have the same length.
  EXPECT_EQ(status.size, 4u);

  HostFile file;
  // Another file than above, because "file.txt" has just lost its write permission and only a
  // privileged user could still open it for writing.
  ASSERT_EQ(host().OpenFile(dir_, "other.txt", FileAccess::kWrite, &file), 0);
  ASSERT_EQ(host().SetModificationTime(file, {617812672, 0}), 0);
  ASSERT_EQ(host().FileStatus(file, &status), 0);
  EXPECT_EQ(status.modified.seconds, 617812672);
  EXPECT_EQ(status.type, HostFileType::kRegularFile);
  file.Close();

  // Skipped only here, so that modes and times are checked on file systems without attributes too.
  if (!tree_->KeepsExtendedAttributes()) {
    GTEST_SKIP() << "no user extended attributes here";
  }
  std::string value;
  // ENODATA means that the attribute is not set, as opposed to ENOTSUP where none can be kept. A
  // directory is used, so directories must take attributes like files.
  EXPECT_EQ(host().ReadAttribute(dir_, "sub", "user.DOSATTRIB", &value),
            ENODATA);
  ASSERT_EQ(host().WriteAttribute(dir_, "sub", "user.DOSATTRIB", "0x22"), 0);
  ASSERT_EQ(host().ReadAttribute(dir_, "sub", "user.DOSATTRIB", &value), 0);
  EXPECT_EQ(value, "0x22");
}

// Each name is described as Status and then, for a file or directory,
// ReadAttribute describe it on their own.
void ExpectAsTheSingleCallsGive(HostFiles& host, const HostDirectory& directory,
                                const std::string& name,
                                const HostNameDescription& described) {
  // Puts the name into each failure message below; the callers run this in a loop over many names.
  SCOPED_TRACE(name);
  HostStatus status;
  ASSERT_EQ(described.status_error, host.Status(directory, name, &status));
  // An entry without a status has nothing more to compare, and its attribute must not have been
  // asked for.
  if (described.status_error != 0) {
    EXPECT_FALSE(described.attribute_read);
    return;
  }
  EXPECT_EQ(described.status.type, status.type);
  EXPECT_EQ(described.status.permissions, status.permissions);
  EXPECT_EQ(described.status.size, status.size);
  EXPECT_EQ(described.status.modified, status.modified);
  EXPECT_EQ(described.status.changed, status.changed);
  EXPECT_EQ(described.status.device, status.device);
  EXPECT_EQ(described.status.inode, status.inode);
  // Linux keeps user attributes on regular files and directories only, so for links, fifos and the
  // like a read must not even be reported as tried.
  const bool keeps_attributes = status.type == HostFileType::kRegularFile ||
                                status.type == HostFileType::kDirectory;
  ASSERT_EQ(described.attribute_read, keeps_attributes);
  if (!keeps_attributes) return;
  std::string value;
  // The error is compared and not required to be 0: an attribute that is not set or not supported
  // must show the same error both ways.
  EXPECT_EQ(described.attribute_error,
            host.ReadAttribute(directory, name, "user.DOSATTRIB", &value));
  EXPECT_EQ(described.attribute_value, value);
}

TEST_P(HostFilesContractTest, DescribeNamesAnswersAsTheSingleCalls) {
  // Opening a fifo for reading waits for a writer, and there is none here: a host that opened each
  // name to get at its attribute would hang.
  tree_->MakeFifo("dir/fifo");
  const bool keeps = tree_->KeepsExtendedAttributes();
  if (keeps) tree_->SetAttribute("dir/sub", "user.DOSATTRIB", "0x12");
  // One name of each kind: files, a directory, a link, a fifo and "gone", which was never made.
  // The checks by index below depend on this order.
  const std::vector<std::string> names = {"file.txt", "sub",  "link",
                                          "fifo",     "gone", "other.txt"};
  std::vector<HostNameDescription> described;
  host().DescribeNames(dir_, names, "user.DOSATTRIB", &described);
  ASSERT_EQ(described.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    ExpectAsTheSingleCallsGive(host(), dir_, names[i], described[i]);
  }
  EXPECT_EQ(described[0].status.type, HostFileType::kRegularFile);
  EXPECT_EQ(described[0].attribute_error, keeps ? ENODATA : ENOTSUP);
  if (keeps) {
    EXPECT_EQ(described[1].attribute_error, 0);
    EXPECT_EQ(described[1].attribute_value, "0x12");
  }
  EXPECT_EQ(described[2].status.type, HostFileType::kSymbolicLink);
  EXPECT_FALSE(described[2].attribute_read);  // never through the link
  EXPECT_EQ(described[3].status.type, HostFileType::kOther);
  EXPECT_FALSE(described[3].attribute_read);
  EXPECT_EQ(described[4].status_error, ENOENT);
  HostStatus status;
  // The handle must still work after the batch, so DescribeNames may not close it or use it up.
  EXPECT_EQ(host().Status(dir_, ".", &status), 0);
}

// Enough names that the machine's host shares them out over its threads:
// each description still lands at its own name's place.
TEST_P(HostFilesContractTest, DescribeNamesKeepsEachOfManyNamesInPlace) {
  const bool keeps = tree_->KeepsExtendedAttributes();
  std::vector<std::string> names;
  for (int i = 0; i < 400; ++i) {
    char name[16];
    // Every seventh name from 3 on (3, 10, 17 up to 395) is never made, so 57 of the 400 must come
    // back with an error between neighbours that exist.
    std::snprintf(name, sizeof name, i % 7 == 3 ? "gone%03d" : "f%03d", i);
    names.push_back(name);
    if (i % 7 == 3) continue;
    tree_->WriteFile("dir/" + names.back());
    // The value is the index itself, so a description that landed in the wrong place shows. Index
    // 15 gets "15", while 10 is a multiple of 5 but also one of the missing names and gets
    // nothing; hence the double condition in the check below.
    if (keeps && i % 5 == 0) {
      tree_->SetAttribute("dir/" + names.back(), "user.DOSATTRIB",
                          std::to_string(i));
    }
  }
  std::vector<HostNameDescription> described;
  host().DescribeNames(dir_, names, "user.DOSATTRIB", &described);
  ASSERT_EQ(described.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    ExpectAsTheSingleCallsGive(host(), dir_, names[i], described[i]);
    if (keeps && i % 5 == 0 && i % 7 != 3) {
      EXPECT_EQ(described[i].attribute_value, std::to_string(i));
    }
  }
}

// A name whose attribute may not be read keeps its status; its neighbours
// are not touched by the refusal.
TEST_P(HostFilesContractTest, DescribeNamesKeepsARefusalToItsName) {
  if (!tree_->KeepsExtendedAttributes()) {
    GTEST_SKIP() << "no user extended attributes here";
  }
  tree_->WriteFile("dir/secret.txt");
  tree_->KeepAttributesFromOthers("dir/secret.txt");
  const std::vector<std::string> names = {"file.txt", "secret.txt", "sub"};
  // Describes all three names as the other user, then folds the result for one of them into a
  // single int, as AsOtherUser can return no more. A plain value is the attribute's error, 199
  // means that no attribute was read, and 200 and up that the status failed. EACCES is 13, so 13
  // is the refusal wanted here, while 213 would mean that the status was refused too.
  const auto attribute_error_of = [&](std::size_t index) {
    return tree_->AsOtherUser([&] {
      std::vector<HostNameDescription> described;
      host().DescribeNames(dir_, names, "user.DOSATTRIB", &described);
      const HostNameDescription& one = described[index];
      return one.status_error != 0 ? 200 + one.status_error
             : one.attribute_read  ? one.attribute_error
                                   : 199;
    });
  };
  const std::optional<int> secret = attribute_error_of(1);
  // An empty result means that no other user could be had, and the remaining two calls would be
  // empty as well.
  if (!secret) GTEST_SKIP() << "needs root to run as another user";
  EXPECT_EQ(*secret, EACCES);
  // The neighbours have no such attribute, so ENODATA shows that they were really read and did not
  // inherit the refusal.
  EXPECT_EQ(attribute_error_of(0), ENODATA);
  EXPECT_EQ(attribute_error_of(2), ENODATA);
}

// A listing reached again tells by the directory's status whether any name
// came or went.
TEST_P(HostFilesContractTest, ANewOrRemovedNameMovesTheDirectorysChangeTime) {
  if (!tree_->FineChangeTimes()) {
    GTEST_SKIP() << "change times here are too coarse to tell two changes";
  }
  // Each status is taken through the handle opened in SetUp and compared with the one just before
  // it, so each of the three changes has to move the time by itself.
  HostStatus before;
  ASSERT_EQ(host().Status(dir_, ".", &before), 0);
  tree_->WriteFile("dir/new.txt");
  HostStatus with_new;
  ASSERT_EQ(host().Status(dir_, ".", &with_new), 0);
  EXPECT_NE(with_new.changed, before.changed);
  // A rename leaves the number of names as it was, so only the change time gives it away.
  ASSERT_EQ(host().RenameNoReplace(dir_, "new.txt", "renamed.txt"), 0);
  HostStatus renamed;
  ASSERT_EQ(host().Status(dir_, ".", &renamed), 0);
  EXPECT_NE(renamed.changed, with_new.changed);
  ASSERT_EQ(host().Unlink(dir_, "renamed.txt"), 0);
  HostStatus removed;
  ASSERT_EQ(host().Status(dir_, ".", &removed), 0);
  EXPECT_NE(removed.changed, renamed.changed);
}

// A listing as text: each name, the DOS name it is shown under, and what
// its description says.
std::string ListingText(const HostListing& listing) {
  // The naming and the descriptions run in parallel: entry i of one belongs to entry i of the
  // other. Times and inodes are not part of the text, so two equal texts say nothing about them.
  std::string text;
  for (std::size_t i = 0; i < listing.described.size(); ++i) {
    const NamedHostEntry& named = listing.naming.entries()[i];
    const HostNameDescription& described = listing.described[i];
    text += named.host_name + " " + named.listed_name + " " +
            std::to_string(described.status_error) + " " +
            std::to_string(static_cast<int>(described.status.type)) + " " +
            std::to_string(described.status.size) + " " +
            std::to_string(described.attribute_error) + " " +
            described.attribute_value + "\n";
  }
  return text;
}

// What ReadListing hands over, also for a directory a listing before it
// showed (which a host may have read ahead by then), is what the
// directory holds now, as the single calls read it.
TEST_P(HostFilesContractTest, ReadListingGivesWhatTheDirectoryHoldsNow) {
  // Lists through ReadListing, handing it the status the directory has at this moment.
  const auto listed = [&](const HostDirectory& directory) {
    HostStatus now;
    EXPECT_EQ(host().Status(directory, ".", &now), 0);
    std::string text;
    EXPECT_EQ(host().ReadListing(directory, &now,
                                 [&](const HostListing& listing) {
                                   // Assigned and not appended: `use` may be called more than
                                   // once, and then the last listing counts.
                                   text = ListingText(listing);
                                   return 0;
                                 }),
              0);
    return text;
  };
  // The yardstick: the free function ReadHostListing on the same host, in place of the host's own
  // ReadListing.
  const auto read_afresh = [&](const HostDirectory& directory) {
    HostListing listing;
    EXPECT_EQ(ReadHostListing(tree_->host(), directory, &listing), 0);
    return ListingText(listing);
  };
  // Written before "dir" is first listed, so a host that reads ahead from that listing can already
  // find it in "sub".
  tree_->WriteFile("dir/sub/inner.txt");
  EXPECT_EQ(listed(dir_), read_afresh(dir_));
  HostDirectory sub;
  ASSERT_EQ(host().OpenDirectory(dir_, "sub", &sub), 0);
  EXPECT_EQ(listed(sub), read_afresh(sub));
  // Listed again after a new name, a name gone and a refusal of `use`.
  EXPECT_EQ(listed(dir_), read_afresh(dir_));
  // Added past any cache after "sub" has been listed. A listing kept from then lacks the name and
  // must not be handed out again.
  tree_->WriteFile("dir/sub/new.txt");
  EXPECT_EQ(listed(sub), read_afresh(sub));
  // This change goes through the host itself, unlike the new file above; both ways must show in
  // the next listing.
  ASSERT_EQ(host().Unlink(sub, "inner.txt"), 0);
  EXPECT_EQ(listed(sub), read_afresh(sub));
  int calls = 0;
  // The error `use` returns becomes the result of ReadListing. No status is passed here, which
  // must be allowed, and `use` has to run at least once, though not exactly once.
  EXPECT_EQ(host().ReadListing(sub, nullptr,
                               [&](const HostListing&) {
                                 ++calls;
                                 return EIO;
                               }),
            EIO);
  EXPECT_GE(calls, 1);
  EXPECT_EQ(
      host().ReadListing(root_, nullptr, [](const HostListing&) { return 0; }),
      0);
}

// The cached variants repeat the contract over both kinds of tree, so a difference between
// "Machine" and "CachedMachine" points to the caching layers. The names end up in the test names,
// so they have to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Hosts, HostFilesContractTest,
    ::testing::Values(
        TreeMaker{"Machine",
                  [] { return std::unique_ptr<Tree>(new MachineTree()); }},
        TreeMaker{"InMemory",
                  [] { return std::unique_ptr<Tree>(new MemoryTree(true)); }},
        TreeMaker{"InMemoryWithoutAttributes",
                  [] { return std::unique_ptr<Tree>(new MemoryTree(false)); }},
        TreeMaker{"CachedMachine",
                  [] {
                    return std::unique_ptr<Tree>(
                        new CachedTree(std::make_unique<MachineTree>()));
                  }},
        TreeMaker{"CachedInMemory",
                  [] {
                    return std::unique_ptr<Tree>(
                        new CachedTree(std::make_unique<MemoryTree>(true)));
                  }}),
    [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace kelvaro::platform
