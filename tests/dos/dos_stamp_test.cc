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
  const ExactTime first{kFirst0230, 0};
  const ExactTime second{kSecond0230, 0};
  const ExactTime unrelated{kSummerNoon, 0};
  struct Case {
    const char* what;
    ExactTime current;
    std::optional<ExactTime> last_read;
    ExactTime written;
  };
  const Case cases[] = {
      {"the file already has the second one", second, first, second},
      {"the file already has the first one", first, second, first},
      {"the file has the very one read: the second", second, second, second},
      {"the file has the very one read: the first", first, first, first},
      {"an archiver moved the time: the one read", unrelated, second, second},
      {"an archiver moved the time: the one read", unrelated, first, first},
      {"nothing known: the earlier one", unrelated, std::nullopt, first},
      {"a time read as another stamp does not count", unrelated, unrelated,
       first},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HostTimeToWrite(stamp, c.current, c.last_read), c.written)
        << c.what;
  }
}

TEST_F(RepeatedHourTest, AnUnambiguousStampHasItsOneInstantUnlessReadExactly) {
  const DosStamp noon = PackStamp({1990, 6, 30, 12, 0, 0});
  EXPECT_EQ(HostTimeToWrite(noon, {kFirst0230, 0}, ExactTime{kFirst0230, 0}),
            (ExactTime{kSummerNoon, 0}));
  // The file's own time, read as the stamp, is not the time it was read
  // with: the stamp's own even second is written.
  EXPECT_EQ(HostTimeToWrite(noon, {kSummerNoon + 1, 0}, std::nullopt),
            (ExactTime{kSummerNoon, 0}));
  // Read with it, it is written back.
  EXPECT_EQ(HostTimeToWrite(noon, {kSummerNoon + 1, 5},
                            ExactTime{kSummerNoon + 1, 5}),
            (ExactTime{kSummerNoon + 1, 5}));
}

// The time a file had when its stamp was read, and which reads as the stamp
// written back, comes back exactly: the 2-second stamp DOS shows is the
// same either way, and nothing of the host's time is lost.
TEST_F(RepeatedHourTest, ATimeReadAsTheStampIsWrittenBackExactly) {
  // 2150-06-01 12:00:00 UTC, which reads as the last stamp DOS has.
  const std::int64_t year_2150 = 5693371200;
  const std::int64_t year_1975 = 157766400;  // 1975-01-01 00:00 UTC
  struct Case {
    const char* what;
    ExactTime read;
  };
  const Case cases[] = {
      {"an odd second", {kSummerNoon + 5, 0}},
      {"nanoseconds", {kSummerNoon + 5, 700000000}},
      {"an even second and nanoseconds", {kSummerNoon, 1}},
      {"beyond 2107", {year_2150, 250}},
      {"before 1980", {year_1975, 0}},
      {"in the repeated hour", {kSecond0230 + 1, 999999999}},
  };
  for (const Case& c : cases) {
    const DosStamp stamp =
        DosStampOfHostTime(static_cast<std::time_t>(c.read.seconds));
    // The archiver moved the time, or kept it.
    for (const ExactTime current :
         {ExactTime{kSummerNoon + 86400, 0}, c.read}) {
      EXPECT_EQ(HostTimeToWrite(stamp, current, c.read), c.read) << c.what;
    }
  }
  // A time read as another stamp gives the stamp's own.
  const DosStamp other = PackStamp({1990, 6, 30, 12, 0, 2});
  EXPECT_EQ(HostTimeToWrite(other, {kSummerNoon, 0},
                            ExactTime{kSummerNoon + 5, 700000000}),
            (ExactTime{kSummerNoon + 2, 0}));
}

TEST(LastStampReadTest, AnswersWithTheTimeEachStampWasReadFromLast) {
  LastStampRead last;
  const DosStamp first = PackStamp({1990, 9, 30, 2, 30, 0});
  const DosStamp second = PackStamp({1990, 9, 30, 2, 30, 2});
  EXPECT_EQ(last.HostTimeOf(first), std::nullopt);
  last.Note(first, {100, 5});
  EXPECT_EQ(last.HostTimeOf(first), (ExactTime{100, 5}));
  EXPECT_EQ(last.HostTimeOf(second), std::nullopt);
  // Stamps read one after the other, as those of archivers started ahead
  // are, are all kept.
  last.Note(second, {200, 0});
  EXPECT_EQ(last.HostTimeOf(first), (ExactTime{100, 5}));
  EXPECT_EQ(last.HostTimeOf(second), (ExactTime{200, 0}));
  last.Note(first, {101, 0});
  EXPECT_EQ(last.HostTimeOf(first), (ExactTime{101, 0}));
  // Only so many: the oldest go first.
  for (std::size_t i = 0; i < LastStampRead::kKept - 1; ++i) {
    last.Note(PackStamp({2000, 1, 1, 0, 0, static_cast<int>(i % 30) * 2}),
              {0, 0});
    last.Note(PackStamp({2001, 1, 1 + static_cast<int>(i / 30), 0, 0,
                         static_cast<int>(i % 30) * 2}),
              {0, 0});
  }
  EXPECT_EQ(last.HostTimeOf(second), std::nullopt);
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
