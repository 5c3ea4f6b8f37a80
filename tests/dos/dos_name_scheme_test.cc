#include "dos/dos_name_scheme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <unordered_set>

#include "dos/dos_names.h"

namespace kelvaro::platform {
namespace {

// The DOS names of one host name, as a table row shows them.
struct Names {
  std::string listed;
  std::string alias;
  bool operator==(const Names&) const = default;
};

std::map<std::string, Names> NamesByHost(const NamedDirectory& directory) {
  std::map<std::string, Names> names;
  for (const NamedHostEntry& entry : directory.entries()) {
    names[entry.host_name] = {entry.listed_name, entry.alias};
  }
  return names;
}

// One directory's host names standing in for the host, with lookups and
// renames done the way the DOS view does them: a name is looked up through
// its plain spellings first and the directory is named only when they all
// miss and the name can be an alias; a rename follows PlanRename.
class DirectoryOfNames {
 public:
  explicit DirectoryOfNames(std::vector<std::string> host_names)
      : host_names_(host_names.begin(), host_names.end()) {}

  bool Exists(const std::string& host_name) const {
    return host_names_.count(host_name) != 0;
  }
  std::vector<std::string> HostNames() const {
    return {host_names_.begin(), host_names_.end()};
  }
  // Named once per set of names: a large directory is named again only
  // after a rename.
  const NamedDirectory& Named() const {
    if (!named_) named_ = NameDirectory(HostNames());
    return *named_;
  }

  std::optional<std::string> Lookup(const std::string& dos_name) const {
    for (const std::string& spelling : PlainSpellings(dos_name)) {
      if (Exists(spelling)) return spelling;
    }
    if (!HasAliasShape(dos_name)) return std::nullopt;
    const std::optional<std::size_t> found = Named().Find(dos_name);
    if (!found) return std::nullopt;
    return Named().entries()[*found].host_name;
  }

  // Whether the plan refuses renaming the entry reached as dos_name.
  bool Refuses(const std::string& host_name, const std::string& dos_name,
               const std::string& new_dos_name) const {
    const RenamePlan plan = PlanRename(host_name, dos_name, new_dos_name);
    if (RefusedByLookups(
            plan, [this](const std::string& probe) { return Exists(probe); })) {
      return true;
    }
    return plan.needs_directory_read && RefusedByNaming(Named(), new_dos_name);
  }

  enum class Result { kRenamed, kNotFound, kRefused };
  Result Rename(const std::string& dos_name, const std::string& new_dos_name) {
    const std::optional<std::string> source = Lookup(dos_name);
    if (!source) return Result::kNotFound;
    if (Refuses(*source, dos_name, new_dos_name)) return Result::kRefused;
    const std::string renamed =
        *HostNameForRename(*source, dos_name, new_dos_name);
    if (Exists(renamed)) return Result::kRefused;
    host_names_.erase(*source);
    host_names_.insert(renamed);
    named_.reset();
    return Result::kRenamed;
  }

 private:
  std::set<std::string> host_names_;
  mutable std::optional<NamedDirectory> named_;
};

std::string ExtensionOf(const std::string& dos_name) {
  const std::size_t dot = dos_name.find('.');
  return dot == std::string::npos ? "" : dos_name.substr(dot + 1);
}
std::string WithExtension(const std::string& dos_name,
                          const std::string& extension) {
  return std::string(DosBase(dos_name)) + "." + extension;
}

// A directory of the kind old file collections are: long names sharing
// their start, plus short names with several dots sharing the same start.
std::vector<std::string> LongNames(std::size_t count) {
  std::vector<std::string> names;
  names.reserve(count);
  char name[64];
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 8 == 7) {
      std::snprintf(name, sizeof name, "coll%zu.long.arc", i);
    } else {
      std::snprintf(name, sizeof name, "Collection of shareware %04zu.arc", i);
    }
    names.emplace_back(name);
  }
  return names;
}

