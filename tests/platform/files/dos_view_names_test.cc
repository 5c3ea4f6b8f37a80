// The DOS names of the view over the in-memory host: every entry listed
// under one name that reaches it, plain names found and renamed without
// reading the directory, renames that keep the host base and are refused
// where the new name is taken, and what the view keeps between lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dos/dos_name_scheme.h"
#include "dos/dos_names.h"
#include "platform/files/dos_view.h"
#include "support/in_memory_host.h"

namespace kelvaro::platform {
namespace {

using testing::HostOperation;
using testing::InMemoryHost;
using Names = std::vector<std::string>;

DosViewFileSystem ViewOf(InMemoryHost& host) {
  return DosViewFileSystem(host,
                           DriveMap::FromEnvironment({"KELVARO_DRIVE_C=/c"}));
}

// Each file holds its own host name, so that what a DOS name reaches shows.
void MakeFiles(InMemoryHost& host, const std::string& directory,
               const Names& names) {
  host.MakeDirectory(directory);
  for (const std::string& name : names) {
    host.WriteFile(directory + "/" + name, name);
  }
}

// The DOS names of a listing, "." and ".." left out.
Names ListedNames(DosViewFileSystem& files, const std::string& directory) {
  std::vector<DosDirectoryEntry> entries;
  EXPECT_EQ(files.ListDirectory(directory, &entries), 0) << directory;
  Names names;
  for (const DosDirectoryEntry& entry : entries) {
    if (entry.dos_name != "." && entry.dos_name != "..") {
      names.push_back(entry.dos_name);
    }
  }
  return names;
}

// The host path that a DOS path reaches, or "errno N".
std::string Reached(DosViewFileSystem& files, const std::string& dos_path) {
  std::string host_path;
  const int error = files.ResolveExistingPath(dos_path, &host_path);
  return error == 0 ? host_path : "errno " + std::to_string(error);
}

// Host name to listed DOS name, through the view: each listed name is
// resolved back to the host path it reaches.
std::map<std::string, std::string> ListedByHost(DosViewFileSystem& files,
                                                const std::string& dos_dir,
                                                const std::string& host_dir) {
  std::map<std::string, std::string> by_host;
  for (const std::string& dos_name : ListedNames(files, dos_dir)) {
    const std::string host_path = Reached(files, dos_dir + dos_name);
    EXPECT_TRUE(host_path.starts_with(host_dir + "/")) << dos_name;
    const std::string host_name = host_path.substr(host_dir.size() + 1);
    EXPECT_TRUE(by_host.emplace(host_name, dos_name).second)
        << dos_name << " and another name reach " << host_name;
  }
  return by_host;
}

// The alias of a host name among the names its directory has now.
std::string AliasIn(const InMemoryHost& host, const std::string& directory,
                    const std::string& host_name) {
  const NamedDirectory named = NameDirectory(host.Names(directory));
  for (const NamedHostEntry& entry : named.entries()) {
    if (entry.host_name == host_name) return entry.alias;
  }
  ADD_FAILURE() << "no " << host_name << " in " << directory;
  return "";
}

// A file collection: long names sharing their start, some with several
// dots, case twins, an irregular case, hidden names and long-named
// subdirectories.
Names FileArea(int long_names, int dotted_names) {
  Names names;
  char name[64];
  for (int i = 0; i < long_names; ++i) {
    std::snprintf(name, sizeof name, "Collection of shareware %04d.arc", i);
    names.emplace_back(name);
  }
  for (int i = 0; i < dotted_names; ++i) {
    std::snprintf(name, sizeof name, "coll%d.long.arc", i);
    names.emplace_back(name);
  }
  for (const char* other :
       {"T.ARC", "t.arc", "MIXED.ARC", "Mixed.Arc", "mixed.arc", "McAfee.arc",
        "x.aRc", "notes.arcx", ".hidden", ".collection 26.arc", "README"}) {
    names.emplace_back(other);
  }
  return names;
}

// Two host names made from the pattern (with one number) that try the same
// alias base first, the earlier in byte order first.
std::pair<std::string, std::string> FirstAliasesCollide(const char* pattern) {
  std::map<std::string, std::string> by_candidate;
  char name[64];
  for (int i = 0; i < 10000; ++i) {
    std::snprintf(name, sizeof name, pattern, i);
    const auto [found, inserted] =
        by_candidate.emplace(AliasBaseCandidate(name, 0), name);
    if (!inserted) return {found->second, name};
  }
  ADD_FAILURE() << "no two names of " << pattern << " collide";
  return {};
}

TEST(DosViewNamesTest, EveryEntryIsListedOnceUnderANameThatReachesIt) {
  const Names names = FileArea(1500, 200);
  InMemoryHost host;
  MakeFiles(host, "/c/AREA", names);
  host.MakeDirectory("/c/AREA/Collection of shareware, more");
  DosViewFileSystem files = ViewOf(host);
  const std::map<std::string, std::string> listed =
      ListedByHost(files, "C:\\AREA\\", "/c/AREA");
  EXPECT_EQ(listed.size(), names.size() + 1);
  for (const std::string& name : names) {
    EXPECT_TRUE(listed.count(name)) << name << " is not reached by any name";
  }
  EXPECT_EQ(listed.at("T.ARC"), "T.ARC");
  EXPECT_EQ(listed.at("MIXED.ARC"), "MIXED.ARC");
  EXPECT_TRUE(HasAliasShape(listed.at("t.arc")));
  EXPECT_TRUE(HasAliasShape(listed.at("mixed.arc")));
  EXPECT_TRUE(HasAliasShape(listed.at("McAfee.arc")));
  std::uint8_t attribute = 0;
  ASSERT_EQ(files.GetAttribute("C:\\AREA\\" + listed.at(".hidden"), &attribute),
            0);
  EXPECT_EQ(attribute, 2 | 32);
  ASSERT_EQ(files.GetAttribute(
                "C:\\AREA\\" + listed.at("Collection of shareware, more"),
                &attribute),
            0);
  EXPECT_EQ(attribute, 16);

  // The names depend on the set of host names, not on the order the host
  // hands them out in.
  InMemoryHost reversed_host;
  MakeFiles(reversed_host, "/c/AREA", Names(names.rbegin(), names.rend()));
  reversed_host.MakeDirectory("/c/AREA/Collection of shareware, more");
  DosViewFileSystem reversed = ViewOf(reversed_host);
  EXPECT_EQ(ListedByHost(reversed, "C:\\AREA\\", "/c/AREA"), listed);
}

TEST(DosViewNamesTest, SubdirectoriesWhoseFirstAliasesCollideAreBothEntered) {
  const auto [earlier, later] =
      FirstAliasesCollide("Shareware from the nineties %04d");
  const Names pair = {earlier, later};
  InMemoryHost host;
  for (const std::string& directory : pair) {
    host.WriteFile("/c/" + directory + "/INSIDE.ARC", directory);
  }
  DosViewFileSystem files = ViewOf(host);
  const Names listed = ListedNames(files, "C:\\");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_NE(listed[0], listed[1]);
  std::set<std::string> entered;
  for (const std::string& dos_name : listed) {
    EXPECT_EQ(ListedNames(files, "C:\\" + dos_name + "\\"),
              Names{"INSIDE.ARC"});
    EXPECT_EQ(files.ChangeDirectory("C:\\" + dos_name), 0);
    entered.insert(Reached(files, "C:\\" + dos_name + "\\INSIDE.ARC"));
  }
  EXPECT_EQ(entered, (std::set<std::string>{"/c/" + pair[0] + "/INSIDE.ARC",
                                            "/c/" + pair[1] + "/INSIDE.ARC"}));
}

TEST(DosViewNamesTest, PlainNamesAreFoundAndRenamedWithoutReadingTheDirectory) {
  InMemoryHost host;
  MakeFiles(host, "/c/BIG",
            {"old.arc", "T.ARC", "t.arc", "Mixed.Arc", "My Collection.arc",
             "McAfee.arc"});
  DosViewFileSystem files = ViewOf(host);
  const std::string alias = AliasIn(host, "/c/BIG", "My Collection.arc");
  host.Fail(HostOperation::kReadNames, "/c/BIG", EACCES);
  std::uint8_t attribute = 0;
  EXPECT_EQ(files.GetAttribute("C:\\BIG\\OLD.ARC", &attribute), 0);
  EXPECT_EQ(files.GetAttribute("C:\\BIG\\mixed.arc", &attribute), 0);
  DosStamp stamp;
  EXPECT_EQ(files.ReadStamp("C:\\BIG\\T.ARC", &stamp), 0);
  // Neither a plain spelling nor of the form of an alias: known absent.
  EXPECT_EQ(files.GetAttribute("C:\\BIG\\MCAFEE.ARC", &attribute), ENOENT);
  // Only a name of the form of an alias needs the directory.
  EXPECT_EQ(files.GetAttribute("C:\\BIG\\" + alias, &attribute), EACCES);

  EXPECT_EQ(files.RenameWithinDirectory("C:\\BIG\\OLD.ARC", "OLD.PAK"), 0);
  EXPECT_EQ(files.RenameWithinDirectory("C:\\BIG\\T.ARC", "T.PAK"), 0);
  EXPECT_EQ(files.RenameWithinDirectory("C:\\BIG\\MIXED.ARC", "MIXED.PAK"), 0);
  EXPECT_EQ(files.WriteStamp("C:\\BIG\\MIXED.PAK", stamp), 0);
  EXPECT_EQ(Reached(files, "C:\\BIG\\OLD.PAK"), "/c/BIG/old.pak");
  EXPECT_EQ(Reached(files, "C:\\BIG\\T.PAK"), "/c/BIG/T.PAK");
  EXPECT_EQ(Reached(files, "C:\\BIG\\MIXED.PAK"), "/c/BIG/Mixed.Pak");
  // t.arc, no longer outranked, now holds T.ARC.
  EXPECT_EQ(Reached(files, "C:\\BIG\\T.ARC"), "/c/BIG/t.arc");
}

// A new name given in a table row: "*.EXT" is the base of the name the
// source was reached by with that extension, "HOST:EXT" the base of HOST's
// alias with that extension, anything else the name itself.
std::string NewNameFromRow(const InMemoryHost& host, const std::string& given,
                           const std::string& row_name) {
  if (row_name.starts_with("*.")) {
    const std::string extension = row_name.substr(2);
    return std::string(DosBase(given)) +
           (extension.empty() ? "" : "." + extension);
  }
  const std::size_t colon = row_name.rfind(':');
  if (colon == std::string::npos) return row_name;
  return std::string(DosBase(AliasIn(host, "/c", row_name.substr(0, colon)))) +
         "." + row_name.substr(colon + 1);
}

TEST(DosViewNamesTest, RenameKeepsTheHostBaseOrIsRefused) {
  struct Case {
    Names host_names;
    const char* source;
    bool by_alias;         // else by its plain name
    const char* new_name;  // see NewNameFromRow
    int result;
    const char* renamed;  // the new host name, when renamed
  };
  const Case cases[] = {
      {{"old.arc"}, "old.arc", false, "OLD.PAK", 0, "old.pak"},
      {{"OLD.ARC"}, "OLD.ARC", false, "OLD.PAK", 0, "OLD.PAK"},
      {{"Mixed.Arc"}, "Mixed.Arc", false, "MIXED.PAK", 0, "Mixed.Pak"},
      {{"T.ARC", "t.arc"}, "T.ARC", false, "T.PAK", 0, "T.PAK"},
      {{"T.ARC", "t.arc"}, "t.arc", true, "*.PAK", 0, "t.pak"},
      {{"T.PAK", "t.arc"}, "t.arc", false, "T.PAK", EEXIST, nullptr},
      {{"My Collection.arc"},
       "My Collection.arc",
       true,
       "*.PAK",
       0,
       "My Collection.pak"},
      {{"x.aRc"}, "x.aRc", true, "*.PAK", 0, "x.pAk"},
      {{"notes.arcx"}, "notes.arcx", true, "*.PAK", 0, "notes.arcx.pak"},
      {{"old.arc"}, "old.arc", false, "NEW.PAK", 0, "new.pak"},
      {{"Old.arc"}, "Old.arc", false, "NEW.PAK", 0, "NEW.PAK"},
      {{"old.arc"}, "old.arc", false, "OLD~1AB.PAK", 0, "old~1ab.pak"},
      // Taken by a plain spelling, by the one host name whose alias it
      // would be, or by the source itself.
      {{"old.arc", "Old.Pak"}, "old.arc", false, "OLD.PAK", EEXIST, nullptr},
      {{"My Collection.arc", "My Collection.pak"},
       "My Collection.arc",
       true,
       "*.PAK",
       EEXIST,
       nullptr},
      {{"old.arc"}, "old.arc", false, "OLD.ARC", EEXIST, nullptr},
      // mixed.pak would take MIXED.PAK from Mixed.Pak, but not from
      // MIXED.PAK, which holds it whatever else exists.
      {{"MIXED.ARC", "Mixed.Pak", "mixed.arc"},
       "mixed.arc",
       true,
       "*.PAK",
       EEXIST,
       nullptr},
      {{"MIXED.PAK", "Mixed.Pak", "mixed.arc"},
       "mixed.arc",
       true,
       "*.PAK",
       0,
       "mixed.pak"},
      // No host name that keeps the base can carry an irregular case onto
      // two letters.
      {{"x.aRc"}, "x.aRc", true, "*.PA", EEXIST, nullptr},
      // Another entry's alias, and a free name on another entry's alias
      // base (the new valid name would move that alias): both need the
      // directory named.
      {{"old.arc", "Long name.arc"},
       "old.arc",
       false,
       "Long name.arc:ARC",
       EEXIST,
       nullptr},
      {{"old.arc", "Long name.arc"},
       "old.arc",
       false,
       "Long name.arc:TXT",
       EEXIST,
       nullptr},
      // REN finds no directory and no hidden file.
      {{".secret.arc"}, ".secret.arc", true, "*.PAK", ENOENT, nullptr},
  };
  for (const Case& c : cases) {
    InMemoryHost host;
    MakeFiles(host, "/c", c.host_names);
    DosViewFileSystem files = ViewOf(host);
    const std::string given =
        c.by_alias ? AliasIn(host, "/c", c.source) : UpperAscii(c.source);
    const std::string new_name = NewNameFromRow(host, given, c.new_name);
    const std::string trace =
        std::string(c.source) + " as " + given + " to " + new_name;
    ASSERT_EQ(files.RenameWithinDirectory("C:\\" + given, new_name), c.result)
        << trace;
    Names expected = c.host_names;
    if (c.renamed != nullptr) {
      std::replace(expected.begin(), expected.end(), std::string(c.source),
                   std::string(c.renamed));
      EXPECT_EQ(Reached(files, "C:\\" + new_name),
                "/c/" + std::string(c.renamed))
          << trace;
      EXPECT_EQ(host.Content("/c/" + std::string(c.renamed)), c.source);
    }
    Names now = host.Names("/c");
    std::sort(now.begin(), now.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(now, expected) << trace;
  }
}

TEST(DosViewNamesTest, AFailedLookupOfTheNewNameRefusesTheRenameWithItsError) {
  InMemoryHost host;
  MakeFiles(host, "/c", {"old.arc"});
  host.Fail(HostOperation::kStatus, "/c/Old.Pak", EIO);
  DosViewFileSystem files = ViewOf(host);
  EXPECT_EQ(files.RenameWithinDirectory("C:\\OLD.ARC", "OLD.PAK"), EIO);
  EXPECT_EQ(host.Names("/c"), Names{"old.arc"});
}

// The run's own order over one directory: the listing, then each visible
// archive by its listed name, the stamp read, renamed to .PAK and stamped under
// the new name. Every archive keeps its host base, and no rename moves another
// entry's name.
TEST(DosViewNamesTest, ConvertingEveryArchiveInListingOrderMovesNoOtherName) {
  InMemoryHost host;
  MakeFiles(host, "/c", FileArea(60, 20));
  DosViewFileSystem files = ViewOf(host);
  std::map<std::string, std::string> before = ListedByHost(files, "C:\\", "/c");
  for (const std::string& dos_name : ListedNames(files, "C:\\")) {
    std::uint8_t attribute = 0;
    ASSERT_EQ(files.GetAttribute("C:\\" + dos_name, &attribute), 0);
    // The scan's search passes hidden entries over.
    if (!dos_name.ends_with(".ARC") || (attribute & 2) != 0) continue;
    const std::string host_name = Reached(files, "C:\\" + dos_name).substr(3);
    const std::string new_name = std::string(DosBase(dos_name)) + ".PAK";
    DosStamp stamp;
    ASSERT_EQ(files.ReadStamp("C:\\" + dos_name, &stamp), 0) << dos_name;
    ASSERT_EQ(files.RenameWithinDirectory("C:\\" + dos_name, new_name), 0)
        << dos_name;
    ASSERT_EQ(files.WriteStamp("C:\\" + new_name, stamp), 0) << new_name;
    const std::string renamed = Reached(files, "C:\\" + new_name).substr(3);
    EXPECT_EQ(host.Content("/c/" + renamed), host_name);
    EXPECT_EQ(renamed.substr(0, renamed.rfind('.')),
              host_name.substr(0, host_name.rfind('.')));
    std::map<std::string, std::string> after =
        ListedByHost(files, "C:\\", "/c");
    for (const auto& [other, name] : before) {
      if (other == host_name) continue;
      // A twin outranked by the renamed entry now holds the plain name;
      // its alias, the name listed before, reaches it all the same.
      if (after.at(other) != name) {
        EXPECT_EQ(after.at(other), before.at(host_name)) << other;
        EXPECT_EQ(Reached(files, "C:\\" + name), "/c/" + other);
      }
    }
    before = std::move(after);
  }
  for (const std::string& name : host.Names("/c")) {
    EXPECT_FALSE(name.front() != '.' && UpperAscii(name).ends_with(".ARC"))
        << name << " left";
  }
  EXPECT_TRUE(host.Exists("/c/t.pak"));
  EXPECT_TRUE(host.Exists("/c/Mixed.Pak"));
  EXPECT_TRUE(host.Exists("/c/mixed.pak"));
  EXPECT_TRUE(host.Exists("/c/x.pAk"));
  EXPECT_TRUE(host.Exists("/c/Collection of shareware 0059.pak"));
  EXPECT_TRUE(host.Exists("/c/coll19.long.pak"));
}

// A host where something else creates a name in the directory right after
// the view's rename, as another program could.
class RacingHost : public InMemoryHost {
 public:
  explicit RacingHost(std::string appears) : appears_(std::move(appears)) {}
  int RenameNoReplace(const HostDirectory& directory, const std::string& from,
                      const std::string& to) override {
    const int error = InMemoryHost::RenameNoReplace(directory, from, to);
    if (error == 0 && !appeared_) {
      appeared_ = true;
      WriteFile("/c/" + appears_, "other");
    }
    return error;
  }

 private:
  std::string appears_;
  bool appeared_ = false;
};

TEST(DosViewNamesTest, ARenameIsUndoneWhenTheNewNameReachesAnotherEntry) {
  struct Case {
    const char* source;
    bool by_alias;
    const char* appears;  // "~" stands for the alias base, in lower case
  };
  const Case cases[] = {
      // A stronger spelling takes the plain name.
      {"old.arc", false, "OLD.PAK"},
      // A plain spelling of the alias takes it.
      {"My Collection.arc", true, "~.pak"},
  };
  for (const Case& c : cases) {
    InMemoryHost plain;
    MakeFiles(plain, "/c", {c.source});
    const std::string alias = AliasIn(plain, "/c", c.source);
    const std::string given = c.by_alias ? alias : UpperAscii(c.source);
    const std::string new_name = std::string(DosBase(given)) + ".PAK";
    std::string appears = c.appears;
    if (appears.starts_with("~")) {
      appears = LowerAscii(DosBase(alias)) + appears.substr(1);
    }
    RacingHost host(appears);
    MakeFiles(host, "/c", {c.source});
    DosViewFileSystem files = ViewOf(host);
    EXPECT_EQ(files.RenameWithinDirectory("C:\\" + given, new_name), EEXIST)
        << c.source;
    EXPECT_EQ(host.Content("/c/" + std::string(c.source)), c.source);
    EXPECT_EQ(host.Content("/c/" + appears), "other");
    EXPECT_EQ(host.Names("/c").size(), 2u);
  }
}

TEST(DosViewNamesTest, AnUndoThatFailsLeavesTheFileUnderItsNewHostName) {
  RacingHost host("OLD.PAK");
  MakeFiles(host, "/c", {"old.arc"});
  host.Fail(HostOperation::kRename, "/c/old.pak", EIO);
  DosViewFileSystem files = ViewOf(host);
  EXPECT_EQ(files.RenameWithinDirectory("C:\\OLD.ARC", "OLD.PAK"), EIO);
  EXPECT_EQ(host.Content("/c/old.pak"), "old.arc");
  EXPECT_EQ(host.Content("/c/OLD.PAK"), "other");
}

TEST(DosViewNamesTest, LookupsByAliasNameTheDirectoryOnceUntilAProgramRuns) {
  InMemoryHost host;
  MakeFiles(host, "/c", FileArea(40, 0));
  DosViewFileSystem files = ViewOf(host);
  const std::string first =
      AliasIn(host, "/c", "Collection of shareware 0001.arc");
  const std::string second =
      AliasIn(host, "/c", "Collection of shareware 0002.arc");
  DosStamp stamp;
  ASSERT_EQ(files.ReadStamp("C:\\" + first, &stamp), 0);
  host.Fail(HostOperation::kReadNames, "/c", EIO);
  EXPECT_EQ(files.ReadStamp("C:\\" + first, &stamp), 0);
  EXPECT_EQ(Reached(files, "C:\\" + second),
            "/c/Collection of shareware 0002.arc");
  files.OutsideProgramRan();
  EXPECT_EQ(files.ReadStamp("C:\\" + first, &stamp), EIO);
}

TEST(DosViewNamesTest, TheNamingKeptIsNotUsedOnceTheDirectoryChanged) {
  // Two long names that try the same alias base first: the one first in
  // byte order gets it.
  const auto [earlier, later] =
      FirstAliasesCollide("Collection of shareware %04d.arc");
  const std::string shared = AliasBaseCandidate(later, 0) + ".ARC";
  InMemoryHost host;
  MakeFiles(host, "/c", {later});
  DosViewFileSystem files = ViewOf(host);
  EXPECT_EQ(Reached(files, "C:\\" + shared), "/c/" + later);
  // Another program adds the earlier name while no program of ours runs.
  host.WriteFile("/c/" + earlier, earlier);
  EXPECT_EQ(Reached(files, "C:\\" + shared), "/c/" + earlier);
}

}  // namespace
}  // namespace kelvaro::platform
