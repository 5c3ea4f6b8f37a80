// The form a member takes in a converted archive: the smallest of its
// distilled bytes, its bytes stored, and its packed bytes as they were
// (long runs crunch better than they distil).
#ifndef KELVARO_PAK_ARCHIVER_MEMBER_FORM_H_
#define KELVARO_PAK_ARCHIVER_MEMBER_FORM_H_

#include <cstdint>
#include <span>
#include <vector>

#include "pak/format/container.h"

namespace kelvaro::archiver {

struct FormCandidate {
  std::uint8_t method = 0;
  std::span<const std::uint8_t> packed;
};

// The index of the candidate to write: the smallest, the earlier on equal
// sizes. `candidates` must not be empty.
std::size_t ChooseForm(std::span<const FormCandidate> candidates);

struct ConvertedMember {
  pak::MemberHeader header;         // as written
  std::vector<std::uint8_t> bytes;  // the header, then the packed bytes
};

// The member whose header is `original`, packed as `packed`, holding
// `data` (already checked against its CRC), in its converted form. Name,
// date, time and CRC stay; the distilled encoder may use `threads` threads.
// The stored bytes are always a candidate, so no member comes out larger
// than its original bytes, which readers that recognise an archive by its
// first header demand of the first member.
ConvertedMember ConvertMember(const pak::MemberHeader& original,
                              std::span<const std::uint8_t> packed,
                              std::span<const std::uint8_t> data,
                              unsigned threads);

// An old member as it stands, for an archive edited member by member: its
// header (a method-1 member written as method 2, the same stored bytes),
// then its packed bytes as read from `archive`. False when they cannot be
// read.
bool CopyMember(const pak::MemberEntry& entry, const pak::ArchiveBytes& archive,
                ConvertedMember* copied);

}  // namespace kelvaro::archiver

#endif  // KELVARO_PAK_ARCHIVER_MEMBER_FORM_H_
