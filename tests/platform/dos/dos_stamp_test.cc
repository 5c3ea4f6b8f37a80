/*
 * Pins down the packing of calendar fields into a DOS date word and time word, the checks on
 * fields handed in, the conversion to and from host time, and the making of the DOS attribute
 * byte. Expected values are written out as numbers, and round trips show that the two directions
 * agree. The tests that touch host time run in a fixture that first sets a fixed time zone, since
 * their results depend on the zone of the process; the others need no set-up.
 */
#include "platform/dos/dos_stamp.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/dos/dos_attributes.h"

namespace kelvaro::platform {
namespace {

TEST(DosStampTest, PacksTheLimitsOfTheRange) {
  const StampFields earliest{1980, 1, 1, 0, 0, 0};
  EXPECT_EQ(PackStamp(earliest), (DosStamp{0x0021, 0x0000}));
  EXPECT_EQ(UnpackStamp(PackStamp(earliest)), earliest);
  const StampFields latest{2107, 12, 31, 23, 59, 58};
  // The date word holds the years since 1980, the month and the day: 127 * 512 + 12 * 32 + 31 =
  // 0xFF9F. The time word holds the hour, the minute and half the second: 23 * 2048 + 59 * 32 + 29
  // = 0xBF7D.
  EXPECT_EQ(PackStamp(latest), (DosStamp{0xFF9F, 0xBF7D}));
  EXPECT_EQ(UnpackStamp(PackStamp(latest)), latest);
}

TEST(DosStampTest, ChecksTheFieldsACallerHandsIn) {
  EXPECT_EQ(CheckedStampFields(6, 30, 89, 14, 37, 52),
            CheckedStampFields(6, 30, 1989, 14, 37, 52));
  // The format counts seconds in twos, so an odd 59 is rounded down to 58 and not refused.
  EXPECT_EQ(CheckedStampFields(6, 30, 1989, 14, 37, 59)->second, 58);
  EXPECT_EQ(CheckedStampFields(2, 29, 2000, 0, 0, 0)->day, 29);
  struct Case {
    int month, day, year, hour, minute, second;
  };
  // The years 79 and 208 are refused even if counted from 1900: they would be 1979 and 2108, one
  // year past either end.
  const Case refused[] = {
      {-1, 1, 1990, 0, 0, 0}, {13, 1, 1990, 0, 0, 0}, {1, 0, 1990, 0, 0, 0},
      {2, 30, 1992, 0, 0, 0}, {2, 29, 1990, 0, 0, 0}, {4, 31, 1990, 0, 0, 0},
      {1, 1, 1979, 0, 0, 0},  {1, 1, 2108, 0, 0, 0},  {1, 1, 79, 0, 0, 0},
      {1, 1, 208, 0, 0, 0},   {1, 1, 1990, 24, 0, 0}, {1, 1, 1990, -1, 0, 0},
      {1, 1, 1990, 0, 60, 0}, {1, 1, 1990, 0, 0, 60}, {1, 1, 1990, 0, 0, -2},
  };
  for (const Case& c : refused) {
    EXPECT_FALSE(
        CheckedStampFields(c.month, c.day, c.year, c.hour, c.minute, c.second))
        << c.month << "/" << c.day << "/" << c.year << " " << c.hour << ":"
        << c.minute << ":" << c.second;
  }
}

class LocalTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A rule of its own, so no zone database is needed.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
  void TearDown() override {
    unsetenv("TZ");
    // The C library keeps the zone it last read, so it must be told again after the variable is
    // gone.
    tzset();
  }
};

TEST_F(LocalTimeTest, HostTimesOutsideTheRangeAreHeldToIt) {
  EXPECT_EQ(UnpackStamp(DosStampOfHostTime(0)),
            (StampFields{1980, 1, 1, 0, 0, 0}));
  const std::time_t year_2200 = 7258118400;
  EXPECT_EQ(UnpackStamp(DosStampOfHostTime(year_2200)),
            (StampFields{2107, 12, 31, 23, 59, 58}));
}

TEST_F(LocalTimeTest, RoundTripsInLocalTimeSummerAndWinter) {
  for (const StampFields& fields :
       {StampFields{1980, 1, 1, 0, 0, 0}, StampFields{1989, 6, 30, 14, 37, 52},
        StampFields{2024, 12, 24, 18, 0, 2},
        StampFields{2107, 12, 31, 23, 59, 58}}) {
    const DosStamp stamp = PackStamp(fields);
    EXPECT_EQ(DosStampOfHostTime(HostTimeOfDosStamp(stamp)), stamp)
        << fields.year;
  }
  // 1 July 1989 12:00 in Berlin is summer time, 10:00 UTC.
  EXPECT_EQ(HostTimeOfDosStamp(PackStamp({1989, 7, 1, 12, 0, 0})), 615290400);
}

TEST(DosAttributesTest, AttributeOfHostEntries) {
  EXPECT_EQ(DosAttributeOf(HostEntryKind::kDirectory, false, false, {}), 16);
  EXPECT_EQ(DosAttributeOf(HostEntryKind::kDirectory, true, false, 0x20), 48);
  EXPECT_EQ(DosAttributeOf(HostEntryKind::kDirectory, true, true, {}), 18);
  EXPECT_EQ(DosAttributeOf(HostEntryKind::kRegularFile, true, false, {}), 32);
  // The stored 0x02 takes the place of the default archive bit, 32, and a host file that may not
  // be written adds 1: 2 + 1 = 3.
  EXPECT_EQ(DosAttributeOf(HostEntryKind::kRegularFile, false, true, 0x02), 3);
  EXPECT_EQ(DosAttributeOf(HostEntryKind::kRegularFile, false, false, {}), 33);
  // A stored attribute decides hidden, never read-only or directory.
  EXPECT_EQ(DosAttributeOf(HostEntryKind::kRegularFile, true, true, 0x11), 0);
  EXPECT_EQ(DosAttributeOf(HostEntryKind::kOther, true, false, 0x20), 4);
  EXPECT_EQ(DosAttributeOf(HostEntryKind::kOther, true, true, {}), 6);
}

TEST(DosAttributesTest, StoredAttributeText) {
  EXPECT_EQ(ParseStoredAttribute("0x20"), 0x20);
  EXPECT_EQ(ParseStoredAttribute(std::string("0x22\0", 5)), 0x22);
  EXPECT_EQ(ParseStoredAttribute("06"), 0x06);
  EXPECT_EQ(ParseStoredAttribute("0x"), std::nullopt);
  EXPECT_EQ(ParseStoredAttribute("junk"), std::nullopt);
  EXPECT_EQ(ParseStoredAttribute(StoredAttributeText(0x27)), 0x27);
}

}  // namespace
}  // namespace kelvaro::platform
