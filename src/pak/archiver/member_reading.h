// Reading the members of an archive opened through the host: the bytes as
// the container reads them, and one member decoded and checked.
#ifndef KELVARO_PAK_ARCHIVER_MEMBER_READING_H_
#define KELVARO_PAK_ARCHIVER_MEMBER_READING_H_

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pak/format/container.h"

namespace kelvaro::archiver {

// An archive file or a replacement (anything with size() and a ReadAt that
// says why it failed) as container bytes. The host's reason for the first
// failed read is kept for the message.
template <typename File>
class HostBytes : public pak::ArchiveBytes {
 public:
  explicit HostBytes(const File& file) : file_(file) {}

  std::uint64_t size() const override { return file_.size(); }

  bool ReadAt(std::uint64_t offset,
              std::span<std::uint8_t> out) const override {
    std::string why;
    if (file_.ReadAt(offset, out, &why)) return true;
    std::lock_guard lock(mutex_);
    if (error_.empty()) error_ = std::move(why);
    return false;
  }

  // The first read failure's reason, or "".
  std::string error() const {
    std::lock_guard lock(mutex_);
    return error_;
  }

 private:
  const File& file_;
  mutable std::mutex mutex_;
  mutable std::string error_;
};

// The layout of `bytes`, or in `problem` why it has none: the host's own
// reason where a read failed, the container's description otherwise.
template <typename File>
bool ReadLayoutOf(const HostBytes<File>& bytes, pak::ArchiveLayout& layout,
                  std::string& problem,
                  pak::ReadMode mode = pak::ReadMode::kStrict) {
  pak::LayoutResult result = pak::ReadLayout(bytes, mode);
  if (result.ok()) {
    layout = std::move(result.layout);
    return true;
  }
  const std::string host_error = bytes.error();
  problem = result.problem == pak::Problem::kUnreadable && !host_error.empty()
                ? host_error
                : pak::DescribeProblem(result);
  return false;
}

struct DecodedMember {
  std::vector<std::uint8_t> packed;  // as it lies in the archive
  std::vector<std::uint8_t> data;    // the original bytes
  std::string problem;               // "member NAME: why", when it failed
  bool unreadable = false;           // the problem: its bytes were not read
  bool crc_checked = false;          // data passed the header's CRC
  bool ok() const { return problem.empty(); }
};

// Whether a decoded member's CRC is worked out and checked: skipped only
// where its bytes are compared with bytes that passed it.
enum class CrcCheck { kCheck, kSkip };

// Reads the packed bytes of `entry`, decodes them and checks the result's
// size and (unless skipped) CRC against the header.
DecodedMember ReadAndDecode(const pak::ArchiveBytes& bytes,
                            const pak::MemberEntry& entry,
                            CrcCheck crc_check = CrcCheck::kCheck);

// The same, with the host's reason when the bytes could not be read.
template <typename File>
DecodedMember ReadAndDecode(const HostBytes<File>& bytes,
                            const pak::MemberEntry& entry,
                            CrcCheck crc_check = CrcCheck::kCheck) {
  DecodedMember member = ReadAndDecode(
      static_cast<const pak::ArchiveBytes&>(bytes), entry, crc_check);
  if (!member.unreadable) return member;
  const std::string host_error = bytes.error();
  if (!host_error.empty()) {
    member.problem += " (" + host_error + ")";
  }
  return member;
}

// "" when `data` has the CRC of `header`, else the member's problem.
std::string CrcProblem(const pak::MemberHeader& header,
                       std::span<const std::uint8_t> data);

// "member NAME: " with the name's control bytes escaped.
std::string MemberPrefix(const pak::MemberHeader& header);

// A name or remark made fit for one line of a terminal: its control bytes
// escaped, by EscapedForTerminal.
std::string Printable(std::span<const std::uint8_t> text);
std::string Printable(std::string_view text);

// The CRC as four hexadecimal digits.
std::string CrcText(std::uint16_t crc);

}  // namespace kelvaro::archiver

#endif  // KELVARO_PAK_ARCHIVER_MEMBER_READING_H_
