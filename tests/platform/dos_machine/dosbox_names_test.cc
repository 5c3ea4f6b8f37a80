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

TEST(DosBoxNamesTest, HandOverNamesKeepOnlyAWholeQuietExtension) {
  const std::vector<std::tuple<int, std::string, std::string>> cases = {
      {1, "My Collection.arc", "F1.ARC"},
      {2, "Deep Name Here.Arc", "F2.ARC"},
      {3, "notes.arcx", "F3"},  // never cut to look like an archive
      {4, ".profile", "F4"},    // a leading dot starts no extension
      {5, "a.b.c", "F5.C"},
      {6, "archive", "F6"},
      {7, "x.a%c", "F7"},
      {8, "x.", "F8"},
      {12, "x.lzh", "F12.LZH"},
  };
  for (const auto& [index, host_name, expected] : cases) {
    EXPECT_EQ(HandOverName(index, host_name), expected) << host_name;
    EXPECT_TRUE(IsShownAsItself(expected)) << expected;
  }
}

}  // namespace
}  // namespace kelvaro::platform::dos_machine
