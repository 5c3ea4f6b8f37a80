/*
 * Pins down which strings pass as DOS 8.3 names, how a given name becomes its upper-case form or
 * is refused, and what counts as its base.
 */
#include "dos/dos_names.h"

#include <gtest/gtest.h>

namespace kelvaro::platform {
namespace {

TEST(DosNamesTest, ValidDosNames) {
  for (const char* name : {"README.TXT", "A", "OLD.ARC", "12345678.123",
                           "!#$%&'()", "-@^_`{}~.X", "old.arc", "READ"}) {
    EXPECT_TRUE(IsValidDosName(name)) << name;
  }
  // "123456789" has nine characters where the base holds eight, and "A.1234" has four after the
  // dot where three fit.
  for (const char* name : {"", ".", ".HIDDEN", "123456789", "A.1234", "A.B.C",
                           "A B", "A.", "A+B", "A[1]", "A,B", "\xe9T\xe9"}) {
    EXPECT_FALSE(IsValidDosName(name)) << name;
  }
}

TEST(DosNamesTest, CanonicalFormOfAGivenName) {
  EXPECT_EQ(CanonicalDosName("old.arc"), "OLD.ARC");
  // A trailing dot is dropped here, although IsValidDosName refuses "A.".
  EXPECT_EQ(CanonicalDosName("READ."), "READ");
  EXPECT_EQ(CanonicalDosName("*.ARC"), std::nullopt);
  EXPECT_EQ(CanonicalDosName("notes.arcx"), std::nullopt);
  EXPECT_EQ(CanonicalDosName("My Dir"), std::nullopt);
}

TEST(DosNamesTest, DosBaseIsTheTextBeforeTheDot) {
  EXPECT_EQ(DosBase("OLD.ARC"), "OLD");
  EXPECT_EQ(DosBase("README"), "README");
  EXPECT_EQ(DosBase("COLL~7AZ.ARC"), "COLL~7AZ");
}

}  // namespace
}  // namespace kelvaro::platform
