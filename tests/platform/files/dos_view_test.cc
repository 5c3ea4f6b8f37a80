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

// The names of a listing but "." and "..".
Names NamesOf(const std::vector<DosDirectoryEntry>& entries) {
  Names names;
  for (const DosDirectoryEntry& entry : entries) {
    if (entry.dos_name != "." && entry.dos_name != "..") {
      names.push_back(entry.dos_name);
    }
  }
  return names;
}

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
  // A listing leaves the entry out, names it, and lists the rest.
  std::vector<DosDirectoryEntry> entries;
  EXPECT_EQ(files.ListDirectory("C:\\", &entries), 0);
  EXPECT_EQ(NamesOf(entries), Names{"DENIED.TXT"});
  const std::vector<EntryLeftOut> left_out = {{"/c/BROKEN.TXT", EIO}};
  EXPECT_EQ(files.TakeEntriesLeftOut(), left_out);
  ASSERT_EQ(files.GetAttribute("C:\\DENIED.TXT", &attribute), 0);
  EXPECT_EQ(attribute, 32);
}

// An entry whose status fails for any reason but its absence is left out
// of the listing and named; the rest of the directory is listed. One gone
// since the names were read is left out without a word.
TEST_F(DosViewTest, AnEntryThatCannotBeDescribedIsLeftOutAndNamed) {
  const int errors[] = {ENOTCONN, ESTALE, ETIMEDOUT, EOVERFLOW,
                        EACCES,   EIO,    ENOMEDIUM, ENOENT};
  for (const int error : errors) {
    testing::InMemoryHost faulty;
    faulty.MakeDirectory("/c/MNT");
    faulty.WriteFile("/c/A.ARC");
    faulty.WriteFile("/c/SUB/Z.ARC");
    faulty.Fail(HostOperation::kStatus, "/c/MNT", error);
    DosViewFileSystem files(faulty,
                            DriveMap::FromEnvironment({"KELVARO_DRIVE_C=/c"}));
    std::vector<DosDirectoryEntry> entries;
    ASSERT_EQ(files.ListDirectory("C:\\", &entries), 0) << error;
    EXPECT_EQ(NamesOf(entries), (Names{"A.ARC", "SUB"})) << error;
    const std::vector<EntryLeftOut> named =
        error == ENOENT ? std::vector<EntryLeftOut>{}
                        : std::vector<EntryLeftOut>{{"/c/MNT", error}};
    EXPECT_EQ(files.TakeEntriesLeftOut(), named) << error;
    // Taken once.
    EXPECT_TRUE(files.TakeEntriesLeftOut().empty()) << error;
    // A listing that fails as a whole names nothing of its own.
    faulty.Fail(HostOperation::kReadNames, "/c/SUB", error);
    faulty.Fail(HostOperation::kStatus, "/c/SUB/Z.ARC", error);
    EXPECT_EQ(files.ListDirectory("C:\\SUB\\", &entries), error) << error;
    EXPECT_TRUE(files.TakeEntriesLeftOut().empty()) << error;
  }
}

// A stamp read and written back, also onto the file under another name
// after an archiver moved its time, gives the host time it was read from,
// to the nanosecond.
TEST_F(DosViewTest, AStampWrittenBackGivesTheExactTimeItWasReadFrom) {
  host.WriteFile("/c/OLD.ARC");
  const HostTime read_from{631152005, 700000000};
  host.SetExactModificationTime("/c/OLD.ARC", read_from);
  DosViewFileSystem files = View();
  DosStamp stamp;
  ASSERT_EQ(files.ReadStamp("C:\\OLD.ARC", &stamp), 0);
  EXPECT_EQ(stamp, DosStampOfHostTime(631152004));
  ASSERT_EQ(files.RenameWithinDirectory("C:\\OLD.ARC", "OLD.PAK"), 0);
  host.SetExactModificationTime("/c/OLD.PAK", {700000000, 0});
  ASSERT_EQ(files.WriteStamp("C:\\OLD.PAK", stamp), 0);
  EXPECT_EQ(host.ExactModificationTime("/c/OLD.PAK"), read_from);
  // Another stamp is written as the stamp's own time.
  const DosStamp other = DosStampOfHostTime(631152010);
  ASSERT_EQ(files.WriteStamp("C:\\OLD.PAK", other), 0);
  EXPECT_EQ(host.ExactModificationTime("/c/OLD.PAK"),
            (HostTime{HostTimeOfDosStamp(other), 0}));
}

// A new host name is taken by any host name differing from it only in
// letter case, long names as plain ones; the check and the rename agree.
TEST_F(DosViewTest, ARenameToAHostNameOfAnotherCaseIsRefusedAsTaken) {
  struct Case {
    const char* source;
    const char* other;  // already in the directory
    int expected;
  };
  const Case cases[] = {
      {"y.arc", "Y.PAK", EEXIST},
      {"Doom shareware.arc", "Doom shareware.PAK", EEXIST},
      {"Doom shareware.arc", "DOOM SHAREWARE.pak", EEXIST},
      {"Doom shareware.arc", "Doom shareware.pak.old", 0},
      {"Doom shareware.arc", "Doom shareware2.PAK", 0},
  };
  for (const Case& c : cases) {
    testing::InMemoryHost twins;
    twins.WriteFile(std::string("/c/") + c.source, "archive");
    twins.WriteFile(std::string("/c/") + c.other, "other");
    DosViewFileSystem files(twins,
                            DriveMap::FromEnvironment({"KELVARO_DRIVE_C=/c"}));
    std::vector<DosDirectoryEntry> entries;
    ASSERT_EQ(files.ListDirectory("C:\\", &entries), 0);
    std::string source;
    for (const DosDirectoryEntry& entry : entries) {
      if (entry.dos_name.ends_with(".ARC")) source = entry.dos_name;
    }
    const std::string new_name = source.substr(0, source.size() - 3) + "PAK";
    EXPECT_EQ(files.CheckRenameFree("C:\\" + source, new_name), c.expected)
        << c.source << " beside " << c.other;
    EXPECT_EQ(files.RenameWithinDirectory("C:\\" + source, new_name),
              c.expected)
        << c.source << " beside " << c.other;
    EXPECT_EQ(twins.Exists(std::string("/c/") + c.source), c.expected != 0)
        << c.source;
  }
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
