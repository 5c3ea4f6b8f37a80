/*
 * Checks how one drive map hands its current directories to another as environment entries. A
 * parent map with a directory set on C: writes its entries, and a second map built from the same
 * drives must report the same directories after taking them. The parameterized cases give a new
 * map one entry each and then ask for C:, where an empty list of components means the root.
 */
#include "platform/files/drive_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvaro::platform {
namespace {

using Components = std::vector<std::string>;

// C: and D: are mapped and E: is not, which the cases with an E: entry rely on.
DriveMap DrivesCAndD() {
  return DriveMap::FromEnvironment(
      {"KELVARO_DRIVE_C=/c", "KELVARO_DRIVE_D=/d/"});
}

TEST(DriveMapTest, CurrentDirectoriesTravelToAChildAndBack) {
  DriveMap parent = DrivesCAndD();
  parent.SetCurrentDirectory('C', {"UTIL", "MYCO~A1B"});
  // D: stays at its root and so needs no entry.
  const std::vector<std::string> entries = parent.CurrentDirectoryEntries();
  EXPECT_EQ(entries,
            std::vector<std::string>{"KELVARO_CURRENT_C=\\UTIL\\MYCO~A1B"});

  // Built from the drives alone, so a directory it reports for C: can only have come from the
  // entries.
  DriveMap child = DrivesCAndD();
  child.TakeCurrentDirectories(entries);
  EXPECT_EQ(child.CurrentDirectory('C'), (Components{"UTIL", "MYCO~A1B"}));
  EXPECT_EQ(child.CurrentDirectory('D'), Components{});
}

struct TakenValue {
  const char* entry;
  Components wanted;
};

void PrintTo(const TakenValue& value, std::ostream* out) {
  *out << value.entry;
}

class DriveMapTakeTest : public ::testing::TestWithParam<TakenValue> {};

// Only a path of canonical DOS names from the root is taken; anything else
// leaves the drive at its root rather than somewhere the parent never was.
TEST_P(DriveMapTakeTest, TakesOnlyAPathOfDosNamesFromTheRoot) {
  DriveMap drives = DrivesCAndD();
  drives.TakeCurrentDirectories({GetParam().entry});
  EXPECT_EQ(drives.CurrentDirectory('C'), GetParam().wanted);
}

// The last case passes because C: is asked: an entry for E: must not move another drive.
INSTANTIATE_TEST_SUITE_P(
    Values, DriveMapTakeTest,
    ::testing::Values(TakenValue{"KELVARO_CURRENT_C=\\A\\B.C", {"A", "B.C"}},
                      TakenValue{"KELVARO_CURRENT_C=\\", {}},
                      TakenValue{"KELVARO_CURRENT_C=A\\B", {}},
                      TakenValue{"KELVARO_CURRENT_C=\\a", {}},
                      TakenValue{"KELVARO_CURRENT_C=\\..\\X", {}},
                      TakenValue{"KELVARO_CURRENT_C=\\A\\\\B", {}},
                      TakenValue{"KELVARO_CURRENT_C=\\A/B", {}},
                      TakenValue{"KELVARO_CURRENT_C=\\TOOLONGNAME", {}},
                      TakenValue{"KELVARO_CURRENT_E=\\A", {}}));

TEST(DriveMapTest, ADriveThatDoesNotExistTakesNoCurrentDirectory) {
  DriveMap drives = DrivesCAndD();
  drives.TakeCurrentDirectories({"KELVARO_CURRENT_E=\\A"});
  EXPECT_EQ(drives.CurrentDirectory('E'), Components{});
  // The form of the entry decides, not the drive: E: is unmapped here and its entry still counts.
  EXPECT_TRUE(DriveMap::IsCurrentDirectoryEntry("KELVARO_CURRENT_E=\\A"));
  EXPECT_FALSE(DriveMap::IsCurrentDirectoryEntry("KELVARO_DRIVE_E=/e"));
}

}  // namespace
}  // namespace kelvaro::platform
