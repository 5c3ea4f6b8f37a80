// The text of pak L: a line per member and a line of totals, within 80
// columns.
#ifndef KELVARO_PAK_ARCHIVER_LISTING_H_
#define KELVARO_PAK_ARCHIVER_LISTING_H_

#include <cstddef>
#include <span>
#include <string>

#include "pak/format/container.h"

namespace kelvaro::archiver {

// Name, original size, packed size, method, packed size as a share of the
// original, date, time and CRC of every member; then the totals; then the
// paths and remarks of the extended records, the subdirectories members lie
// in and the members with Spark headers.
std::string ListingText(const pak::ArchiveLayout& layout);
// The same of the members at these indices only (the records all the same).
std::string ListingText(const pak::ArchiveLayout& layout,
                        std::span<const std::size_t> members);

// "1989-06-30 14:37:52" of DOS date and time words, whatever they hold.
std::string DosDateText(std::uint16_t date);
std::string DosTimeText(std::uint16_t time);

}  // namespace kelvaro::archiver

#endif  // KELVARO_PAK_ARCHIVER_LISTING_H_