// Every entry has one listed name and (the upper-case valid names aside)
// one alias, no two entries share a DOS name, and each name reaches its
// entry. Reports the first faults only, not one per entry.
::testing::AssertionResult MapsOneToOne(const std::vector<std::string>& names,
                                        const NamedDirectory& named) {
  std::unordered_set<std::string> seen;
  std::string faults;
  int fault_count = 0;
  auto fault = [&](const std::string& text) {
    if (++fault_count <= 5) faults += "\n  " + text;
  };
  if (named.entries().size() != names.size()) fault("entry count differs");
  for (std::size_t i = 0; i < named.entries().size(); ++i) {
    const NamedHostEntry& entry = named.entries()[i];
    if (entry.host_name != names[i]) fault("order lost at " + entry.host_name);
    if (!IsValidDosName(entry.listed_name)) {
      fault(entry.host_name + " listed as invalid " + entry.listed_name);
    }
    if (named.Find(entry.listed_name) != i) {
      fault(entry.listed_name + " does not reach " + entry.host_name);
    }
    if (!seen.insert(entry.listed_name).second &&
        entry.listed_name != entry.alias) {
      fault(entry.listed_name + " listed twice");
    }
    if (entry.alias.empty()) {
      if (UpperAscii(entry.host_name) != entry.host_name) {
        fault(entry.host_name + " has no alias");
      }
      continue;
    }
    if (!HasAliasShape(entry.alias) || !IsValidDosName(entry.alias)) {
      fault(entry.alias + " is no alias");
    }
    if (named.Find(entry.alias) != i) {
      fault(entry.alias + " does not reach " + entry.host_name);
    }
    if (entry.alias != entry.listed_name && !seen.insert(entry.alias).second) {
      fault(entry.alias + " used twice");
    }
  }
  if (fault_count == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << fault_count << " faults:" << faults;
}

TEST(DosNameSchemeTest, NamesTable) {
  struct Row {
    const char* host;
    const char* listed;
    const char* alias;
    const char* why;
  };
  const Row rows[] = {
      {"NEW.ARC", "NEW.ARC", "", "valid and upper case: its own, only name"},
      {"readme.txt", "README.TXT", "READ~QDL.TXT", "lower case: plain"},
      {"Report.Txt", "REPORT.TXT", "REPO~XGT.TXT", "Capitalized: plain"},
      {"Old.Arc", "OLD.ARC", "OLD~NUF.ARC", "a twin alone holds its name"},
      {"T.ARC", "T.ARC", "", "of twins the upper case spelling wins"},
      {"t.arc", "T~A2T.ARC", "T~A2T.ARC", "its twin holds T.ARC"},
      {"MIXED.ARC", "MIXED.ARC", "", "three twins: upper case wins"},
      {"Mixed.Arc", "MIXE~UL3.ARC", "MIXE~UL3.ARC", "twin"},
      {"mixed.arc", "MIXE~OBO.ARC", "MIXE~OBO.ARC", "twin, own alias"},
      {"McAfee.arc", "MCAF~YJ1.ARC", "MCAF~YJ1.ARC", "irregular case"},
      {"oLd.PaK", "OLD~MKY.PAK", "OLD~MKY.PAK", "irregular case"},
      // Probe 0 of both is COLL~7AZ: the first in byte order has it.
      {"Collection of shareware 0266.arc", "COLL~7AZ.ARC", "COLL~7AZ.ARC",
       "collision, first in byte order"},
      {"Collection of shareware 0313.arc", "COLL~3M0.ARC", "COLL~3M0.ARC",
       "collision, probe 1"},
      // Probe 0 of both is COLL~W3W; the hidden name comes first in byte
      // order, yet visible names choose first.
      {"Collection of shareware 1449.arc", "COLL~W3W.ARC", "COLL~W3W.ARC",
       "visible before hidden"},
      {".collection 26.arc", "COLL~NKO.ARC", "COLL~NKO.ARC", "hidden, probe 1"},
      // Probe 0 of both is COLL~FAE; the plain spelling comes first in byte
      // order, yet a name reached by its alias alone chooses first.
      {"Collection of shareware 0452.arc", "COLL~FAE.ARC", "COLL~FAE.ARC",
       "alias only, before plain spellings"},
      {"COLL0035.arc", "COLL0035.ARC", "COLL~ATL.ARC", "plain, probe 1"},
      // Probe 0 of the long name is the base of a valid name.
      {"Collection of shareware 0322.arc", "COLL~2G7.ARC", "COLL~2G7.ARC",
       "COLL~DIE is a plain name's base: probe 1"},
      {"coll~die.txt", "COLL~DIE.TXT", "COLL~4CJ.TXT", "plain, shaped so"},
      {"coll12.long.arc", "COLL~J20.ARC", "COLL~J20.ARC", "several dots"},
      {"notes.arcx", "NOTE~TO4", "NOTE~TO4", "long extension dropped"},
      {"caf\xc3\xa9.arc", "CAF~4J8.ARC", "CAF~4J8.ARC", "bytes 0x80 and up"},
      {"\xff\xfe", "~KW4", "~KW4", "no DOS character at all"},
      {"1234.567", "1234.567", "", "no letters: upper case"},
      {"123456789.1", "1234~Y55.1", "1234~Y55.1", "no letters, too long"},
      {"EXACTLY8.ARC", "EXACTLY8.ARC", "", "base of 8"},
      {"exactly8.txt", "EXACTLY8.TXT", "EXAC~MMT.TXT", "base of 8"},
      {"ninechars.arc", "NINE~SZN.ARC", "NINE~SZN.ARC", "base of 9"},
      {"My Collection.arc", "MYCO~7MP.ARC", "MYCO~7MP.ARC", "blank"},
      {"a.b.arc", "AB~VU4.ARC", "AB~VU4.ARC", "short start"},
      {".profile", "PROF~B3K", "PROF~B3K", "hidden, no extension"},
      {"trailing.", "TRAI~5PC", "TRAI~5PC", "empty extension dropped"},
      {"x.a b", "XAB~KYE", "XAB~KYE", "extension with a blank dropped"},
  };
  std::vector<std::string> host_names;
  for (const Row& row : rows) host_names.push_back(row.host);
  const NamedDirectory named = NameDirectory(host_names);
  ASSERT_TRUE(MapsOneToOne(host_names, named));
  const std::map<std::string, Names> names = NamesByHost(named);
  for (const Row& row : rows) {
    EXPECT_EQ(names.at(row.host), (Names{row.listed, row.alias}))
        << row.host << ": " << row.why << "; got " << names.at(row.host).listed
        << " / " << names.at(row.host).alias;
  }
  std::reverse(host_names.begin(), host_names.end());
  EXPECT_EQ(NamesByHost(NameDirectory(host_names)), names);

  // The pairs above whose first candidates collide: the one that chooses
  // first has its probe 0, the other its probe 1.
  const std::pair<const char*, const char*> collisions[] = {
      {"Collection of shareware 0266.arc", "Collection of shareware 0313.arc"},
      {"Collection of shareware 1449.arc", ".collection 26.arc"},
      {"Collection of shareware 0452.arc", "COLL0035.arc"},
  };
  for (const auto& [first, second] : collisions) {
    const std::string base = AliasBaseCandidate(first, 0);
    ASSERT_EQ(AliasBaseCandidate(second, 0), base) << second;
    EXPECT_EQ(DosBase(names.at(first).alias), base) << first;
    EXPECT_EQ(DosBase(names.at(second).alias), AliasBaseCandidate(second, 1))
        << second;
  }
  // Probe 0 of this one is the base of a valid name.
  const char* const yields = "Collection of shareware 0322.arc";
  EXPECT_EQ(AliasBaseCandidate(yields, 0), "COLL~DIE");
  EXPECT_EQ(DosBase(names.at(yields).alias), AliasBaseCandidate(yields, 1));
}

TEST(DosNameSchemeTest, PlainSpellingsInPriorityOrder) {
  struct Case {
    const char* dos_name;
    std::vector<std::string> spellings;
  };
  const Case cases[] = {
      {"MIXED.ARC",
       {"MIXED.ARC", "mixed.arc", "Mixed.arc", "Mixed.Arc", "MIXED.arc",
        "mixed.ARC", "Mixed.ARC", "MIXED.Arc", "mixed.Arc"}},
      // A single letter is upper case and Capitalized at once.
      {"T.ARC", {"T.ARC", "t.arc", "T.arc", "T.Arc", "t.ARC", "t.Arc"}},
      {"README", {"README", "readme", "Readme"}},
      {"1ST.TXT",
       {"1ST.TXT", "1st.txt", "1St.txt", "1St.Txt", "1ST.txt", "1st.TXT",
        "1St.TXT", "1ST.Txt", "1st.Txt"}},
      {"1234.567", {"1234.567"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlainSpellings(c.dos_name), c.spellings) << c.dos_name;
    for (const std::string& spelling : c.spellings) {
      EXPECT_TRUE(IsPlainSpelling(spelling)) << spelling;
    }
  }
}

TEST(DosNameSchemeTest, LetterCasePatterns) {
  struct Case {
    const char* part;
    bool upper;
    bool lower;
    bool capitalized;
  };
  const Case cases[] = {
      {"ARC", true, false, false},       {"arc", false, true, false},
      {"Arc", false, false, true},       {"aRc", false, false, false},
      {"A", true, false, true},          {"123", true, true, true},
      {"1st", false, true, false},       {"1St", false, false, true},
      {"_Ab", false, false, true},       {"", true, true, true},
      {"\xc9t\xe9", false, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitsLetterCase(c.part, LetterCase::kUpper), c.upper) << c.part;
    EXPECT_EQ(FitsLetterCase(c.part, LetterCase::kLower), c.lower) << c.part;
    EXPECT_EQ(FitsLetterCase(c.part, LetterCase::kCapitalized), c.capitalized)
        << c.part;
  }
  EXPECT_EQ(InLetterCase("1ST ONE", LetterCase::kCapitalized), "1St one");
  EXPECT_EQ(InLetterCase("caf\xc9", LetterCase::kUpper), "CAF\xc9");
  for (const char* irregular : {"McAfee.arc", "oLd.PaK", "old.aRc", "OLd"}) {
    EXPECT_FALSE(IsPlainSpelling(irregular)) << irregular;
  }
  for (const char* invalid : {"notes.arcx", "a.b.arc", "My file", ".arc"}) {
    EXPECT_FALSE(IsPlainSpelling(invalid)) << invalid;
  }
}

TEST(DosNameSchemeTest, TheStrongestSpellingPresentHoldsThePlainName) {
  struct Case {
    std::vector<std::string> spellings;
    const char* holder;  // nullptr: none of them
  };
  const Case cases[] = {
      {{"mixed.arc", "Mixed.Arc", "MIXED.ARC"}, "MIXED.ARC"},
      {{"Mixed.Arc", "mixed.arc"}, "mixed.arc"},
      {{"Mixed.Arc", "MIXED.arc"}, "Mixed.Arc"},
      {{"mixed.Arc", "Mixed.ARC", "MIXED.Arc"}, "Mixed.ARC"},
      {{"Old.Arc"}, "Old.Arc"},
      {{"McAfee.arc", "mcafee.ARC"}, "mcafee.ARC"},
      {{"McAfee.arc"}, nullptr},
      {{"oLd.PaK", "OlD.pAk"}, nullptr},
      {{"a.arc", "A.ARC"}, "A.ARC"},
      {{"Old.Arc", "old.arc"}, "old.arc"},
      // Capitalized outranks upper case with a lower-case extension.
      {{"MIX.txt", "Mix.Txt"}, "Mix.Txt"},
      {{"solo.Txt"}, "solo.Txt"},
  };
  for (const Case& c : cases) {
    const DirectoryOfNames directory(c.spellings);
    const NamedDirectory named = directory.Named();
    const std::string dos_name = UpperAscii(c.spellings.front());
    const std::optional<std::size_t> found = named.Find(dos_name);
    if (c.holder == nullptr) {
      EXPECT_FALSE(found) << dos_name;
      EXPECT_FALSE(directory.Lookup(dos_name)) << dos_name;
      continue;
    }
    ASSERT_TRUE(found) << dos_name;
    EXPECT_EQ(named.entries()[*found].host_name, c.holder);
    // The direct look-ups of the plain spellings find the same entry.
    EXPECT_EQ(directory.Lookup(dos_name), c.holder);
    EXPECT_TRUE(MapsOneToOne(directory.HostNames(), named));
  }
}

TEST(DosNameSchemeTest, ACrowdedStartFallsBackToAShorterOne) {
  // Valid 8.3 names take the bases of all 16 probes with 4 characters of
  // the start: the alias keeps 3 of them and 4 characters of hash.
  const std::string long_name = "ablaze with light.arc";
  std::vector<std::string> host_names = {long_name};
  for (int probe = 0; probe < 16; ++probe) {
    const std::string base = AliasBaseCandidate(long_name, probe);
    ASSERT_EQ(base.substr(0, 5), "ABLA~");
    host_names.push_back(LowerAscii(base) + ".txt");
  }
  const std::string fallback = AliasBaseCandidate(long_name, 16);
  EXPECT_EQ(fallback.substr(0, 4), "ABL~");
  EXPECT_EQ(fallback.size(), 8u);
  const NamedDirectory named = NameDirectory(host_names);
  EXPECT_EQ(named.entries()[0].alias, fallback + ".ARC");
  EXPECT_TRUE(MapsOneToOne(host_names, named));
  EXPECT_EQ(AliasBaseCandidate(long_name, 64).substr(0, 1), "~");
  EXPECT_EQ(AliasBaseCandidate(long_name, 64).size(), 8u);
}

TEST(DosNameSchemeTest, AliasShape) {
  for (const char* alias :
       {"COLL~7AZ.ARC", "T~A2T.ARC", "~KW4", "ABL~1234", "AB~12345", "~1234567",
        "A~~~1Z9.TXT", "AB~VU4.ARC"}) {
    EXPECT_TRUE(HasAliasShape(alias)) << alias;
  }
  for (const char* other :
       {"OLD.ARC", "A~B.TXT", "A~12", "COLLE~KE.ARC", "COLL~K_U.ARC",
        "~12345678", "COLL~keu.ARC", "OLD.~AB"}) {
    EXPECT_FALSE(HasAliasShape(other)) << other;
  }
}

// The mapping of a large directory of long names with a common start is
// one to one and does not depend on the order the names come in.
class LargeDirectoryTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LargeDirectoryTest, MapsOneToOneInAnyOrder) {
  std::vector<std::string> host_names = LongNames(GetParam());
  // Twins among them.
  for (const char* twin : {"T.ARC", "t.arc", "MIXED.ARC", "Mixed.Arc",
                           "mixed.arc", "Old.Arc", "McAfee.arc"}) {
    host_names.emplace_back(twin);
  }
  const NamedDirectory named = NameDirectory(host_names);
  ASSERT_TRUE(MapsOneToOne(host_names, named));

  std::vector<std::string> shuffled = host_names;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(11));
  const NamedDirectory named_shuffled = NameDirectory(shuffled);
  EXPECT_TRUE(MapsOneToOne(shuffled, named_shuffled));
  EXPECT_TRUE(NamesByHost(named) == NamesByHost(named_shuffled));
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeDirectoryTest,
                         ::testing::Values(10'000, 100'000));

