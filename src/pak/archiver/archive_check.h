// The check of a new archive before it takes the old one's place: read back
// from the disk, it must hold the headers and records meant for it, and
// every member must decode to exactly the bytes it is to hold.
#ifndef KELVARO_PAK_ARCHIVER_ARCHIVE_CHECK_H_
#define KELVARO_PAK_ARCHIVER_ARCHIVE_CHECK_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pak/archiver/command_context.h"
#include "pak/archiver/member_pipeline.h"
#include "pak/archiver/member_reading.h"
#include "pak/format/container.h"
#include "platform/archive_files/archive_files.h"

namespace kelvaro::archiver {

// Whether a layout read back has exactly these headers and records, and
// the PAK trailer.
bool HasShape(const pak::ArchiveLayout& written,
              std::span<const pak::MemberHeader> headers,
              std::span<const pak::ExtendedRecord> records);

// "" when the new archive is what it is meant to be, else why not.
// expected(index) gives the bytes member `index` must decode to (or a
// DecodedMember with a problem); costs[index] is what holding both costs.
template <typename Expected>
std::string CheckNewArchive(const CommandContext& context,
                            const platform::Replacement& replacement,
                            std::span<const pak::MemberHeader> headers,
                            std::span<const pak::ExtendedRecord> records,
                            std::span<const std::uint64_t> costs,
                            Expected expected) {
  const HostBytes<platform::Replacement> new_bytes(replacement);
  pak::ArchiveLayout written;
  std::string problem;
  if (!ReadLayoutOf(new_bytes, written, problem)) {
    return "the new archive: " + problem;
  }
  if (!HasShape(written, headers, records)) {
    return "the new archive's headers are not those meant";
  }
  std::string mismatch;
  RunMembersInOrder<std::string>(
      costs, LimitsFor(context, costs),
      [&](std::size_t index, unsigned) -> std::string {
        const DecodedMember fresh =
            ReadAndDecode(new_bytes, written.members[index]);
        if (!fresh.ok()) return fresh.problem;
        const DecodedMember meant = expected(index);
        if (!meant.ok()) return meant.problem;
        if (fresh.data != meant.data) {
          return MemberPrefix(headers[index]) +
                 "decodes to other bytes than meant";
        }
        return "";
      },
      [&](std::size_t, std::string& result) {
        mismatch = std::move(result);
        return mismatch.empty();
      });
  return mismatch;
}

}  // namespace kelvaro::archiver

#endif  // KELVARO_PAK_ARCHIVER_ARCHIVE_CHECK_H_
