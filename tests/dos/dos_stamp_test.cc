#include "dos/dos_stamp.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "dos/dos_attributes.h"

namespace kelvaro::platform {
namespace {

TEST(DosStampTest, PacksTheLimitsOfTheRange) {
  const StampFields earliest{1980, 1, 1, 0, 0, 0};
  EXPECT_EQ(PackStamp(earliest), (DosStamp{0x0021, 0x0000}));
  EXPECT_EQ(UnpackStamp(PackStamp(earliest)), earliest);
  const StampFields latest{2107, 12, 31, 23, 59, 58};
  EXPECT_EQ(PackStamp(latest), (DosStamp{0xFF9F, 0xBF7D}));
  EXPECT_EQ(UnpackStamp(PackStamp(latest)), latest);
}

TEST(DosStampTest, ChecksTheFieldsACallerHandsIn) {
  EXPECT_EQ(CheckedStampFields(6, 30, 89, 14, 37, 52),
            CheckedStampFields(6, 30, 1989, 14, 37, 52));
  EXPECT_EQ(CheckedStampFields(6, 30, 1989, 14, 37, 59)->second, 58);
  EXPECT_EQ(CheckedStampFields(2, 29, 2000, 0, 0, 0)->day, 29);
  struct Case {
    int month, day, year, hour, minute, second;
  };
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

// Berlin's rule of 1990: summer time ended on 30 September at 03:00, so
// the local times from 02:00 to 02:59 came twice that night.
class RepeatedHourTest : public ::testing::Test {
 protected:
  static constexpr std::time_t kFirst0230 = 654654600;   // 00:30 UTC
  static constexpr std::time_t kSecond0230 = 654658200;  // 01:30 UTC
  static constexpr std::time_t kSummerNoon = 646740000;  // 1990-06-30 10:00

  void SetUp() override {
    setenv("TZ", "CET-1CEST,M3.5.0,M9.5.0/3", 1);
    tzset();
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }
};

TEST_F(RepeatedHourTest, BothInstantsReadAsTheSameStamp) {
  const DosStamp stamp = PackStamp({1990, 9, 30, 2, 30, 0});
  EXPECT_EQ(DosStampOfHostTime(kFirst0230), stamp);
  EXPECT_EQ(DosStampOfHostTime(kSecond0230), stamp);
}

TEST_F(RepeatedHourTest, AStampWrittenBackKeepsTheInstantItWasReadWith) {
  const DosStamp stamp = PackStamp({1990, 9, 30, 2, 30, 0});
  const std::time_t unrelated = kSummerNoon;
  struct Case {
    const char* what;
    std::time_t current;
    std::optional<std::time_t> last_read;
    std::time_t written;
  };
  const Case cases[] = {
      {"the file already has the second one", kSecond0230, kFirst0230,
       kSecond0230},
      {"the file already has the first one", kFirst0230, kSecond0230,
       kFirst0230},
      {"an archiver moved the time: the one read", unrelated, kSecond0230,
       kSecond0230},
      {"an archiver moved the time: the one read", unrelated, kFirst0230,
       kFirst0230},
      {"nothing known: the earlier one", unrelated, std::nullopt, kFirst0230},
      {"a time read as another stamp does not count", unrelated, unrelated,
       kFirst0230},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HostTimeToWrite(stamp, c.current, c.last_read), c.written)
        << c.what;
  }
}

TEST_F(RepeatedHourTest, AnUnambiguousStampHasItsOneInstant) {
  const DosStamp noon = PackStamp({1990, 6, 30, 12, 0, 0});
  EXPECT_EQ(HostTimeToWrite(noon, kFirst0230, kFirst0230), kSummerNoon);
  // Even when the file's time reads as the stamp, the stamp's own even
  // second is written, as outside the repeated hour it always is.
  EXPECT_EQ(HostTimeToWrite(noon, kSummerNoon + 1, std::nullopt), kSummerNoon);
}

TEST(LastStampReadTest, AnswersOnlyForTheStampReadLast) {
  LastStampRead last;
  const DosStamp first = PackStamp({1990, 9, 30, 2, 30, 0});
  const DosStamp second = PackStamp({1990, 9, 30, 2, 30, 2});
  EXPECT_EQ(last.HostTimeOf(first), std::nullopt);
  last.Note(first, 100);
  EXPECT_EQ(last.HostTimeOf(first), 100);
  EXPECT_EQ(last.HostTimeOf(second), std::nullopt);
  last.Note(second, 200);
  EXPECT_EQ(last.HostTimeOf(first), std::nullopt);
}

TEST(DosAttributesTest, AttributeOfHostEntries) {
  EXPECT_EQ(DosAttributeOf(HostEntryKind::kDirectory, false, false, {}), 16);
  EXPECT_EQ(DosAttributeOf(HostEntryKind::kDirectory, true, false, 0x20), 48);
  EXPECT_EQ(DosAttributeOf(HostEntryKind::kDirectory, true, true, {}), 18);
  EXPECT_EQ(DosAttributeOf(HostEntryKind::kRegularFile, true, false, {}), 32);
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
