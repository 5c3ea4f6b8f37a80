/*
 * Packs a host time into the two DOS words, holding moments outside 1980 to 2107 to the nearer
 * end.
 */
#include "platform/archive_files/dos_stamp-posix.h"

#include <algorithm>

namespace kelvaro::platform {

DosStamp DosStampOf(std::time_t moment) {
  struct tm fields = {};
  if (::localtime_r(&moment, &fields) == nullptr) return {0x21, 0};
  const int year = fields.tm_year + 1900;
  if (year < 1980) return {(0 << 9) | (1 << 5) | 1, 0};
  if (year > 2107) {
    return {(127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29};
  }
  DosStamp stamp;
  stamp.date = static_cast<std::uint16_t>(
      ((year - 1980) << 9) | ((fields.tm_mon + 1) << 5) | fields.tm_mday);
  // Halved seconds must stay below 30: a leap second, 60, is taken as 59 and stored as 29.
  stamp.time =
      static_cast<std::uint16_t>((fields.tm_hour << 11) | (fields.tm_min << 5) |
                                 (std::min(fields.tm_sec, 59) / 2));
  return stamp;
}

}  // namespace kelvaro::platform
