/*
 * Checks the two functions that decide which names from an archive may be used for extraction.
 * IsPlainFileName judges a single file name, while PathRecordDirectories splits a path record into
 * directory names or refuses the whole path by returning no value.
 */
#include "pak/archiver/extraction_names.h"

#include <gtest/gtest.h>

namespace kelvaro::archiver {
namespace {

TEST(IsPlainFileNameTest, AcceptsDosNamesOnly) {
  for (const char* name : {"README.TXT", "a", "X.", "~$TMP.BAK", "NO-EXT"}) {
    EXPECT_TRUE(IsPlainFileName(name)) << name;
  }
  // The length of 5 carries the text past its null byte; without it the string would end at "NUL".
  for (const std::string& name : std::vector<std::string>{
           "", ".", "..", "SUB\\X.TXT", "../X", "/etc", "C:X.TXT", "TAB\tX",
           std::string("NUL\0X", 5), "DEL\x7F"}) {
    EXPECT_FALSE(IsPlainFileName(name)) << name;
  }
}

std::optional<std::vector<std::string>> Directories(const std::string& path) {
  return PathRecordDirectories(std::span(
      reinterpret_cast<const std::uint8_t*>(path.data()), path.size()));
}

TEST(PathRecordDirectoriesTest, RelativePathsBelowTheTarget) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(Directories("SUB\\DIR\\"), (Names{"SUB", "DIR"}));
  EXPECT_EQ(Directories("SUB/DIR"), (Names{"SUB", "DIR"}));
  // Null bytes after the path are padding and yield no directory.
  EXPECT_EQ(Directories(std::string("ONE\\\0\0", 6)), (Names{"ONE"}));
  // An empty path is accepted as an empty list, which differs from a refusal.
  EXPECT_EQ(Directories(""), Names{});
}

TEST(PathRecordDirectoriesTest, AnythingThatCouldLeaveTheTargetIsRefused) {
  for (const std::string path :
       {"\\", "\\ABS\\", "/etc/", "..\\", "SUB\\..\\..\\", "C:\\DOS\\",
        "C:DOS\\", "SUB\\\\TWO\\", ".\\X\\", "A\x01\\", "SUB\\.\\"}) {
    EXPECT_FALSE(Directories(path)) << path;
  }
}

}  // namespace
}  // namespace kelvaro::archiver
