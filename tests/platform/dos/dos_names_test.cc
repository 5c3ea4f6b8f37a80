/*
 * Checks how host file names map to 8.3 DOS names and back. A host name that fits is shown in
 * upper case; one that does not gets an alias made from its first usable characters and a hash.
 * The tests go from single names to whole directories, where names compete for the same DOS name,
 * then to lookup by DOS name and to choosing a host name for a rename. Expected aliases are mostly
 * matched by shape or computed with AliasFor, so few hash values are written out.
 */
#include "platform/dos/dos_names.h"

#include <gtest/gtest.h>

#include <regex>

namespace kelvaro::platform {
namespace {

// The shape of an alias: up to 4 characters, "~", 3 hash characters and
// an optional extension.
::testing::AssertionResult IsAlias(const std::string& name,
                                   const std::string& prefix,
                                   const std::string& extension) {
  // Prefix and extension go into the pattern unescaped, so they must hold no regex characters.
  // With MYCO and ARC it matches MYCO~ plus three characters plus .ARC; without an extension, no
  // dot may follow.
  const std::regex shape(prefix + "~[0-9A-Z]{3}" +
                         (extension.empty() ? "" : "\\." + extension));
  if (std::regex_match(name, shape) && IsValidDosName(name)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << name << " is no alias " << prefix << "~xxx." << extension;
}

TEST(DosNamesTest, ValidDosNames) {
  for (const char* name : {"README.TXT", "A", "OLD.ARC", "12345678.123",
                           "!#$%&'()", "-@^_`{}~.X", "old.arc", "READ"}) {
    EXPECT_TRUE(IsValidDosName(name)) << name;
  }
  for (const char* name : {"", ".", ".HIDDEN", "123456789", "A.1234", "A.B.C",
                           "A B", "A.", "A+B", "A[1]", "A,B", "\xe9T\xe9"}) {
    EXPECT_FALSE(IsValidDosName(name)) << name;
  }
}

TEST(DosNamesTest, HostNamesSeenAlone) {
  struct Case {
    const char* host;
    const char* dos;  // nullptr: an alias with the prefix and extension
    const char* prefix;
    const char* extension;
  };
  // The prefix is up to four usable characters in upper case: "a.b.arc" loses its inner dot and
  // gives AB, and a name with none usable starts at the "~". An extension that is too long or
  // holds a space is dropped, not cut.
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
      {"x.a b", nullptr, "X", ""},
  };
  for (const Case& c : cases) {
    const std::string dos = StandaloneDosName(c.host);
    if (c.dos != nullptr) {
      EXPECT_EQ(dos, c.dos) << c.host;
    } else {
      EXPECT_TRUE(IsAlias(dos, c.prefix, c.extension)) << c.host;
    }
  }
}

TEST(DosNamesTest, AliasDependsOnTheHostNameAlone) {
  EXPECT_EQ(AliasFor("My Collection.arc"), AliasFor("My Collection.arc"));
  // Both names begin with MYCO and end in ARC, so only the hash can tell them apart.
  EXPECT_NE(AliasFor("My Collection.arc"), AliasFor("My Collektion.arc"));
  // Different dropped extensions never give the same alias by construction.
  EXPECT_NE(AliasFor("notes.arcx"), AliasFor("notes.arcy"));
  // A kept extension can change without moving the alias base.
  EXPECT_EQ(DosBase(AliasFor("My Collection.arc")),
            DosBase(AliasFor("My Collection.pak")));
  // Names differing only in the case of the extension can share a directory, so that case has to
  // reach the hash.
  EXPECT_NE(AliasFor("My Collection.arc"), AliasFor("My Collection.ARC"));
}

TEST(DosNamesTest, CaseTwinsOnlyOneKeepsThePlainName) {
  const std::vector<NamedEntry> entries =
      NameDirectoryEntries({"a.arc", "A.ARC", "Old.Arc", "old.arc", "Mix.Txt",
                            "MIX.txt", "solo.Txt"});
  auto dos_of = [&](const std::string& host) {
    for (const NamedEntry& e : entries) {
      if (e.host_name == host) return e.dos_name;
    }
    return std::string("?");
  };
  // The all-upper spelling has first claim on the plain name, then the all-lower one; a mixed
  // spelling gets it only when it has no twin.
  EXPECT_EQ(dos_of("A.ARC"), "A.ARC");
  EXPECT_TRUE(IsAlias(dos_of("a.arc"), "A", "ARC"));
  EXPECT_EQ(dos_of("old.arc"), "OLD.ARC");
  EXPECT_TRUE(IsAlias(dos_of("Old.Arc"), "OLD", "ARC"));
  // Two mixed spellings and no plain one: neither is preferred.
  EXPECT_TRUE(IsAlias(dos_of("Mix.Txt"), "MIX", "TXT"));
  EXPECT_TRUE(IsAlias(dos_of("MIX.txt"), "MIX", "TXT"));
  EXPECT_NE(dos_of("Mix.Txt"), dos_of("MIX.txt"));
  EXPECT_EQ(dos_of("solo.Txt"), "SOLO.TXT");
}

TEST(DosNamesTest, ARealNameWinsOverAnEqualAlias) {
  const std::string alias = AliasFor("My Collection.arc");
  const std::vector<NamedEntry> entries =
      NameDirectoryEntries({"My Collection.arc", alias});
  // Entries stay in the order the names were given, and FindByDosName answers with an index into
  // them.
  EXPECT_EQ(entries[1].dos_name, alias);
  EXPECT_EQ(entries[0].dos_name, "");  // not listed, never confused
  EXPECT_EQ(FindByDosName(entries, alias), std::optional<std::size_t>(1));
  EXPECT_TRUE(DosNameTaken(entries, alias));
}

TEST(DosNamesTest, AnAliasStillReachesItsEntryAfterATwinLeaves) {
  // With its upper-case twin gone, old.arc shows as OLD.ARC, and the alias
  // a listing showed before still reaches it.
  const std::string alias = AliasFor("old.arc");
  const std::vector<NamedEntry> alone = NameDirectoryEntries({"old.arc"});
  EXPECT_EQ(alone[0].dos_name, "OLD.ARC");
  // The entry's dos_name is now OLD.ARC, so lookup cannot compare that field alone; it has to try
  // the alias as well.
  EXPECT_EQ(FindByDosName(alone, alias), std::optional<std::size_t>(0));
  EXPECT_EQ(FindByDosName(alone, "OLD.ARC"), std::optional<std::size_t>(0));
  EXPECT_EQ(FindByDosName(alone, "OLD.PAK"), std::nullopt);
}

TEST(DosNamesTest, CanonicalFormOfAGivenName) {
  EXPECT_EQ(CanonicalDosName("old.arc"), "OLD.ARC");
  // A trailing dot means an empty extension and is dropped here, though IsValidDosName refuses it.
  // Wildcards and names that do not fit give no value rather than an alias.
  EXPECT_EQ(CanonicalDosName("READ."), "READ");
  EXPECT_EQ(CanonicalDosName("*.ARC"), std::nullopt);
  EXPECT_EQ(CanonicalDosName("notes.arcx"), std::nullopt);
}

TEST(DosNamesTest, RenameKeepsTheHostBaseWhenTheDosBaseStays) {
  struct Case {
    const char* old_host;
    const char* new_dos;
    const char* first_choice;
  };
  const std::string alias = AliasFor("My Collection.arc");
  const std::string alias_pak = std::string(DosBase(alias)) + ".PAK";
  // If the DOS base stays, so does the host base with its spelling, and the new extension follows
  // the case of the old one: Old.arc gives Old.pak, Old.ARC gives Old.PAK. Without an old
  // extension the base decides, as in readme.pak. A new base is written in lower case only if the
  // old name was all lower case.
  const Case cases[] = {
      {"old.arc", "OLD.PAK", "old.pak"},
      {"OLD.ARC", "OLD.PAK", "OLD.PAK"},
      {"Old.arc", "OLD.PAK", "Old.pak"},
      {"Old.ARC", "OLD.PAK", "Old.PAK"},
      {"readme", "README.PAK", "readme.pak"},
      {"My Collection.arc", alias_pak.c_str(), "My Collection.pak"},
      {"old.arc", "NEW.PAK", "new.pak"},
      {"Old.arc", "NEW.PAK", "NEW.PAK"},
  };
  for (const Case& c : cases) {
    const std::string old_dos = StandaloneDosName(c.old_host);
    const std::vector<std::string> candidates =
        RenameCandidates(c.old_host, old_dos, c.new_dos);
    ASSERT_FALSE(candidates.empty()) << c.old_host;
    EXPECT_EQ(candidates.front(), c.first_choice) << c.old_host;
    // Later candidates count too: whichever is used, the file must show under exactly the DOS name
    // asked for.
    for (const std::string& candidate : candidates) {
      EXPECT_EQ(StandaloneDosName(candidate), c.new_dos) << candidate;
    }
  }
}

TEST(DosNamesTest, RenameOfANameWhoseAliasDropsTheExtension) {
  // notes.arcx shows as NOTE~xxx; renamed to NOTE~xxx.PAK, "notes.pak"
  // would be NOTES.PAK, so the new DOS name itself becomes the host name.
  const std::string alias = AliasFor("notes.arcx");
  const std::string target = alias + ".PAK";
  const std::vector<std::string> candidates =
      RenameCandidates("notes.arcx", alias, target);
  ASSERT_FALSE(candidates.empty());
  EXPECT_EQ(candidates.front(), LowerAscii(target));
}

}  // namespace
}  // namespace kelvaro::platform

