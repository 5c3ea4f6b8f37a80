#include "platform/dos_machine/dosbox_names.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kelvaro::platform::dos_machine {
namespace {

TEST(DosBoxNamesTest, NamesShownAsThemselves) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"OLD.ARC", true},
      {"old.arc", true},
      {"Mixed.Arc", true},
      {"A", true},
      {"ABCDEFGH.ABC", true},
      {"A!B#$@.(){}", false},  // extension over 3
      {"A!B#$@.(){", true},
      {"A'B`.-_", true},
      {"A~B.ARC", true},
      {"ABCDEFGHI.ARC", false},
      {"A.ARCX", false},
      {"A.B.C", false},
      {"A.", false},
      {".hidden", false},
      {".", false},
      {"..", false},
      {"", false},
      {"My Collection.arc", false},
      {"caf\xC3\xA9.arc", false},
      // Valid DOS names that a batch line would act on.
      {"100%.ARC", false},
      {"R&D.ARC", false},
      {"A^B.ARC", false},
      // DOSBox's own short-name form: a long name's short name can take
      // over a real name like this one.
      {"MYCOLL~1.ARC", false},
      {"X~1", false},
      {"A.B~1", false},
      // DOS opens a device by these, whatever the extension.
      {"CON.ARC", false},
      {"nul.arc", false},
      {"PRN", false},
      {"Aux.Arc", false},
      {"LPT1.ARC", false},
      {"COM4.ARC", false},
      {"CLOCK$.ARC", false},
      {"EMMXXXX0", false},
      // Names that only look like them.
      {"CONS.ARC", true},
      {"COM.ARC", true},
      {"LPT0.ARC", true},
      {"NULL.ARC", true},
  };
  for (const auto& [name, shown] : cases) {
    EXPECT_EQ(IsShownAsItself(name), shown) << name;
  }
}

TEST(DosBoxNamesTest, KeysFoldCaseAndDropTrailingDotsAndBlanks) {
  EXPECT_EQ(DosBoxKey("old.arc"), "OLD.ARC");
  EXPECT_EQ(DosBoxKey("OLD.ARC."), "OLD.ARC");
  EXPECT_EQ(DosBoxKey("old.arc . "), "OLD.ARC");
  EXPECT_EQ(DosBoxKey("caf\xC3\xA9"), "CAF\xC3\xA9");
  EXPECT_NE(DosBoxKey("old.arc"), DosBoxKey("old.ar"));
}

TEST(DosBoxNamesTest, HandOverNamesShowTheBaseAndKeepOnlyAWholeExtension) {
  const std::vector<std::tuple<int, std::string, std::string>> cases = {
      {1, "My Collection.arc", "MYCOLLE1.ARC"},
      {2, "My BAD one.Arc", "MYBADON2.ARC"},
      {3, "notes.arcx", "NOTES3"},  // never cut to look like an archive
      {4, ".profile", "PROFILE4"},  // a leading dot starts no extension
      {5, "a.b.c", "AB5.C"},
      {6, "x.a%c", "X6"},
      {7, "x.", "X7"},
      {12, "Deep Name Here.lzh", "DEEPNA12.LZH"},
      {1, "MYCOLL~1.ARC", "MYCOLL11.ARC"},  // no "~" before a digit
      {1, "caf\xC3\xA9.arc", "CAF1.ARC"},
      {1, "\xC3\xA9t\xC3\xA9.arc", "T1.ARC"},
      {9, "\xC3\xA9.arc", "F9.ARC"},
      {123, "archive", "ARCHI123"},
      // Never a device's name: LPT1 is the printer.
      {1, "lpt.arc", "LPTF1.ARC"},
      {3, "com.arc", "COMF3.ARC"},
      {1, "con.arc", "CON1.ARC"},
  };
  for (const auto& [index, host_name, expected] : cases) {
    EXPECT_EQ(HandOverName(index, host_name), expected) << host_name;
    EXPECT_TRUE(IsShownAsItself(expected)) << expected;
  }
}

}  // namespace
}  // namespace kelvaro::platform::dos_machine
