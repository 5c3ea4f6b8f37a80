// The form a member takes in a converted archive: the smallest of its
// distilled bytes, its bytes stored, and its packed bytes as they were
// (long runs crunch better than they distil).
#ifndef KELVARO_ARCHIVER_MEMBER_FORM_H_
#define KELVARO_ARCHIVER_MEMBER_FORM_H_

#include <cstdint>
#include <span>
#include <vector>

#include "pak/container.h"

namespace kelvaro::archiver {

struct FormCandidate {
  std::uint8_t method = 0;
  std::span<const std::uint8_t> packed;
};

// The index of the candidate to write: the smallest, the earlier on equal
// sizes. The first member of an archive takes only a candidate no larger
// than its original bytes, since readers recognise an archive by its first
// header and take a larger one for no archive; the caller offers the stored
// bytes, which always qualify.
std::size_t ChooseForm(std::span<const FormCandidate> candidates,
                       std::uint32_t original_size, bool first_member);

struct ConvertedMember {
  pak::MemberHeader header;         // as written
  std::vector<std::uint8_t> bytes;  // the header, then the packed bytes
};

// The member whose header is `original`, packed as `packed`, holding
// `data` (already checked against its CRC), in its converted form. Name,
// date, time and CRC stay; the distilled encoder may use `threads` threads.
ConvertedMember ConvertMember(const pak::MemberHeader& original,
                              std::span<const std::uint8_t> packed,
                              std::span<const std::uint8_t> data,
                              bool first_member, unsigned threads);

}  // namespace kelvaro::archiver

#endif  // KELVARO_ARCHIVER_MEMBER_FORM_H_