namespace kelvaro::platform {
namespace {

TEST(DosNamesTest, OnlySpellingsThatFoldToANameCanBeIt) {
  struct Case {
    const char* host_name;
    const char* dos_name;
    bool can_be;
  };
  // True means only that the names may match. Folding covers ASCII letters alone: 0xE9 and 0xC9
  // differ by 0x20, just as "a" and "A" do, yet must not be taken for one letter.
  const Case cases[] = {
      {"old.pak", "OLD.PAK", true},
      {"Old.Pak", "OLD.PAK", true},
      {"OLD.PAK", "OLD.PAK", true},
      {"old.pa", "OLD.PAK", false},
      {"old.pak ", "OLD.PAK", false},
      {"xld.pak", "OLD.PAK", false},
      // Any entry may have an alias: names with "~" are never ruled out.
      {"My Collection.pak", "MYCO~I29.PAK", true},
      {"\xe9.pak", "\xc9.PAK", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CanBeDosName(c.host_name, c.dos_name), c.can_be)
        << c.host_name << " / " << c.dos_name;
  }
}

}  // namespace
}  // namespace kelvaro::platform

namespace kelvaro::platform {
namespace {

TEST(DosNamesTest, EntriesSharingAnAliasAreListedButReachedByNoName) {
  // Two long names whose aliases came out equal.
  const std::vector<std::string> pair = {"My Collection 0376.arc",
                                         "My Collection 0783.arc"};
  // Three characters out of 36 give 46656 hashes, so equal aliases do occur. This pair depends on
  // the hash: if that changes, another colliding pair has to be found.
  ASSERT_EQ(AliasFor(pair[0]), AliasFor(pair[1]));
  const std::vector<NamedEntry> entries =
      NameDirectoryEntries({pair[0], pair[1], "other.arc"});
  for (int i : {0, 1}) {
    EXPECT_EQ(entries[i].dos_name, AliasFor(pair[i]));
    EXPECT_TRUE(entries[i].ambiguous);
  }
  EXPECT_FALSE(entries[2].ambiguous);
  // Neither entry is picked, as either could be the wrong file, but the name still counts as
  // taken.
  EXPECT_EQ(FindByDosName(entries, AliasFor(pair[0])), std::nullopt);
  EXPECT_TRUE(DosNameTaken(entries, AliasFor(pair[0])));
  EXPECT_EQ(FindByDosName(entries, "OTHER.ARC"), std::optional<std::size_t>(2));
}

}  // namespace
}  // namespace kelvaro::platform