// The 1,700 names of a file area: 1,500 long ones, 200 with several dots,
// plus twins and the colliding names of the table.
std::vector<std::string> FileArea() {
  std::vector<std::string> host_names;
  char name[64];
  for (int i = 0; i < 1500; ++i) {
    std::snprintf(name, sizeof name, "Collection of shareware %04d.arc", i);
    host_names.emplace_back(name);
  }
  for (int i = 0; i < 200; ++i) {
    std::snprintf(name, sizeof name, "coll%d.long.arc", i);
    host_names.emplace_back(name);
  }
  for (const char* other :
       {"T.ARC", "t.arc", "MIXED.ARC", "Mixed.Arc", "mixed.arc", "Old.Arc",
        "McAfee.arc", "x.aRc", "COLL0035.arc", "coll~die.txt", "notes.arcx",
        ".collection 26.arc", "old.1", "README"}) {
    host_names.emplace_back(other);
  }
  return host_names;
}

// What a rename changed for the entries other than the renamed one.
::testing::AssertionResult OthersKeepTheirNames(
    const std::map<std::string, Names>& before,
    const std::map<std::string, Names>& after, const std::string& renamed) {
  for (const auto& [host_name, names] : before) {
    if (host_name == renamed) continue;
    const auto now = after.find(host_name);
    if (now == after.end()) {
      return ::testing::AssertionFailure() << host_name << " is gone";
    }
    // The only change allowed: a twin of the renamed entry's plain name
    // shows that name once it is free, and keeps its alias.
    const bool freed = now->second.listed == before.at(renamed).listed &&
                       now->second.alias == names.alias;
    if (!(now->second == names) && !freed) {
      return ::testing::AssertionFailure()
             << "renaming " << renamed << " moved " << host_name << " from "
             << names.listed << " / " << names.alias << " to "
             << now->second.listed << " / " << now->second.alias;
    }
  }
  return ::testing::AssertionSuccess();
}

