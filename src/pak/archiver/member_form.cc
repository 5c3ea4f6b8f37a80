/*
 * Produces the bytes of a member for a new archive, header first and packed data after it.
 * ConvertMember sets the stored, distilled and existing forms against each other and writes the
 * smallest; CopyMember carries the packed bytes over without decoding them.
 */
#include "pak/archiver/member_form.h"

#include "pak/format/member_codec.h"

namespace kelvaro::archiver {

std::size_t ChooseForm(std::span<const FormCandidate> candidates) {
  std::size_t best = 0;
  for (std::size_t index = 1; index < candidates.size(); ++index) {
    // Strictly smaller, so a tie keeps the earlier candidate: sizes 100, 100, 90, 90 choose index
    // 2.
    if (candidates[index].packed.size() < candidates[best].packed.size()) {
      best = index;
    }
  }
  return best;
}

ConvertedMember ConvertMember(const pak::MemberHeader& original,
                              std::span<const std::uint8_t> packed,
                              std::span<const std::uint8_t> data,
                              unsigned threads) {
  // The candidates are spans that own nothing, so this vector has to live until the chosen bytes
  // are copied below.
  const std::vector<std::uint8_t> distilled =
      pak::EncodeDistilled(data, pak::DistillOptions{threads});
  // In this order, so that on equal sizes the simplest form wins; method 1
  // is written as 2, its stored bytes being the same.
  std::vector<FormCandidate> candidates = {
      {pak::MethodByte(pak::Method::kStored), data},
      {pak::MethodByte(pak::Method::kDistilled), distilled}};
  // The packed bytes of such a member are its data, which the first candidate already offers under
  // the newer method.
  if (original.method != pak::MethodByte(pak::Method::kStoredOld)) {
    candidates.push_back({original.method, packed});
  }
  const FormCandidate& chosen = candidates[ChooseForm(candidates)];
  ConvertedMember member;
  member.header = original;
  member.header.method = chosen.method;
  // Method and size must be set before the header is appended, which turns them into bytes.
  member.header.packed_size = static_cast<std::uint32_t>(chosen.packed.size());
  member.bytes.reserve(pak::kLongHeaderSize + chosen.packed.size());
  pak::AppendMemberHeader(member.header, member.bytes);
  member.bytes.insert(member.bytes.end(), chosen.packed.begin(),
                      chosen.packed.end());
  return member;
}

bool CopyMember(const pak::MemberEntry& entry, const pak::ArchiveBytes& archive,
                ConvertedMember* copied) {
  copied->header = entry.header;
  if (copied->header.method == pak::MethodByte(pak::Method::kStoredOld)) {
    copied->header.method = pak::MethodByte(pak::Method::kStored);
  }
  // Cleared so that a ConvertedMember used before does not keep its old bytes in front of the
  // header.
  copied->bytes.clear();
  pak::AppendMemberHeader(copied->header, copied->bytes);
  // The header's length is measured, not assumed, and the archive is read straight into the space
  // behind it. When the read fails, `copied` already holds a header, so the caller must drop it.
  const std::size_t start = copied->bytes.size();
  copied->bytes.resize(start + entry.header.packed_size);
  return archive.ReadAt(entry.data_offset,
                        std::span(copied->bytes).subspan(start));
}

}  // namespace kelvaro::archiver
