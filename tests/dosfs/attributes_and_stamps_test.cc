/*
 * Runs the date, time and attribute calls of the DOS layer against real files in a temporary
 * drive. Each test prepares a host file, calls through dos_, and compares either what DOS reads
 * back or what the host's own status shows. Failures come back through the first output argument
 * as -1, so the helpers return that value for the tests to inspect. The time zone is process-wide
 * state, set and cleared around each test.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <array>
#include <cstdlib>

#include "dos/dos_attributes.h"
#include "temporary_drive.h"

namespace kelvaro::dosfs {
namespace {

namespace fs = std::filesystem;

using Six = std::array<int, 6>;  // month, day, year, hour, minute, second

class AttributesAndStampsTest : public TemporaryDrive {
 protected:
  // The zone is set before the base class sets up and removed after it tears down, so the drive
  // exists under a single zone throughout.
  void SetUp() override {
    // A zone with summer time, given as a rule so no zone database is
    // needed.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    // Makes the C library take up the changed TZ value.
    tzset();
    TemporaryDrive::SetUp();
  }
  void TearDown() override {
    TemporaryDrive::TearDown();
    unsetenv("TZ");
    tzset();
  }

  // Sets the stamp; the month as it comes back.
  int SetStamp(const std::string& name, const Six& s) {
    // The month is both input and result: it keeps its value on success and becomes -1 on refusal,
    // so it needs a variable of its own.
    std::int16_t month = static_cast<std::int16_t>(s[0]);
    dos_->SetFileDateTime(
        Z(name), month, static_cast<std::int16_t>(s[1]),
        static_cast<std::int16_t>(s[2]), static_cast<std::int16_t>(s[3]),
        static_cast<std::int16_t>(s[4]), static_cast<std::int16_t>(s[5]));
    return month;
  }
  Six GetStamp(const std::string& name) {
    // The 7s are start values that show up in the result if a call leaves an output untouched.
    std::int16_t month = 7, day = 7, year = 7, hour = 7, minute = 7, second = 7;
    dos_->GetFileDate(Z(name), month, day, year);
    dos_->GetFileTime(Z(name), hour, minute, second);
    return {month, day, year, hour, minute, second};
  }
  int Attribute(const std::string& name) {
    std::int16_t attribute = 99;
    dos_->GetFileAttribute(Z(name), attribute);
    return attribute;
  }
};

TEST_F(AttributesAndStampsTest, LimitsOfTheRangeRoundTrip) {
  Touch("OLD.ARC");
  for (const Six& stamp :
       {Six{1, 1, 1980, 0, 0, 0}, Six{12, 31, 2107, 23, 59, 58},
        Six{7, 1, 1989, 12, 0, 0}, Six{1, 15, 2024, 3, 4, 6}}) {
    ASSERT_EQ(SetStamp("C:\\OLD.ARC", stamp), stamp[0]);
    EXPECT_EQ(GetStamp("C:\\OLD.ARC"), stamp);
  }
}

TEST_F(AttributesAndStampsTest, ShortYearAndOddSecond) {
  Touch("A.ARC");
  Touch("B.ARC");
  // Year 89 is taken as 1989, and second 59 becomes 58 because a DOS stamp counts in steps of two
  // seconds.
  SetStamp("C:\\A.ARC", {6, 30, 89, 14, 37, 59});
  SetStamp("C:\\B.ARC", {6, 30, 1989, 14, 37, 58});
  EXPECT_EQ(GetStamp("C:\\A.ARC"), (Six{6, 30, 1989, 14, 37, 58}));
  // Reading a stamp rounds the second too, so only the host time proves that the odd second was
  // dropped before writing.
  EXPECT_EQ(Status("A.ARC").st_mtime, Status("B.ARC").st_mtime);
}

TEST_F(AttributesAndStampsTest, HostTimesOutsideTheRange) {
  Touch("EARLY.ARC");
  Touch("LATE.ARC");
  // UTIME_OMIT leaves the access time alone. 86400 * 365 seconds is 1 January 1971 UTC, before the
  // first DOS year, and the later value falls in 2200; both are read as the nearest limit.
  const struct timespec early[2] = {{0, UTIME_OMIT}, {86400 * 365, 0}};
  const struct timespec late[2] = {{0, UTIME_OMIT}, {7258118400, 0}};
  utimensat(AT_FDCWD, (root_ / "EARLY.ARC").c_str(), early, 0);
  utimensat(AT_FDCWD, (root_ / "LATE.ARC").c_str(), late, 0);
  EXPECT_EQ(GetStamp("C:\\EARLY.ARC"), (Six{1, 1, 1980, 0, 0, 0}));
  EXPECT_EQ(GetStamp("C:\\LATE.ARC"), (Six{12, 31, 2107, 23, 59, 58}));
}

TEST_F(AttributesAndStampsTest, WritingChangesOnlyTheModificationTime) {
  Touch("OLD.ARC", "contents");
  // Access and modification time start out equal, so the checks below can tell which of them the
  // stamp moved.
  const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  utimensat(AT_FDCWD, (root_ / "OLD.ARC").c_str(), times, 0);
  ASSERT_EQ(SetStamp("C:\\OLD.ARC", {3, 4, 1995, 5, 6, 8}), 3);
  const struct stat status = Status("OLD.ARC");
  EXPECT_EQ(status.st_atime, 1000000000);
  EXPECT_NE(status.st_mtime, 1000000000);
  EXPECT_EQ(status.st_size, 8);
}

TEST_F(AttributesAndStampsTest, ReadOnlyFileRefusesTheStampEvenForRoot) {
  Touch("RO.ARC", "contents");
  // The host lets an owner, or root, set times on a file without write permission, so the refusal
  // has to come from the DOS layer looking at the mode.
  fs::permissions(root_ / "RO.ARC", fs::perms::owner_read);
  const Six before = GetStamp("C:\\RO.ARC");
  EXPECT_EQ(SetStamp("C:\\RO.ARC", {3, 4, 1995, 5, 6, 8}), -1);
  EXPECT_EQ(GetStamp("C:\\RO.ARC"), before);
  EXPECT_EQ(Status("RO.ARC").st_size, 8);
  // 33 is archive (32) plus read-only (1).
  EXPECT_EQ(Attribute("C:\\RO.ARC"), 33);
}

TEST_F(AttributesAndStampsTest, MissingFileOrDirectoryGivesMinusOneOnly) {
  MakeDirectory("DIR");
  for (const char* name :
       {"C:\\NONE.ARC", "C:\\DIR", "C:\\NO\\X.ARC", "Q:\\A"}) {
    // Distinct start values show that a failure overwrites the first output alone: 5, 6, 7 becomes
    // -1, 6, 7. The zeros in the comparison merely fill up the Six.
    std::int16_t month = 5, day = 6, year = 7;
    dos_->GetFileDate(Z(name), month, day, year);
    EXPECT_EQ((Six{month, day, year, 0, 0, 0}), (Six{-1, 6, 7, 0, 0, 0}))
        << name;
    std::int16_t hour = 5, minute = 6, second = 7;
    dos_->GetFileTime(Z(name), hour, minute, second);
    EXPECT_EQ((Six{hour, minute, second, 0, 0, 0}), (Six{-1, 6, 7, 0, 0, 0}))
        << name;
    EXPECT_EQ(SetStamp(name, {1, 1, 1990, 0, 0, 0}), -1) << name;
  }
  // C:\\DIR is not checked here, since a directory has no stamp in this interface but does have an
  // attribute.
  EXPECT_EQ(Attribute("C:\\NONE.ARC"), -1);
}

TEST_F(AttributesAndStampsTest, OutOfRangeValuesWriteNothing) {
  Touch("OLD.ARC");
  // A known stamp goes in first, so a refused call that still wrote part of its values would show
  // in the comparison after it.
  SetStamp("C:\\OLD.ARC", {6, 30, 1989, 14, 37, 52});
  const Six refused[] = {{-1, 30, 1989, 14, 37, 52}, {6, 0, 1989, 14, 37, 52},
                         {6, 30, 1989, 24, 37, 52},  {6, 31, 1989, 14, 37, 52},
                         {6, 30, 1979, 14, 37, 52},  {6, 30, 2108, 14, 37, 52},
                         {13, 1, 1989, 0, 0, 0},     {6, 30, 1989, 14, 60, 0},
                         {6, 30, 1989, 14, 0, 60},   {6, 30, 0, 14, 0, 0}};
  for (const Six& values : refused) {
    EXPECT_EQ(SetStamp("C:\\OLD.ARC", values), -1) << values[0];
    EXPECT_EQ(GetStamp("C:\\OLD.ARC"), (Six{6, 30, 1989, 14, 37, 52}));
  }
}

TEST_F(AttributesAndStampsTest, AttributeValues) {
  MakeDirectory("PLAIN");
  MakeDirectory("ARCHIVED");
  Touch("HIDDEN.TXT");
  Touch("FILE.TXT");
  EXPECT_EQ(Attribute("C:\\PLAIN"), 16);
  EXPECT_EQ(Attribute("C:\\FILE.TXT"), 32);
  // The length 4 stores the text without a closing zero. File systems lacking user attributes skip
  // the rest, after the two checks that need none.
  if (setxattr((root_ / "ARCHIVED").c_str(), platform::kDosAttributeXattr,
               "0x20", 4, 0) != 0) {
    GTEST_SKIP() << "no user extended attributes here";
  }
  // 48 is directory (16) from the host entry plus archive (32) from the stored text.
  EXPECT_EQ(Attribute("C:\\ARCHIVED"), 48);
  // 3 is read-only (1) plus hidden (2).
  dos_->SetFileAttribute(Z("C:\\HIDDEN.TXT"), 3);
  EXPECT_EQ(Attribute("C:\\HIDDEN.TXT"), 3);
  char value[16] = {};
  // Reading one byte less than the buffer holds keeps its last zero, so value can be parsed as a C
  // string.
  ASSERT_GT(getxattr((root_ / "HIDDEN.TXT").c_str(),
                     platform::kDosAttributeXattr, value, sizeof value - 1),
            0);
  // The mask 0x26 covers hidden, system and archive. Read-only is left out, as it is taken from
  // the file's permissions and not from the stored text.
  EXPECT_EQ(platform::ParseStoredAttribute(value).value_or(0) & 0x26, 0x02);
  // Hidden now: a search with the mask 16 no longer lists it.
  std::int16_t result = 0;
  dos_->FindFirstEntry(Z("C:\\HIDDEN.TXT"), 16, result);
  // 2 is the DOS code for file not found.
  EXPECT_EQ(result, 2);
  // And read-only, so it refuses a stamp.
  EXPECT_EQ(SetStamp("C:\\HIDDEN.TXT", {1, 1, 1990, 0, 0, 0}), -1);
}

TEST_F(AttributesAndStampsTest, ASymbolicLinkIsNeverListedWithTheMask16) {
  MakeDirectory("REAL");
  fs::create_directory_symlink(root_ / "REAL", root_ / "LINK");
  fs::create_symlink("/etc/passwd", root_ / "PASSWD.ARC");
  std::int16_t result = 0;
  dos_->FindFirstEntry(Z("C:\\*.*"), 16, result);
  // Twelve blanks make room for eight characters, a dot and three more; the found name comes back
  // padded with blanks.
  std::string name(12, ' ');
  std::int16_t length = 0;
  dos_->GetFoundName(name, length);
  EXPECT_EQ(name, "REAL        ");
  dos_->FindNextEntry(result);
  // 18 is the DOS code for no more files, so neither link was listed after REAL.
  EXPECT_EQ(result, 18);
  // A link is reported as a system entry (4) even when it points to a directory, which is why the
  // mask 16 passes it over.
  EXPECT_EQ(Attribute("C:\\LINK"), 4);
  EXPECT_EQ(GetStamp("C:\\PASSWD.ARC")[0], -1);
}

}  // namespace
}  // namespace kelvaro::dosfs