// The run's order: the listing, each .ARC renamed to .PAK under the name
// the listing showed, while the names of the not yet renamed keep working.
TEST(DosNameSchemeTest, RenamingEveryArchiveInListingOrderMovesNoOtherName) {
  DirectoryOfNames directory(FileArea());
  const NamedDirectory snapshot = directory.Named();
  std::vector<NamedHostEntry> listing = snapshot.entries();
  std::sort(listing.begin(), listing.end(), [](const auto& a, const auto& b) {
    return a.listed_name < b.listed_name;
  });
  std::map<std::string, Names> before = NamesByHost(snapshot);
  for (const NamedHostEntry& entry : listing) {
    if (ExtensionOf(entry.listed_name) != "ARC") continue;
    const std::string target = WithExtension(entry.listed_name, "PAK");
    ASSERT_EQ(directory.Lookup(entry.listed_name), entry.host_name);
    ASSERT_EQ(directory.Rename(entry.listed_name, target),
              DirectoryOfNames::Result::kRenamed)
        << entry.host_name;
    const std::string new_host =
        *HostNameForRename(entry.host_name, entry.listed_name, target);
    ASSERT_EQ(directory.Lookup(target), new_host) << entry.host_name;
    std::map<std::string, Names> after = NamesByHost(directory.Named());
    Names renamed_names = after.at(new_host);
    after.erase(new_host);
    after[entry.host_name] = renamed_names;
    ASSERT_TRUE(OthersKeepTheirNames(before, after, entry.host_name));
    // The renamed entry keeps its alias base.
    ASSERT_EQ(DosBase(renamed_names.alias), DosBase(entry.alias));
    after.erase(entry.host_name);
    after[new_host] = renamed_names;
    before = std::move(after);
  }
  // Every archive kept its host base.
  for (const std::string& host_name : directory.HostNames()) {
    EXPECT_FALSE(host_name.ends_with(".arc") || host_name.ends_with(".Arc") ||
                 host_name.ends_with(".ARC") || host_name.ends_with(".aRc"))
        << host_name;
  }
  EXPECT_TRUE(directory.Exists("Collection of shareware 0013.pak"));
  EXPECT_TRUE(directory.Exists("coll12.long.pak"));
  EXPECT_TRUE(directory.Exists("Mixed.Pak"));
  EXPECT_TRUE(directory.Exists("x.pAk"));
}

