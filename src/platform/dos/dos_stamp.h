// A file's stamp of last change as DOS keeps it: local time to 2 seconds in
// a packed date word and a packed time word, for the years 1980 to 2107.
#ifndef KELVARO_PLATFORM_DOS_DOS_STAMP_H_
#define KELVARO_PLATFORM_DOS_DOS_STAMP_H_

#include <cstdint>
#include <ctime>
#include <optional>

namespace kelvaro::platform {

struct DosStamp {
  std::uint16_t date = 0;  // year-1980 in 15..9, month in 8..5, day in 4..0
  std::uint16_t time = 0;  // hour in 15..11, minute in 10..5, second/2 in 4..0
  friend bool operator==(const DosStamp&, const DosStamp&) = default;
};

// A stamp as six numbers: full year, month 1-12, day, hour, minute, second.
struct StampFields {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  friend bool operator==(const StampFields&, const StampFields&) = default;
};

// The packed words of fields inside the DOS ranges (an odd second is
// stored as the even second below it), and the fields of packed words.
DosStamp PackStamp(const StampFields& fields);
StampFields UnpackStamp(DosStamp stamp);

// The fields a caller hands in, checked: month 1-12, a day that the month
// has, year 1980-2107 or 80-207 counted from 1900, hour 0-23, minute 0-59,
// second 0-59. Nothing for any value outside, so that no garbage stamp is
// ever written.
std::optional<StampFields> CheckedStampFields(int month, int day, int year,
                                              int hour, int minute, int second);

// A host time in the process's local time zone, held to the DOS range: a
// time before 1980 reads as 1 January 1980 00:00:00, one after 2107 as
// 31 December 2107 23:59:58.
DosStamp DosStampOfHostTime(std::time_t host_time);

// The host time of a stamp read as local time (daylight saving time as the
// zone has it on that date).
std::time_t HostTimeOfDosStamp(DosStamp stamp);

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_DOS_DOS_STAMP_H_
