/*
 * Checks the handling of DOS paths as plain text, with no file system involved. ParseDosPath
 * yields a drive and parts, or nothing for a malformed path; NormalisedComponents then resolves
 * those parts against a current directory. Search patterns and zero-terminated buffers are cut up
 * separately.
 */
#include "dos/dos_path.h"

#include <gtest/gtest.h>

namespace kelvaro::platform {
namespace {

using Components = std::vector<std::string>;

struct NormaliseCase {
  const char* path;
  Components current;
  char drive;
  Components expected;
};

TEST(DosPathTest, NormalisesInsideTheDrive) {
  const NormaliseCase cases[] = {
      {"C:\\..\\..", {}, 'C', {}},
      {"C:\\UTIL\\..\\..\\GAMES", {}, 'C', {"GAMES"}},
      {"C:/UTIL/OLD", {}, 'C', {"UTIL", "OLD"}},
      {"C:\\UTIL\\.\\\\OLD\\", {}, 'C', {"UTIL", "OLD"}},
      {"SUB", {"UTIL"}, 'C', {"UTIL", "SUB"}},
      {"..\\X", {"UTIL", "SUB"}, 'C', {"UTIL", "X"}},
      {"D:SUB", {"ON", "D"}, 'D', {"ON", "D", "SUB"}},
      {"d:\\low", {"ON"}, 'D', {"low"}},
      {"", {"UTIL"}, 'C', {"UTIL"}},
  };
  for (const NormaliseCase& c : cases) {
    // The 'C' passed in is the drive for paths that name none, such as "SUB"; "d:\\low" shows that
    // a given letter comes back in upper case.
    const std::optional<DosPathParts> parts = ParseDosPath(c.path, 'C');
    ASSERT_TRUE(parts) << c.path;
    EXPECT_EQ(parts->drive, c.drive) << c.path;
    // "..\\X" from {UTIL, SUB} drops SUB and gives {UTIL, X}. A leading separator discards the
    // current directory, and ".." at the root stays there.
    EXPECT_EQ(NormalisedComponents(c.current, *parts), c.expected) << c.path;
  }
}

TEST(DosPathTest, RefusesMalformedPaths) {
  EXPECT_FALSE(ParseDosPath("1:\\X", 'C'));
  EXPECT_FALSE(ParseDosPath("C:\\A:B", 'C'));
  EXPECT_FALSE(ParseDosPath("CC:\\", 'C'));
}

TEST(DosPathTest, SplitsASearchPattern) {
  struct Case {
    const char* pattern;
    const char* directory;
    const char* file_pattern;
  };
  const Case cases[] = {
      {"C:\\UTIL\\*.*", "C:\\UTIL\\", "*.*"},
      {"C:\\*.*", "C:\\", "*.*"},
      {"C:*.ARC", "C:", "*.ARC"},
      {"*.*", "", "*.*"},
      {"C:/A/B/README.TXT", "C:/A/B/", "README.TXT"},
      {"C:\\UTIL\\", "C:\\UTIL\\", ""},
  };
  for (const Case& c : cases) {
    // The directory keeps its last separator or drive colon, so in these cases directory plus
    // file_pattern gives back the pattern.
    const DosSearchPattern split = SplitSearchPattern(c.pattern);
    EXPECT_EQ(split.directory, c.directory) << c.pattern;
    EXPECT_EQ(split.file_pattern, c.file_pattern) << c.pattern;
  }
}

TEST(DosPathTest, TakesTextUpToTheZeroByte) {
  // The explicit length 11 carries the zero byte and "junk" into the string; a plain literal would
  // end at the zero.
  EXPECT_EQ(UpToZeroByte(std::string("C:\\*.*\0junk", 11)), "C:\\*.*");
  EXPECT_EQ(UpToZeroByte("C:\\"), "C:\\");
}

}  // namespace
}  // namespace kelvaro::platform