// Renaming any one archive by its alias or plain name, extension only,
// moves no other entry's name and the new name reaches it.
TEST(DosNameSchemeTest, RenamingAnyOneArchiveMovesNoOtherName) {
  const std::vector<std::string> host_names = FileArea();
  const NamedDirectory named = NameDirectory(host_names);
  const std::map<std::string, Names> before = NamesByHost(named);
  for (const NamedHostEntry& entry : named.entries()) {
    if (ExtensionOf(entry.listed_name) != "ARC") continue;
    std::vector<std::string> givens = {entry.listed_name};
    if (!entry.alias.empty() && entry.alias != entry.listed_name) {
      givens.push_back(entry.alias);
    }
    for (const std::string& given : givens) {
      const std::string target = WithExtension(given, "PAK");
      DirectoryOfNames directory(host_names);
      ASSERT_EQ(directory.Rename(given, target),
                DirectoryOfNames::Result::kRenamed)
          << entry.host_name << " as " << given;
      const std::string new_host =
          *HostNameForRename(entry.host_name, given, target);
      ASSERT_EQ(directory.Lookup(target), new_host);
      std::map<std::string, Names> after = NamesByHost(directory.Named());
      after[entry.host_name] = after.at(new_host);
      after.erase(new_host);
      ASSERT_TRUE(OthersKeepTheirNames(before, after, entry.host_name));
    }
  }
}

// Twins renamed one after the other, by the names the listing showed
// before the first rename, in every order.
TEST(DosNameSchemeTest, TwinSequencesInEveryOrder) {
  struct Case {
    std::vector<std::string> order;  // host names, by listed name
    std::vector<bool> renamed;       // what each rename gives
    std::vector<std::string> hosts;  // the host names afterwards
  };
  const Case cases[] = {
      // The listing's order: both keep their host base.
      {{"T.ARC", "t.arc"}, {true, true}, {"T.PAK", "t.pak"}},
      // Reversed: t.pak holds T.PAK by then, which T.ARC may not take.
      {{"t.arc", "T.ARC"}, {true, false}, {"T.ARC", "t.pak"}},
      {{"MIXED.ARC", "Mixed.Arc", "mixed.arc"},
       {true, true, true},
       {"MIXED.PAK", "Mixed.Pak", "mixed.pak"}},
      {{"MIXED.ARC", "mixed.arc", "Mixed.Arc"},
       {true, true, true},
       {"MIXED.PAK", "Mixed.Pak", "mixed.pak"}},
      {{"mixed.arc", "MIXED.ARC", "Mixed.Arc"},
       {true, false, true},
       {"MIXED.ARC", "Mixed.Pak", "mixed.pak"}},
      {{"mixed.arc", "Mixed.Arc", "MIXED.ARC"},
       {true, true, false},
       {"MIXED.ARC", "Mixed.Pak", "mixed.pak"}},
      // Mixed.Pak holds MIXED.PAK: mixed.pak would take it, so mixed.arc
      // stays.
      {{"Mixed.Arc", "MIXED.ARC", "mixed.arc"},
       {true, false, false},
       {"MIXED.ARC", "Mixed.Pak", "mixed.arc"}},
      {{"Mixed.Arc", "mixed.arc", "MIXED.ARC"},
       {true, false, false},
       {"MIXED.ARC", "Mixed.Pak", "mixed.arc"}},
  };
  for (const Case& c : cases) {
    DirectoryOfNames directory(c.order);
    const std::map<std::string, Names> listed = NamesByHost(directory.Named());
    std::map<std::string, Names> before = listed;
    for (std::size_t i = 0; i < c.order.size(); ++i) {
      const std::string& host_name = c.order[i];
      const std::string given = listed.at(host_name).listed;
      const std::string target = WithExtension(given, "PAK");
      const bool renamed =
          directory.Rename(given, target) == DirectoryOfNames::Result::kRenamed;
      EXPECT_EQ(renamed, c.renamed[i]) << host_name << " in " << c.order[0];
      std::map<std::string, Names> after = NamesByHost(directory.Named());
      if (renamed) {
        const std::string new_host =
            *HostNameForRename(host_name, given, target);
        EXPECT_EQ(directory.Lookup(target), new_host);
        after[host_name] = after.at(new_host);
        after.erase(new_host);
      }
      EXPECT_TRUE(OthersKeepTheirNames(before, after, host_name));
      if (renamed) {
        const std::string new_host =
            *HostNameForRename(host_name, given, target);
        after[new_host] = after.at(host_name);
        after.erase(host_name);
      }
      before = after;
    }
    EXPECT_EQ(directory.HostNames(), c.hosts) << c.order[0];
  }
}

