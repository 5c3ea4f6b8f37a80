#include "dos/dos_stamp.h"

#include <algorithm>

namespace kelvaro::platform {
namespace {

constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2107;

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30,
                                  31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[month - 1];
}

constexpr StampFields kEarliest{kFirstYear, 1, 1, 0, 0, 0};
constexpr StampFields kLatest{kLastYear, 12, 31, 23, 59, 58};

// The tm_isdst values of mktime: as the zone has it on that date, or taken
// as standard or as summer time.
constexpr int kDaylightSavingAsTheZoneHasIt = -1;
constexpr int kStandardTime = 0;
constexpr int kSummerTime = 1;

std::time_t LocalTimeOf(const StampFields& fields, int daylight_saving) {
  std::tm local{};
  local.tm_year = fields.year - 1900;
  local.tm_mon = fields.month - 1;
  local.tm_mday = fields.day;
  local.tm_hour = fields.hour;
  local.tm_min = fields.minute;
  local.tm_sec = fields.second;
  local.tm_isdst = daylight_saving;
  return std::mktime(&local);
}

bool ReadsAs(std::time_t host_time, DosStamp stamp) {
  return DosStampOfHostTime(host_time) == stamp;
}

// The earlier of two host times that both read as the stamp (in the hour
// a clock is set back); nothing for a stamp with one reading.
std::optional<std::time_t> EarlierOfTwoReadings(DosStamp stamp) {
  const StampFields fields = UnpackStamp(stamp);
  const std::time_t as_standard_time = LocalTimeOf(fields, kStandardTime);
  const std::time_t as_summer_time = LocalTimeOf(fields, kSummerTime);
  if (as_standard_time == as_summer_time || !ReadsAs(as_standard_time, stamp) ||
      !ReadsAs(as_summer_time, stamp)) {
    return std::nullopt;
  }
  return std::min(as_standard_time, as_summer_time);
}

}  // namespace

DosStamp PackStamp(const StampFields& fields) {
  DosStamp stamp;
  stamp.date = static_cast<std::uint16_t>(((fields.year - kFirstYear) << 9) |
                                          (fields.month << 5) | fields.day);
  stamp.time = static_cast<std::uint16_t>(
      (fields.hour << 11) | (fields.minute << 5) | (fields.second / 2));
  return stamp;
}

StampFields UnpackStamp(DosStamp stamp) {
  StampFields fields;
  fields.year = (stamp.date >> 9) + kFirstYear;
  fields.month = (stamp.date >> 5) & 0x0F;
  fields.day = stamp.date & 0x1F;
  fields.hour = stamp.time >> 11;
  fields.minute = (stamp.time >> 5) & 0x3F;
  fields.second = (stamp.time & 0x1F) * 2;
  return fields;
}

std::optional<StampFields> CheckedStampFields(int month, int day, int year,
                                              int hour, int minute,
                                              int second) {
  if (year >= 80 && year <= kLastYear - 1900) year += 1900;
  if (year < kFirstYear || year > kLastYear) return std::nullopt;
  if (month < 1 || month > 12) return std::nullopt;
  if (day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return std::nullopt;
  if (second < 0 || second > 59) return std::nullopt;
  return StampFields{year, month, day, hour, minute, second - second % 2};
}

DosStamp DosStampOfHostTime(std::time_t host_time) {
  std::tm local{};
  if (localtime_r(&host_time, &local) == nullptr) {
    return PackStamp(host_time < 0 ? kEarliest : kLatest);
  }
  const int year = local.tm_year + 1900;
  if (year < kFirstYear) return PackStamp(kEarliest);
  if (year > kLastYear) return PackStamp(kLatest);
  // A leap second reads as the last even second of its minute.
  const int second = local.tm_sec > 59 ? 58 : local.tm_sec;
  return PackStamp(StampFields{year, local.tm_mon + 1, local.tm_mday,
                               local.tm_hour, local.tm_min, second});
}

std::time_t HostTimeOfDosStamp(DosStamp stamp) {
  return LocalTimeOf(UnpackStamp(stamp), kDaylightSavingAsTheZoneHasIt);
}

void LastStampRead::Note(DosStamp stamp, ExactTime host_time) {
  std::erase_if(reads_,
                [stamp](const Read& read) { return read.stamp == stamp; });
  if (reads_.size() == kKept) reads_.erase(reads_.begin());
  reads_.push_back({stamp, host_time});
}

std::optional<ExactTime> LastStampRead::HostTimeOf(DosStamp stamp) const {
  for (auto read = reads_.rbegin(); read != reads_.rend(); ++read) {
    if (read->stamp == stamp) return read->host_time;
  }
  return std::nullopt;
}

ExactTime HostTimeToWrite(DosStamp stamp, ExactTime current,
                          std::optional<ExactTime> last_read) {
  const auto reads_as_stamp = [stamp](ExactTime time) {
    return ReadsAs(static_cast<std::time_t>(time.seconds), stamp);
  };
  const bool current_reads = reads_as_stamp(current);
  // A file that has the very time last read as the stamp keeps it, as it
  // would by either rule below.
  if (current_reads && last_read == current) return current;
  // The two readings are asked for only when the answer depends on them,
  // and at most once: each conversion from local time looks the zone up
  // again, and most stamps are written back over a time that reads as
  // another.
  std::optional<std::time_t> earlier;
  if (current_reads) {
    earlier = EarlierOfTwoReadings(stamp);
    if (earlier) return current;
  }
  if (last_read && reads_as_stamp(*last_read)) return *last_read;
  if (!current_reads) earlier = EarlierOfTwoReadings(stamp);
  if (earlier) return {*earlier, 0};
  return {HostTimeOfDosStamp(stamp), 0};
}

}  // namespace kelvaro::platform
