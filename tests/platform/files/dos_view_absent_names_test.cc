// Names the view has just found to reach no entry: asked about again with
// nothing in between (the new name of an archive, then whether its rename
// may have it), they cost no second look-up; once anything may have
// changed the directory, they are looked up afresh.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <string>

#include "platform/files/dos_view.h"
#include "support/in_memory_host.h"

namespace kelvaro::platform {
namespace {

using testing::InMemoryHost;

// Counts the look-ups of each name that found nothing.
class CountingHost : public InMemoryHost {
 public:
  int Status(const HostDirectory& directory, const std::string& name,
             HostStatus* status) override {
    const int error = InMemoryHost::Status(directory, name, status);
    if (error == ENOENT) ++failed_[name];
    return error;
  }
  int Failed(const std::string& name) const {
    const auto found = failed_.find(name);
    return found == failed_.end() ? 0 : found->second;
  }
  int FailedInAll() const {
    int total = 0;
    for (const auto& [name, count] : failed_) total += count;
    return total;
  }

 private:
  std::map<std::string, int> failed_;
};

// Drive C: with two archives and a subdirectory.
class TwoArchivesHost : public CountingHost {
 public:
  TwoArchivesHost() {
    MakeDirectory("/c");
    MakeDirectory("/c/SUB");
    WriteFile("/c/A.ARC", "archive");
    WriteFile("/c/B.ARC", "other");
  }
};

DosViewFileSystem ViewOf(HostFiles& host) {
  return DosViewFileSystem(host,
                           DriveMap::FromEnvironment({"KELVARO_DRIVE_C=/c"}));
}

class DosViewAbsentNamesTest : public ::testing::Test {
 protected:
  DosViewAbsentNamesTest() : files(ViewOf(host)) {}

  int AttributeOf(const std::string& dos_path) {
    std::uint8_t attribute = 0;
    return files.GetAttribute(dos_path, &attribute);
  }

  TwoArchivesHost host;
  DosViewFileSystem files;
};

// The look-ahead and the turn both ask whether the new name is taken and
// then whether the rename may have it: each spelling is looked up once.
TEST_F(DosViewAbsentNamesTest, TheNewNameIsLookedUpOnceForBothQuestions) {
  EXPECT_EQ(AttributeOf("C:\\A.PAK"), ENOENT);
  const int after_first = host.FailedInAll();
  EXPECT_GT(after_first, 0);
  EXPECT_EQ(files.CheckRenameFree("C:\\A.ARC", "A.PAK"), 0);
  EXPECT_EQ(AttributeOf("C:\\A.PAK"), ENOENT);
  EXPECT_EQ(host.FailedInAll(), after_first);
  EXPECT_EQ(host.Failed("A.PAK"), 1);
  EXPECT_EQ(host.Failed("a.pak"), 1);
}

// Each way the name may have come to exist since it was found absent: the
// answer is looked up again and finds it.
TEST(DosViewAbsentNamesTableTest, TheAnswerIsLookedUpAgainOnceAnythingChanged) {
  struct Case {
    const char* what;
    std::function<void(CountingHost&, DosViewFileSystem&)> between;
    const char* asked;    // found afterwards
    const char* renamed;  // whose rename to A.PAK is then refused
  };
  const Case cases[] = {
      {"an outside program made it",
       [](CountingHost& host, DosViewFileSystem& files) {
         host.WriteFile("/c/a.pak", "made");
         files.OutsideProgramRan();
       },
       "C:\\A.PAK", "C:\\B.ARC"},
      {"the view renamed another file to it",
       [](CountingHost&, DosViewFileSystem& files) {
         ASSERT_EQ(files.RenameWithinDirectory("C:\\B.ARC", "A.PAK"), 0);
       },
       "C:\\A.PAK", "C:\\A.ARC"},
      {"the view renamed the file itself to it",
       [](CountingHost&, DosViewFileSystem& files) {
         ASSERT_EQ(files.RenameWithinDirectory("C:\\A.ARC", "A.PAK"), 0);
       },
       "C:\\A.PAK", "C:\\B.ARC"},
      {"the view changed an attribute after an outside program made it",
       [](CountingHost& host, DosViewFileSystem& files) {
         host.WriteFile("/c/A.PAK", "made");
         ASSERT_EQ(files.SetAttribute("C:\\B.ARC", 0x21), 0);
       },
       "C:\\A.PAK", "C:\\B.ARC"},
      {"the same name in another directory",
       [](CountingHost& host, DosViewFileSystem&) {
         host.WriteFile("/c/SUB/A.PAK", "there");
       },
       "C:\\SUB\\A.PAK", nullptr},
  };
  for (const Case& c : cases) {
    TwoArchivesHost host;
    DosViewFileSystem files = ViewOf(host);
    std::uint8_t attribute = 0;
    ASSERT_EQ(files.GetAttribute("C:\\A.PAK", &attribute), ENOENT) << c.what;
    ASSERT_EQ(files.GetAttribute("C:\\SUB\\X.PAK", &attribute), ENOENT);
    ASSERT_EQ(files.GetAttribute("C:\\A.PAK", &attribute), ENOENT);
    c.between(host, files);
    EXPECT_EQ(files.GetAttribute(c.asked, &attribute), 0) << c.what;
    if (c.renamed != nullptr) {
      EXPECT_EQ(files.CheckRenameFree(c.renamed, "A.PAK"), EEXIST) << c.what;
    }
  }
}

// A name of the form of an alias may reach an entry by its alias alone:
// its plain spellings found absent never answer for it.
TEST_F(DosViewAbsentNamesTest, ANameOfAliasFormIsStillFoundByItsAlias) {
  host.WriteFile("/c/My Collection.pak", "long");
  std::vector<DosDirectoryEntry> entries;
  ASSERT_EQ(files.ListDirectory("C:\\", &entries), 0);
  std::string alias;
  for (const DosDirectoryEntry& entry : entries) {
    if (entry.dos_name.find('~') != std::string::npos) alias = entry.dos_name;
  }
  ASSERT_FALSE(alias.empty());
  EXPECT_EQ(AttributeOf("C:\\" + alias), 0);
  EXPECT_EQ(AttributeOf("C:\\" + alias), 0);
  std::string host_path;
  ASSERT_EQ(files.ResolveExistingPath("C:\\" + alias, &host_path), 0);
  EXPECT_EQ(host_path, "/c/My Collection.pak");
}

}  // namespace
}  // namespace kelvaro::platform