TEST(DosNameSchemeTest, HostNameForRename) {
  struct Case {
    const char* host;
    const char* reached_as;
    const char* new_dos_name;
    const char* new_host;  // nullptr: none
  };
  const Case cases[] = {
      // The DOS base stays: the host base too, the extension in its case.
      {"old.arc", "OLD.ARC", "OLD.PAK", "old.pak"},
      {"OLD.ARC", "OLD.ARC", "OLD.PAK", "OLD.PAK"},
      {"Old.Arc", "OLD.ARC", "OLD.PAK", "Old.Pak"},
      {"Old.ARC", "OLD.ARC", "OLD.PAK", "Old.PAK"},
      {"OLD.arc", "OLD.ARC", "OLD.PAK", "OLD.pak"},
      {"Old.arc", "OLD.ARC", "OLD.PAK", "Old.pak"},
      {"old.1", "OLD.1", "OLD.PAK", "old.pak"},
      {"readme", "README", "README.PAK", "readme.pak"},
      {"Readme", "README", "README.PAK", "Readme.Pak"},
      {"old.arc", "OLD.ARC", "OLD", "old"},
      {"t.arc", "T~A2T.ARC", "T.PAK", "t.pak"},
      // A Capitalized extension cannot go onto one letter: the stem
      // changes, but a plain spelling holds the new name.
      {"Old.Ab", "OLD.AB", "OLD.P", "Old.P"},
      // An irregular extension cannot make a plain spelling.
      {"Old.aRc", "OLD~1AB.ARC", "OLD.PAK", "Old.pak"},
      // The alias base stays: everything but the extension stays.
      {"My Collection.arc", "MYCO~7MP.ARC", "MYCO~7MP.PAK",
       "My Collection.pak"},
      {"My Collection.ARC", "MYCO~123.ARC", "MYCO~123.PAK",
       "My Collection.PAK"},
      {"t.arc", "T~A2T.ARC", "T~A2T.PAK", "t.pak"},
      {"Mixed.Arc", "MIXE~UL3.ARC", "MIXE~UL3.PAK", "Mixed.Pak"},
      {"x.aRc", "X~1YF.ARC", "X~1YF.PAK", "x.pAk"},
      {"x.aR1", "X~1YF.AR1", "X~1YF.P1K", "x.p1K"},
      {"McAfee.arc", "MCAF~YJ1.ARC", "MCAF~YJ1.PAK", "McAfee.pak"},
      {"notes.arcx", "NOTE~TO4", "NOTE~TO4.PAK", "notes.arcx.pak"},
      {"Notes.ARCX", "NOTE~TO4", "NOTE~TO4.PAK", "Notes.ARCX.pak"},
      {"README file", "READ~123", "READ~123.PAK", "README file.pak"},
      {"Read me first", "READ~123", "READ~123.PAK", "Read me first.Pak"},
      {"long name.arc", "LONG~123.ARC", "LONG~123", "long name"},
      {"coll12.long.arc", "COLL~J20.ARC", "COLL~J20.PAK", "coll12.long.pak"},
      // The letters of the new extension cannot carry the old case.
      {"x.aRc", "X~1YF.ARC", "X~1YF.PA", nullptr},
      {"x.Ab", "X~2WG.AB", "X~2WG.P", nullptr},
      {"Long name.arc", "LONG~123.ARC", "LONG~123", nullptr},
      {"a.b.arc", "AB~VU4.ARC", "AB~VU4", nullptr},
      // A new base: the new name, lower case for a name without capitals.
      {"old.arc", "OLD.ARC", "NEW.PAK", "new.pak"},
      {"Old.arc", "OLD.ARC", "NEW.PAK", "NEW.PAK"},
      {"My Collection.arc", "MYCO~7MP.ARC", "MYCOLL.PAK", "MYCOLL.PAK"},
      {"McAfee.arc", "MCAF~YJ1.ARC", "MCAFEE.PAK", "MCAFEE.PAK"},
      {"t.arc", "T.ARC", "T~A2T.PAK", "t~a2t.pak"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> new_host =
        HostNameForRename(c.host, c.reached_as, c.new_dos_name);
    if (c.new_host == nullptr) {
      EXPECT_FALSE(new_host) << c.host << " to " << c.new_dos_name;
    } else {
      EXPECT_EQ(new_host, c.new_host) << c.host << " to " << c.new_dos_name;
    }
  }
}

// What a full naming of the directory says: the rename must be refused
// when the new name is taken, when no host name can carry it, when the
// rename would take another entry's plain name, or when the new name's base
// is the alias base of an entry that the renamed one shares no stem with.
bool FullNamingRefuses(const std::vector<std::string>& host_names,
                       const std::string& source, const std::string& given,
                       const std::string& new_dos_name) {
  const NamedDirectory before = NameDirectory(host_names);
  if (before.Find(new_dos_name)) return true;
  const NamedHostEntry& source_entry = before.entries()[*before.Find(given)];
  const bool keeps_alias_base =
      given == source_entry.alias && DosBase(given) == DosBase(new_dos_name);
  for (const NamedHostEntry& entry : before.entries()) {
    if (!keeps_alias_base && DosBase(entry.alias) == DosBase(new_dos_name)) {
      return true;
    }
  }
  const std::optional<std::string> new_host =
      HostNameForRename(source, given, new_dos_name);
  if (!new_host) return true;
  std::vector<std::string> renamed;
  for (const std::string& host_name : host_names) {
    if (host_name == *new_host) return true;
    if (host_name != source) renamed.push_back(host_name);
  }
  renamed.push_back(*new_host);
  const std::map<std::string, Names> after =
      NamesByHost(NameDirectory(renamed));
  for (const NamedHostEntry& entry : before.entries()) {
    if (entry.host_name == source) continue;
    const bool held_plain = entry.listed_name != entry.alias;
    if (held_plain && after.at(entry.host_name).listed != entry.listed_name) {
      return true;
    }
  }
  return false;
}

// A name a table row gives: "*.EXT" is the base of the name the source was
// reached by with that extension; "HOST:EXT" the base of HOST's alias with
// that extension; anything else the name itself.
std::string NameFromRow(const NamedDirectory& named, const std::string& given,
                        const std::string& row_name) {
  if (row_name.starts_with("*."))
    return WithExtension(given, row_name.substr(2));
  const std::size_t colon = row_name.rfind(':');
  if (colon == std::string::npos) return row_name;
  const std::string alias =
      NamesByHost(named).at(row_name.substr(0, colon)).alias;
  return WithExtension(alias, row_name.substr(colon + 1));
}

TEST(DosNameSchemeTest, PlanOfARenameAgreesWithAFullNaming) {
  struct Case {
    std::vector<std::string> host_names;
    const char* source;
    bool by_alias;         // else by its listed name
    const char* new_name;  // see NameFromRow
    bool refused;
    bool needs_directory_read;
  };
  const std::string c0266 = "Collection of shareware 0266.arc";
  const std::string c0266_on_arc = c0266 + ":ARC";
  const std::string c0266_on_txt = c0266 + ":TXT";
  const Case cases[] = {
      {{"old.arc"}, "old.arc", false, "OLD.PAK", false, false},
      {{"old.arc", "Old.Pak"}, "old.arc", false, "OLD.PAK", true, false},
      {{"old.arc", "OLD.pak"}, "old.arc", false, "OLD.PAK", true, false},
      // McAfee.pak never holds MCAFEE.PAK.
      {{"mcafee.arc", "McAfee.pak"},
       "mcafee.arc",
       false,
       "MCAFEE.PAK",
       false,
       false},
      {{c0266, "Collection of shareware 0266.pak"},
       c0266.c_str(),
       false,
       "*.PAK",
       true,
       false},
      // Another stem, another alias base.
      {{c0266, "Collection of shareware 0266.PAK"},
       c0266.c_str(),
       false,
       "*.PAK",
       false,
       false},
      // mixed.pak would take MIXED.PAK from Mixed.Pak ...
      {{"MIXED.ARC", "Mixed.Pak", "mixed.arc"},
       "mixed.arc",
       true,
       "*.PAK",
       true,
       false},
      // ... but not from MIXED.PAK, which holds it.
      {{"MIXED.PAK", "Mixed.Pak", "mixed.arc"},
       "mixed.arc",
       true,
       "*.PAK",
       false,
       false},
      {{"MIXED.pak", "Mixed.Pak", "mixed.arc"},
       "mixed.arc",
       true,
       "*.PAK",
       true,
       false},
      {{"T.ARC", "t.arc"}, "t.arc", true, "T.ARC", true, false},
      {{"T.ARC", "t.arc"}, "t.arc", true, "*.ARC", true, false},
      {{"old.arc"}, "old.arc", false, "OLD.ARC", true, false},
      // A Capitalized extension cannot go onto one letter.
      {{"x.Ab"}, "x.Ab", true, "*.P", true, false},
      // Names of the form of an alias that are not the source's own.
      {{"old.arc", c0266}, "old.arc", false, c0266_on_arc.c_str(), true, true},
      // Free, but a valid name on the base of an alias would move it.
      {{"old.arc", c0266}, "old.arc", false, c0266_on_txt.c_str(), true, true},
      {{"old.arc", c0266}, "old.arc", false, "COLL~ZZZ.TXT", false, true},
      {{"old.arc"}, "old.arc", false, "OLD~1AB.PAK", false, true},
      // The source's own valid base rules every alias out.
      {{"a~1ab.arc"}, "a~1ab.arc", false, "A~1AB.PAK", false, false},
      {{"a~1ab.arc", "A~1AB.Pak"},
       "a~1ab.arc",
       false,
       "A~1AB.PAK",
       true,
       false},
  };
  for (const Case& c : cases) {
    const NamedDirectory named = NameDirectory(c.host_names);
    const Names names = NamesByHost(named).at(c.source);
    const std::string given = c.by_alias ? names.alias : names.listed;
    const std::string target = NameFromRow(named, given, c.new_name);
    const DirectoryOfNames directory(c.host_names);
    const std::string trace =
        std::string(c.source) + " as " + given + " to " + target;
    EXPECT_EQ(directory.Refuses(c.source, given, target), c.refused) << trace;
    EXPECT_EQ(FullNamingRefuses(c.host_names, c.source, given, target),
              c.refused)
        << trace;
    EXPECT_EQ(PlanRename(c.source, given, target).needs_directory_read,
              c.needs_directory_read)
        << trace;
  }
}

// Random small directories of twins, irregular cases and long names: the
// plan decides as the full naming does, lookups through the plain spellings
// find what the naming finds, and an allowed rename leaves the new name
// reaching the renamed entry.
TEST(DosNameSchemeTest, RandomDirectoriesAgreeWithAFullNaming) {
  const std::vector<std::string> bases = {"t",
                                          "T",
                                          "mixed",
                                          "Mixed",
                                          "MIXED",
                                          "old",
                                          "Old",
                                          "OLD",
                                          "McAfee",
                                          "oLd",
                                          "notes",
                                          "Long name",
                                          "long name",
                                          "LONG NAME",
                                          "a~1ab",
                                          "coll~keu",
                                          "Collection of shareware 0013",
                                          ".hidden",
                                          "x.y"};
  const std::vector<std::string> extensions = {
      "arc", "ARC", "Arc",  "aRc", "pak", "PAK", "Pak", "pAk",
      "",    "1",   "arcx", "txt", "P",   "p",   "Ab"};
  const std::vector<std::string> new_extensions = {"PAK", "ARC", "TXT", "P",
                                                   "",    "1",   "AB"};
  std::mt19937 random(13);
  auto pick = [&](const auto& from) {
    return from[std::uniform_int_distribution<std::size_t>(
        0, from.size() - 1)(random)];
  };
  for (int round = 0; round < 400; ++round) {
    std::set<std::string> unique;
    const int size = std::uniform_int_distribution<int>(1, 14)(random);
    for (int i = 0; i < size; ++i) {
      const std::string extension = pick(extensions);
      unique.insert(pick(bases) + (extension.empty() ? "" : "." + extension));
    }
    const std::vector<std::string> host_names(unique.begin(), unique.end());
    const NamedDirectory named = NameDirectory(host_names);
    ASSERT_TRUE(MapsOneToOne(host_names, named));
    const DirectoryOfNames directory(host_names);
    std::vector<std::string> other_names;
    for (const NamedHostEntry& entry : named.entries()) {
      for (const std::string& name : {entry.listed_name, entry.alias}) {
        if (name.empty()) continue;
        other_names.push_back(name);
        ASSERT_EQ(directory.Lookup(name), entry.host_name) << name;
        const std::string changed = WithExtension(name, "PAK");
        ASSERT_EQ(directory.Lookup(changed),
                  named.Find(changed)
                      ? std::optional<std::string>(
                            named.entries()[*named.Find(changed)].host_name)
                      : std::nullopt)
            << changed;
      }
    }
    for (const NamedHostEntry& entry : named.entries()) {
      const std::string given =
          entry.alias.empty() || random() % 2 ? entry.listed_name : entry.alias;
      std::vector<std::string> targets;
      for (const std::string& extension : new_extensions) {
        targets.push_back(extension.empty() ? std::string(DosBase(given))
                                            : WithExtension(given, extension));
      }
      targets.push_back(pick(other_names));
      targets.push_back(WithExtension(pick(other_names), "PAK"));
      for (const std::string& target : targets) {
        const std::string trace = entry.host_name + " as " + given + " to " +
                                  target + " in round " + std::to_string(round);
        const bool refused = directory.Refuses(entry.host_name, given, target);
        ASSERT_EQ(refused,
                  FullNamingRefuses(host_names, entry.host_name, given, target))
            << trace;
        if (refused) continue;
        DirectoryOfNames renamed(host_names);
        ASSERT_EQ(renamed.Rename(given, target),
                  DirectoryOfNames::Result::kRenamed)
            << trace;
        const std::string new_host =
            *HostNameForRename(entry.host_name, given, target);
        ASSERT_EQ(renamed.Lookup(target), new_host) << trace;
        // A new three-letter extension on the same base carries any case:
        // no other entry's name moves.
        if (DosBase(target) == DosBase(given) &&
            ExtensionOf(target).size() == 3) {
          std::map<std::string, Names> after = NamesByHost(renamed.Named());
          after[entry.host_name] = after.at(new_host);
          after.erase(new_host);
          ASSERT_TRUE(
              OthersKeepTheirNames(NamesByHost(named), after, entry.host_name))
              << trace;
        }
      }
    }
  }
}

// Each host name alone in its directory: a valid name in a plain case is
// its own DOS name, anything else an alias of its start, "~", hash
// characters and the extension when the host name's last one is short and
// valid.
TEST(DosNameSchemeTest, AHostNameAloneInItsDirectory) {
  struct Case {
    const char* host;
    const char* listed;  // nullptr: the alias, of this start and extension
    const char* start;
    const char* extension;
  };
  const Case cases[] = {
      {"OLD.ARC", "OLD.ARC", "", ""},
      {"old.arc", "OLD.ARC", "", ""},
      {"Old.Arc", "OLD.ARC", "", ""},
      {"READ", "READ", "", ""},
      {"My Collection.arc", nullptr, "MYCO", "ARC"},
      {"longfilename.arc", nullptr, "LONG", "ARC"},
      {"a.b.arc", nullptr, "AB", "ARC"},
      {"notes.arcx", nullptr, "NOTE", ""},
      {".hidden", nullptr, "HIDD", ""},
      {".profile.arc", nullptr, "PROF", "ARC"},
      {"caf\xe9.arc", nullptr, "CAF", "ARC"},
      {"\xff\xfe", nullptr, "", ""},
      {"trailing.", nullptr, "TRAI", ""},
      {"x.a b", nullptr, "XAB", ""},
  };
  for (const Case& c : cases) {
    const NamedDirectory named = NameDirectory({c.host});
    const NamedHostEntry& entry = named.entries().front();
    if (c.listed != nullptr) {
      EXPECT_EQ(entry.listed_name, c.listed) << c.host;
      continue;
    }
    EXPECT_EQ(entry.listed_name, entry.alias) << c.host;
    EXPECT_TRUE(HasAliasShape(entry.alias)) << entry.alias;
    EXPECT_TRUE(entry.alias.starts_with(std::string(c.start) + "~"))
        << c.host << " as " << entry.alias;
    EXPECT_EQ(ExtensionOf(entry.alias), c.extension) << c.host;
  }
}

// What an alias base is handed out for: the host name without its kept
// extension, and that extension's letter case.
TEST(DosNameSchemeTest, AnAliasBaseBelongsToTheStem) {
  auto alias_alone = [](const char* host) {
    return NameDirectory({host}).entries().front().alias;
  };
  EXPECT_NE(alias_alone("My Collection.arc"), alias_alone("My Collektion.arc"));
  // Dropped extensions are part of the stem.
  EXPECT_NE(alias_alone("notes.arcx"), alias_alone("notes.arcy"));
  EXPECT_NE(DosBase(alias_alone("My Collection.arc")),
            DosBase(alias_alone("My Collection.ARC")));
  // One stem, one base, whatever the kept extension.
  const NamedDirectory named =
      NameDirectory({"My Collection.arc", "My Collection.pak"});
  EXPECT_EQ(DosBase(named.entries()[0].alias),
            DosBase(named.entries()[1].alias));
  EXPECT_EQ(DosBase(named.entries()[0].alias),
            DosBase(alias_alone("My Collection.arc")));
}

// A valid host name spelled like another entry's alias keeps its name; the
// other entry takes another alias and is reached by it.
TEST(DosNameSchemeTest, AnAliasNeverEqualsAPlainName) {
  const std::string long_name = "My Collection.arc";
  const std::string alone = NameDirectory({long_name}).entries()[0].alias;
  const NamedDirectory named = NameDirectory({long_name, alone});
  ASSERT_TRUE(MapsOneToOne({long_name, alone}, named));
  EXPECT_EQ(named.entries()[1].listed_name, alone);
  EXPECT_NE(named.entries()[0].alias, alone);
  EXPECT_EQ(named.Find(alone), std::optional<std::size_t>(1));
  EXPECT_EQ(named.Find(named.entries()[0].alias),
            std::optional<std::size_t>(0));
}

// Once its upper-case twin is gone, old.arc shows as OLD.ARC, and the alias
// a listing showed before still reaches it.
TEST(DosNameSchemeTest, AnAliasStillReachesItsEntryAfterATwinLeaves) {
  const NamedDirectory twins = NameDirectory({"OLD.ARC", "old.arc"});
  const std::string alias = twins.entries()[1].alias;
  EXPECT_EQ(twins.entries()[1].listed_name, alias);
  const NamedDirectory alone = NameDirectory({"old.arc"});
  EXPECT_EQ(alone.entries()[0].listed_name, "OLD.ARC");
  EXPECT_EQ(alone.Find(alias), std::optional<std::size_t>(0));
  EXPECT_EQ(alone.Find("OLD.ARC"), std::optional<std::size_t>(0));
  EXPECT_EQ(alone.Find("OLD.PAK"), std::nullopt);
}

// Two long names that once came out with one alias each have their own.
TEST(DosNameSchemeTest, LongNamesThatOnceSharedAnAliasAreEachReached) {
  const std::vector<std::string> host_names = {
      "My Collection 0376.arc", "My Collection 0783.arc", "other.arc"};
  const NamedDirectory named = NameDirectory(host_names);
  ASSERT_TRUE(MapsOneToOne(host_names, named));
  EXPECT_NE(named.entries()[0].listed_name, named.entries()[1].listed_name);
  EXPECT_EQ(named.Find("OTHER.ARC"), std::optional<std::size_t>(2));
}

}  // namespace
}  // namespace kelvaro::platform
