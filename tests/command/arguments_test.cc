/*
 * Pins how MapArgument turns one command word into the text for a host program and the description
 * for the DOS side. A word with a drive letter, a colon and a slash or backslash is looked up in
 * the drives and is either mapped or refused with nullopt; other words come back as typed. The
 * tests build a small tree through Drives, map words against drives.files and compare both halves
 * of the result. The last test calls PlainAllTheWay directly, with no drives, since it compares
 * only a parsed path with host paths.
 */
#include "command/arguments.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command/command_doubles.h"

namespace kelvaro::command {
namespace {

// Reduces a mapping to its host half, so that a refused word (nullopt) and a mapped one can stand
// in the same table of expected values.
std::optional<std::string> HostText(std::string_view word,
                                    platform::FileSystem& files) {
  const std::optional<MappedArgument> mapped = MapArgument(word, files);
  if (!mapped) return std::nullopt;
  return mapped->host_text;
}

TEST(MapArgumentTest, DosPathsBecomeHostPathsInsideTheirDrive) {
  Drives drives;
  drives.host.WriteFile("/drives/c/UTIL/old.arc");
  drives.host.WriteFile("/drives/c/UTIL/notes.arcx");
  drives.host.WriteFile("/drives/c/X");
  drives.host.MakeDirectory("/drives/c/elsewhere");
  // The link's target exists, so the refusals of C:\LINK below come from the link itself and not
  // from a missing directory.
  drives.host.MakeSymbolicLink("/drives/c/LINK", "/drives/c/elsewhere");
  // An existing file keeps its host spelling, while a new name is put in upper case: OLD.ARC gives
  // old.arc, but new.arc gives NEW.ARC. A long extension is accepted only for a file that exists,
  // as notes.arcx against other.arcx shows.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases =
      {
          {"C:\\UTIL\\OLD.ARC", "/drives/c/UTIL/old.arc"},
          {"c:\\x", "/drives/c/X"},
          {"C:/UTIL/old.arc", "/drives/c/UTIL/old.arc"},
          {"C:\\UTIL\\notes.arcx", "/drives/c/UTIL/notes.arcx"},
          {"C:\\", "/drives/c"},
          {"C:\\UTIL\\", "/drives/c/UTIL"},
          // Files a program may make: the directory's host path and the
          // DOS name, as DOS makes a new file.
          {"C:\\UTIL\\NEW.ARC", "/drives/c/UTIL/NEW.ARC"},
          {"C:\\UTIL\\new.arc", "/drives/c/UTIL/NEW.ARC"},
          {"C:\\..\\..\\UTIL\\.\\NEW.ARC", "/drives/c/UTIL/NEW.ARC"},
          {"C:\\COLL~4T7.ARC", "/drives/c/COLL~4T7.ARC"},
          // No file at all.
          {"C:\\NODIR\\X.ARC", std::nullopt},
          {"C:\\X\\Y.ARC", std::nullopt},     // through a file
          {"C:\\LINK\\Y.ARC", std::nullopt},  // through a link
          {"C:\\LINK", std::nullopt},         // never the link itself
          {"Q:\\X", std::nullopt},            // no such drive
          {"C:\\*.ARC", std::nullopt},
          {"C:\\UTIL\\OLD.AR?", std::nullopt},
          {"C:\\UTIL\\other.arcx", std::nullopt},  // no DOS name
          {"C:\\UTIL\\A.B.C", std::nullopt},
      };
  for (const auto& [word, host_text] : cases) {
    EXPECT_EQ(HostText(word, drives.files), host_text) << word;
  }
}

// A drive letter and colon alone are not enough: C:X.ARC has no slash after the colon and passes,
// whereas Q:\X in the test above is refused. 1:\X passes because a digit is no drive letter.
TEST(MapArgumentTest, OtherWordsPassUnchangedWithoutLookingAtTheDrives) {
  Drives drives;
  for (const char* word :
       {"C", "C:", "C:X.ARC", "UTIL\\OLD.ARC", "\\ROOT.ARC", "/etc/passwd",
        "../../etc/passwd", "$(touch /tmp/pwned)", ";rm", "1:\\X", "-rf"}) {
    const std::optional<MappedArgument> mapped =
        MapArgument(word, drives.files);
    ASSERT_TRUE(mapped) << word;
    EXPECT_EQ(mapped->host_text, word);
    EXPECT_EQ(mapped->for_dos.text, word);
    EXPECT_FALSE(mapped->for_dos.file) << word;
  }
  // Equal text alone would not show that the lookup was skipped; the empty call record does.
  EXPECT_TRUE(drives.files.calls().empty());
}

// Whether a file is reached by its own 8.3 names all the way decides how the
// DOS machine hands it over.
TEST(MapArgumentTest, FileForDosTellsWhetherItIsPlainAllTheWay) {
  Drives drives;
  drives.host.WriteFile("/drives/c/UTIL/old.arc");
  drives.host.WriteFile("/drives/c/UTIL/My Collection.arc");
  drives.host.WriteFile("/drives/c/TWINS/A.ARC");
  drives.host.WriteFile("/drives/c/TWINS/a.arc");
  drives.host.WriteFile("/drives/c/Long Name/OLD.ARC");
  // The aliases are asked for once the files exist, and each must be non-empty, or the words built
  // from it would name the directory instead of the entry in it.
  const std::string long_file = drives.AliasIn("C:\\UTIL\\");
  const std::string twin = drives.AliasIn("C:\\TWINS\\");
  const std::string long_directory = drives.AliasIn("C:\\");
  ASSERT_NE(long_file, "");
  ASSERT_NE(twin, "");
  ASSERT_NE(long_directory, "");
  struct Case {
    std::string word;
    std::string host_path;
    std::string dos_path;
    bool plain;
  };
  const std::vector<Case> cases = {
      {"C:\\UTIL\\OLD.ARC", "/drives/c/UTIL/old.arc", "C:\\UTIL\\OLD.ARC",
       true},
      {"c:\\util\\..\\util\\old.arc", "/drives/c/UTIL/old.arc",
       "C:\\util\\old.arc", true},
      {"C:\\UTIL\\" + long_file, "/drives/c/UTIL/My Collection.arc",
       "C:\\UTIL\\" + long_file, false},
      {"C:\\TWINS\\A.ARC", "/drives/c/TWINS/A.ARC", "C:\\TWINS\\A.ARC", true},
      {"C:\\TWINS\\" + twin, "/drives/c/TWINS/a.arc", "C:\\TWINS\\" + twin,
       false},
      {"C:\\" + long_directory + "\\OLD.ARC", "/drives/c/Long Name/OLD.ARC",
       "C:\\" + long_directory + "\\OLD.ARC", false},
      {"C:\\", "/drives/c", "C:\\", true},
  };
  for (const Case& file : cases) {
    SCOPED_TRACE(file.word);
    const std::optional<MappedArgument> mapped =
        MapArgument(file.word, drives.files);
    ASSERT_TRUE(mapped);
    ASSERT_TRUE(mapped->for_dos.file);
    EXPECT_EQ(mapped->for_dos.text, file.word);
    EXPECT_EQ(mapped->for_dos.file->host_path, file.host_path);
    EXPECT_EQ(mapped->for_dos.file->dos_path, file.dos_path);
    EXPECT_EQ(mapped->for_dos.file->plain_all_the_way, file.plain);
    EXPECT_EQ(mapped->for_dos.new_name, "");
  }
}

// For a file that does not exist yet, for_dos.file describes its directory and new_name carries
// the name to create. The plain flag is therefore about the directory, false here because it is
// reached by an alias.
TEST(MapArgumentTest, FileToBeMadeIsGivenToDosAsItsDirectoryAndName) {
  Drives drives;
  drives.host.MakeDirectory("/drives/c/Long Name");
  const std::string long_directory = drives.AliasIn("C:\\");
  ASSERT_NE(long_directory, "");
  const std::string word = "C:\\" + long_directory + "\\new.pak";

  const std::optional<MappedArgument> mapped = MapArgument(word, drives.files);

  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->host_text, "/drives/c/Long Name/NEW.PAK");
  EXPECT_EQ(mapped->for_dos.text, word);
  EXPECT_EQ(mapped->for_dos.new_name, "NEW.PAK");
  ASSERT_TRUE(mapped->for_dos.file);
  EXPECT_EQ(mapped->for_dos.file->host_path, "/drives/c/Long Name");
  EXPECT_EQ(mapped->for_dos.file->dos_path, "C:\\" + long_directory);
  EXPECT_FALSE(mapped->for_dos.file->plain_all_the_way);
}

// Case is ignored and a trailing slash on the root makes no difference, but the number of
// components must match. /cc begins with the text /c and still lies outside that root.
TEST(PlainAllTheWayTest, ComparesEveryComponentWithItsHostName) {
  const DrivePath path{'C', {"UTIL", "OLD.ARC"}};
  EXPECT_TRUE(PlainAllTheWay(path, "/c", "/c/UTIL/old.arc"));
  EXPECT_TRUE(PlainAllTheWay(path, "/c/", "/c/util/Old.Arc"));
  EXPECT_FALSE(PlainAllTheWay(path, "/c", "/c/UTIL/OLD.ARC.x"));
  EXPECT_FALSE(PlainAllTheWay(path, "/c", "/c/UTIL/SUB/OLD.ARC"));
  EXPECT_FALSE(PlainAllTheWay(path, "/c", "/d/UTIL/OLD.ARC"));
  EXPECT_FALSE(PlainAllTheWay(path, "/c", "/cc/UTIL/OLD.ARC"));
  EXPECT_FALSE(
      PlainAllTheWay({'C', {"MYCO~I29.ARC"}}, "/c", "/c/My Collection.arc"));
}

}  // namespace
}  // namespace kelvaro::command
