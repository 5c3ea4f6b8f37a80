// A file's stamp of last change as DOS keeps it: local time to 2 seconds in
// a packed date word and a packed time word, for the years 1980 to 2107.
#ifndef KELVARO_DOS_DOS_STAMP_H_
#define KELVARO_DOS_DOS_STAMP_H_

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

// The host time that a file is to be given for a stamp. A local time that
// the clocks show twice (the hour repeated when summer time ends) has two
// host times, and a stamp read from a file must come back as the same one:
// the file's current time is kept when it already reads as the stamp, else
// the time last read as that stamp is taken, else the earlier of the two.
std::time_t HostTimeToWrite(DosStamp stamp, std::time_t current,
                            std::optional<std::time_t> last_read);

// The host time of the stamp read last, so that writing the same stamp back
// gives the same host time also where its local time is ambiguous.
class LastStampRead {
 public:
  void Note(DosStamp stamp, std::time_t host_time) {
    stamp_ = stamp;
    host_time_ = host_time;
  }
  // The host time last read as this stamp, if the stamp read last was it.
  std::optional<std::time_t> HostTimeOf(DosStamp stamp) const {
    if (!host_time_ || stamp_ != stamp) return std::nullopt;
    return host_time_;
  }

 private:
  DosStamp stamp_;
  std::optional<std::time_t> host_time_;
};

}  // namespace kelvaro::platform

#endif  // KELVARO_DOS_DOS_STAMP_H_
