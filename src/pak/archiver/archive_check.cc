/*
 * Compares a layout read back with the headers and records meant for it, without looking at the
 * members' contents.
 */
#include "pak/archiver/archive_check.h"

namespace kelvaro::archiver {

bool HasShape(const pak::ArchiveLayout& written,
              std::span<const pak::MemberHeader> headers,
              std::span<const pak::ExtendedRecord> records) {
  // Equal counts come first, since the loops index both lists together; order matters as well.
  if (written.members.size() != headers.size() || !written.has_trailer ||
      written.records.size() != records.size()) {
    return false;
  }
  for (std::size_t index = 0; index < headers.size(); ++index) {
    if (!(written.members[index].header == headers[index])) return false;
  }
  for (std::size_t index = 0; index < records.size(); ++index) {
    if (!(written.records[index] == records[index])) return false;
  }
  return true;
}

}  // namespace kelvaro::archiver
