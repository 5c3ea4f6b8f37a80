// A file's stamp of last change as DOS keeps it: local time to 2 seconds in
// a packed date word and a packed time word, for the years 1980 to 2107.
#ifndef KELVARO_DOS_DOS_STAMP_H_
#define KELVARO_DOS_DOS_STAMP_H_

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <vector>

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

// A host time to the nanosecond, as a file's modification time is kept.
struct ExactTime {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  friend bool operator==(const ExactTime&, const ExactTime&) = default;
};

// The host time that a file is to be given for a stamp. A stamp read from a
// file and written back gives back the very time it was read from: the
// time last read as that stamp is written again exactly (odd seconds,
// nanoseconds, a year beyond 2107 or before 1980 included), so that the
// 2-second stamp, which it reads as, takes nothing away. Without it the
// stamp's own time is written. A local time that the clocks show twice (the
// hour repeated when summer time ends) has two host times: the file's
// current time is kept when it already reads as the stamp, else the time
// last read as it, else the earlier of the two.
ExactTime HostTimeToWrite(DosStamp stamp, ExactTime current,
                          std::optional<ExactTime> last_read);

// The host times of the stamps read last, so that writing a stamp back
// gives the host time it was read from: of each of the last kKept stamps
// read, the time it was read from last. Several, since the stamps of the
// archives whose archivers run ahead are read before the first is written
// back.
class LastStampRead {
 public:
  static constexpr std::size_t kKept = 256;

  void Note(DosStamp stamp, ExactTime host_time);
  // The host time last read as this stamp, if it is among those kept.
  std::optional<ExactTime> HostTimeOf(DosStamp stamp) const;

 private:
  struct Read {
    DosStamp stamp;
    ExactTime host_time;
  };
  std::vector<Read> reads_;  // the latest last
};

}  // namespace kelvaro::platform

#endif  // KELVARO_DOS_DOS_STAMP_H_
