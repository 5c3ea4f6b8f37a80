// The DOS view over the in-memory host, for what a real disk will not do on
// request: file systems that cannot refuse a replacement, keep no extended
// attributes or fail while reading one.
#include "platform/files/dos_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dos/dos_attributes.h"
#include "support/in_memory_host.h"

namespace kelvaro::platform {
namespace {

using testing::HostOperation;
using Names = std::vector<std::string>;

class DosViewTest : public ::testing::Test {
 protected:
  DosViewTest() { host.MakeDirectory("/c"); }
  DosViewFileSystem View() {
    return DosViewFileSystem(host,
                             DriveMap::FromEnvironment({"KELVARO_DRIVE_C=/c"}));
  }

  testing::InMemoryHost host;
};

TEST_F(DosViewTest, WithoutANoReplaceRenameALinkAndARemovalStandIn) {
  host.WriteFile("/c/old.arc", "archive");
  host.Fail(HostOperation::kRename, "/c/", EINVAL);
  DosViewFileSystem files = View();
  ASSERT_EQ(files.RenameWithinDirectory("C:\\OLD.ARC", "OLD.PAK"), 0);
  EXPECT_EQ(host.Names("/c"), Names{"old.pak"});
  EXPECT_EQ(host.Content("/c/old.pak"), "archive");
  // The stand-in never replaces either.
  host.WriteFile("/c/KEEP.ARC", "keep");
  host.WriteFile("/c/keep.pak", "taken");
  EXPECT_EQ(files.RenameWithinDirectory("C:\\KEEP.ARC", "KEEP.PAK"), EEXIST);
  EXPECT_EQ(host.Content("/c/keep.pak"), "taken");
}

TEST_F(DosViewTest, AFailedRemovalTakesTheNewLinkAwayAgain) {
  host.WriteFile("/c/old.arc", "archive");
  host.Fail(HostOperation::kRename, "/c/", ENOSYS);
  host.Fail(HostOperation::kUnlink, "/c/old.arc", EROFS);
  DosViewFileSystem files = View();
  EXPECT_EQ(files.RenameWithinDirectory("C:\\OLD.ARC", "OLD.PAK"), EROFS);
  // Never two names, never none.
  EXPECT_EQ(host.Names("/c"), Names{"old.arc"});
}

TEST_F(DosViewTest, AFileSystemWithoutExtendedAttributesKeepsOnlyReadOnly) {
  host.WriteFile("/c/FILE.TXT");
  host.DropExtendedAttributes();
  DosViewFileSystem files = View();
  std::uint8_t attribute = 0;
  ASSERT_EQ(files.GetAttribute("C:\\FILE.TXT", &attribute), 0);
  EXPECT_EQ(attribute, 32);
  // Hidden cannot be kept; read-only can, and the call does not fail.
  ASSERT_EQ(files.SetAttribute("C:\\FILE.TXT", 1 | 2 | 32), 0);
  ASSERT_EQ(files.GetAttribute("C:\\FILE.TXT", &attribute), 0);
  EXPECT_EQ(attribute, 1 | 32);
  EXPECT_EQ(host.Permissions("/c/FILE.TXT") & 0200, 0u);
}

TEST_F(DosViewTest, OnlyADeviceFailureReadingTheStoredAttributeIsAnError) {
  host.WriteFile("/c/BROKEN.TXT");
  host.WriteFile("/c/DENIED.TXT");
  host.Fail(HostOperation::kReadAttribute, "/c/BROKEN.TXT", EIO);
  host.Fail(HostOperation::kReadAttribute, "/c/DENIED.TXT", EACCES);
  DosViewFileSystem files = View();
  std::uint8_t attribute = 0;
  EXPECT_EQ(files.GetAttribute("C:\\BROKEN.TXT", &attribute), EIO);
  std::vector<DosDirectoryEntry> entries;
  EXPECT_EQ(files.ListDirectory("C:\\", &entries), EIO);
  ASSERT_EQ(files.GetAttribute("C:\\DENIED.TXT", &attribute), 0);
  EXPECT_EQ(attribute, 32);
}

TEST_F(DosViewTest, TheListingIsInDosOrderWhateverTheHostsOrder) {
  for (const char* name :
       {"zeta.txt", "My Collection.arc", "ALPHA.ARC", "!first", "alpha.arc"}) {
    host.WriteFile(std::string("/c/") + name);
  }
  host.MakeDirectory("/c/SUB");
  DosViewFileSystem files = View();
  std::vector<DosDirectoryEntry> entries;
  ASSERT_EQ(files.ListDirectory("C:\\", &entries), 0);
  Names names;
  for (const DosDirectoryEntry& entry : entries) {
    names.push_back(entry.dos_name);
  }
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(names.size(), 6u);
  EXPECT_EQ(names.front(), "!FIRST");
}

TEST_F(DosViewTest, NoDirectoryStaysOpenOnceAnOutsideProgramRan) {
  host.MakeDirectory("/c/A/B");
  DosViewFileSystem files = View();
  std::vector<DosDirectoryEntry> entries;
  ASSERT_EQ(files.ListDirectory("C:\\A\\B\\", &entries), 0);
  EXPECT_EQ(host.open_handles(), 3u);  // the chain C:\, A, B
  files.OutsideProgramRan();
  EXPECT_EQ(host.open_handles(), 0u);
}

}  // namespace
}  // namespace kelvaro::platform
