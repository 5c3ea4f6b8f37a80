/*
 * Builds the whole listing as one string and leaves the output to the caller. The overload for all
 * members passes every index to the one that takes a selection. That one lays out headings,
 * members and totals through the same row format, so the columns line up, and then appends the
 * notes on records, subdirectories, Spark headers and trailing bytes. Names, remarks and paths
 * from the archive pass through Printable before they enter the text.
 */
#include "pak/archiver/listing.h"

#include <cstdio>
#include <string_view>

#include "pak/archiver/member_reading.h"
#include "pak/format/member_codec.h"

namespace kelvaro::archiver {
namespace {

// One line of the table: 75 columns.
std::string Row(std::string_view name, std::string_view length,
                std::string_view packed, std::string_view method,
                std::string_view ratio, std::string_view date,
                std::string_view time, std::string_view crc) {
  char line[128];
  // The precisions bound each read, since a string_view need not end in a NUL. The widths pad but
  // do not cut: a longer name pushes the later columns right, and snprintf ends the line at 127
  // characters.
  std::snprintf(line, sizeof line,
                "%-12.*s %10.*s %10.*s %-9.*s %5.*s %-10.*s %-8.*s %.*s",
                static_cast<int>(name.size()), name.data(),
                static_cast<int>(length.size()), length.data(),
                static_cast<int>(packed.size()), packed.data(),
                static_cast<int>(method.size()), method.data(),
                static_cast<int>(ratio.size()), ratio.data(),
                static_cast<int>(date.size()), date.data(),
                static_cast<int>(time.size()), time.data(),
                static_cast<int>(crc.size()), crc.data());
  std::string text = line;
  // Cells left empty at the end, as in the totals row, would leave trailing blanks. For a line of
  // blanks alone find_last_not_of gives npos, and npos + 1 is 0, so everything is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text + "\n";
}

// What packing saved, as a share of the original bytes in whole percent,
// as archivers have shown it: 75% for a member packed to a quarter; a
// member that grew shows a negative saving.
std::string Saved(std::uint64_t packed, std::uint64_t original) {
  // An empty member has no share to show, and the divisions below need a divisor other than zero.
  if (original == 0) return "--";
  if (packed <= original) {
    const std::uint64_t saved = original - packed;
    // Adding half the divisor rounds to the nearest percent: 1 byte left of 3 saves 2, and (200 +
    // 1) / 3 gives 67%.
    return std::to_string((saved * 100 + original / 2) / original) + "%";
  }
  // Sizes are unsigned, so growth is computed the other way round and the sign put in front as
  // text: 103 bytes from 100 give "-3%".
  const std::uint64_t lost = packed - original;
  const std::uint64_t percent = (lost * 100 + original / 2) / original;
  // A fixed text keeps the cell within its five columns however much the member grew.
  if (percent > 99) return "<-99%";
  // Built in steps: g++ 12 warns falsely (-Wrestrict) of "-" + text at -O3.
  std::string text = "-";
  text += std::to_string(percent);
  text += '%';
  return text;
}

// Pads with zeros on the left up to `width`; a longer number is kept whole, not cut.
std::string Digits(int value, int width) {
  std::string text = std::to_string(value);
  return std::string(text.size() < static_cast<std::size_t>(width)
                         ? static_cast<std::size_t>(width) - text.size()
                         : 0,
                     '0') +
         text;
}

std::span<const std::uint8_t> WithoutTrailingNuls(
    std::span<const std::uint8_t> text) {
  while (!text.empty() && text.back() == 0) text = text.first(text.size() - 1);
  return text;
}

std::string RecordLine(const pak::ArchiveLayout& layout,
                       const pak::ExtendedRecord& record) {
  // Record owners count members from 1, with 0 for the archive itself, hence the index less one.
  // The number must not exceed the count of members, as it is not checked here.
  const std::string owner =
      record.member == 0
          ? std::string("Archive")
          : "Member " +
                Printable(layout.members[record.member - 1].header.name);
  switch (static_cast<pak::RecordType>(record.type)) {
    case pak::RecordType::kRemark:
      return owner + " remark: " + Printable(WithoutTrailingNuls(record.data)) +
             "\n";
    case pak::RecordType::kPath:
      return owner + " path: " + Printable(WithoutTrailingNuls(record.data)) +
             "\n";
    default:
      // The data of other record types are not shown, just the type number and size.
      return owner + " record of type " + std::to_string(record.type) + " (" +
             std::to_string(record.data.size()) + " bytes)\n";
  }
}

}  // namespace

std::string DosDateText(std::uint16_t date) {
  // Seven bits of years since 1980, four of month, five of day: 0x12DE gives 1989-06-30. Values
  // are not checked against a calendar, so 0 gives "1980-00-00".
  return Digits(1980 + (date >> 9), 4) + "-" + Digits((date >> 5) & 0x0F, 2) +
         "-" + Digits(date & 0x1F, 2);
}

std::string DosTimeText(std::uint16_t time) {
  // Five bits of hours, six of minutes, five of seconds in steps of two: 0x74BA gives 14:37:52.
  // The seconds can read up to 62.
  return Digits(time >> 11, 2) + ":" + Digits((time >> 5) & 0x3F, 2) + ":" +
         Digits((time & 0x1F) * 2, 2);
}

std::string ListingText(const pak::ArchiveLayout& layout) {
  std::vector<std::size_t> every(layout.members.size());
  for (std::size_t index = 0; index < every.size(); ++index)
    every[index] = index;
  return ListingText(layout, every);
}

// Each index must be below layout.members.size(). Rows follow the order given, and an index given
// twice is listed and counted twice.
std::string ListingText(const pak::ArchiveLayout& layout,
                        std::span<const std::size_t> members) {
  std::string text =
      Row("Name", "Length", "Packed", "Method", "Saved", "Date", "Time", "CRC");
  const std::string rule =
      Row(std::string(12, '-'), std::string(10, '-'), std::string(10, '-'),
          std::string(9, '-'), std::string(5, '-'), std::string(10, '-'),
          std::string(8, '-'), std::string(4, '-'));
  text += rule;
  // Summed in 64 bits, since the sizes of many members can add up to more than one header field
  // holds.
  std::uint64_t total_original = 0;
  std::uint64_t total_packed = 0;
  for (std::size_t index : members) {
    const pak::MemberHeader& header = layout.members[index].header;
    text +=
        Row(Printable(header.name), std::to_string(header.original_size),
            std::to_string(header.packed_size), pak::MethodName(header.method),
            Saved(header.packed_size, header.original_size),
            DosDateText(header.date), DosTimeText(header.time),
            CrcText(header.crc));
    total_original += header.original_size;
    total_packed += header.packed_size;
  }
  text += rule;
  const std::size_t count = members.size();
  // The saving comes from the sums, not from an average of the rows: members packed from 100 to 10
  // and from 900 to 900 show 90% and 0%, but 9% in total.
  text += Row(std::to_string(count) + (count == 1 ? " member" : " members"),
              std::to_string(total_original), std::to_string(total_packed), "",
              Saved(total_packed, total_original), "", "", "");
  // Records are not filtered by `members`, so an owner named here may have no row above.
  for (const pak::ExtendedRecord& record : layout.records) {
    text += RecordLine(layout, record);
  }
  for (std::size_t index : members) {
    const pak::MemberEntry& entry = layout.members[index];
    if (!entry.directory.empty()) {
      text += "Member " + Printable(entry.header.name) + " in subdirectory " +
              Printable(entry.directory) + "\n";
    }
    if (entry.spark) {
      text +=
          "Member " + Printable(entry.header.name) + " has a Spark header\n";
    }
  }
  if (layout.bytes_after_end > 0) {
    text += std::to_string(layout.bytes_after_end) +
            " bytes after the end marker are no part of the archive\n";
  }
  return text;
}

}  // namespace kelvaro::archiver
