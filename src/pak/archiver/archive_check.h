// The check of a new archive before it takes the old one's place: read back
// from the disk, it must hold the headers and records meant for it, and
// every member must decode to exactly the bytes it is to hold.
#ifndef KELVARO_PAK_ARCHIVER_ARCHIVE_CHECK_H_
#define KELVARO_PAK_ARCHIVER_ARCHIVE_CHECK_H_

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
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

// The bytes a member of the new archive must decode to: those kept from
// when the old member was decoded, or the old member decoded again (or why
// it could not be).
class MeantBytes {
 public:
  // Implicit, so that a DecodedMember serves where MeantBytes are asked for.
  MeantBytes(DecodedMember decoded)  // NOLINT(google-explicit-constructor)
      : decoded_(std::move(decoded)),
        data_(decoded_.data),
        crc_checked_(decoded_.crc_checked) {}
  // Bytes kept from a decoding that checked their CRC.
  explicit MeantBytes(std::span<const std::uint8_t> kept)
      : data_(kept), crc_checked_(true) {}
  // data_ may point into decoded_.
  MeantBytes(const MeantBytes&) = delete;
  MeantBytes& operator=(const MeantBytes&) = delete;

  bool ok() const { return decoded_.ok(); }
  const std::string& problem() const { return decoded_.problem; }
  std::span<const std::uint8_t> data() const { return data_; }
  // Whether the bytes passed the CRC of their header.
  bool crc_checked() const { return crc_checked_; }

 private:
  DecodedMember decoded_;
  std::span<const std::uint8_t> data_;
  bool crc_checked_ = false;
};

// "" when the new archive is what it is meant to be, else why not.
// expected(index) gives the bytes member `index` must decode to, as
// MeantBytes or a DecodedMember (whose CRC was checked); costs[index] is
// what holding both costs.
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
            ReadAndDecode(new_bytes, written.members[index], CrcCheck::kSkip);
        if (!fresh.ok()) return fresh.problem;
        const MeantBytes meant = expected(index);
        if (!meant.ok()) return meant.problem();
        // Meant bytes that passed the CRC of their header, which the new
        // header repeats (HasShape), spare working out the CRC again:
        // bytes equal to them pass it too.
        if (!meant.crc_checked()) {
          const std::string crc_problem =
              CrcProblem(headers[index], fresh.data);
          if (!crc_problem.empty()) return crc_problem;
        }
        if (!std::ranges::equal(fresh.data, meant.data())) {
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
