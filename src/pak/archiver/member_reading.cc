/*
 * Reads one member from an archive and unpacks it, reporting failure as text in the result.
 * ReadAndDecode goes from the method check through read, decode and size check to the optional
 * CRC, and the first step that fails ends it. The helpers below it build the message texts,
 * escaping member names for the terminal.
 */
#include "pak/archiver/member_reading.h"

#include <string_view>

#include "dos/terminal_text.h"
#include "pak/format/crc16.h"
#include "pak/format/member_codec.h"

namespace kelvaro::archiver {

DecodedMember ReadAndDecode(const pak::ArchiveBytes& bytes,
                            const pak::MemberEntry& entry, CrcCheck crc_check) {
  DecodedMember member;
  const pak::MemberHeader& header = entry.header;
  // Tested before anything is read, so a member with an unknown method costs no allocation or file
  // access.
  if (pak::FindMethod(header.method) == nullptr) {
    member.problem = MemberPrefix(header) + "method " +
                     std::to_string(header.method) + " (" +
                     std::string(pak::MethodName(header.method)) +
                     ") cannot be read by this pak";
    return member;
  }
  // The container has checked that the packed bytes lie inside the file,
  // so this allocation is bounded by the file's size.
  member.packed.resize(header.packed_size);
  if (!bytes.ReadAt(entry.data_offset, member.packed)) {
    member.problem = MemberPrefix(header) +
                     "cannot read its packed bytes at offset " +
                     std::to_string(entry.data_offset);
    // Marks a failed read of the archive apart from damage in the bytes, which sets `problem`
    // alone.
    member.unreadable = true;
    return member;
  }
  pak::DecodeResult decoded =
      pak::DecodeMember(header.method, member.packed, header.original_size);
  // Both tests are needed: a decoder may report success and still give a length other than the
  // header's, which then reads "wrong size".
  if (!decoded.ok() || decoded.bytes.size() != header.original_size) {
    member.problem =
        MemberPrefix(header) + "damaged (" +
        std::string(decoded.ok() ? std::string_view("wrong size")
                                 : pak::ProblemPhrase(decoded.problem)) +
        ")";
    return member;
  }
  if (crc_check == CrcCheck::kCheck) {
    // CrcProblem returns an empty text when the sums agree, so assigning it leaves the member
    // without a problem.
    member.problem = CrcProblem(header, decoded.bytes);
    if (!member.ok()) return member;
    member.crc_checked = true;
  }
  // Data are handed over after every check has passed, so a member with a problem carries none.
  // The packed bytes stay in the result beside them.
  member.data = std::move(decoded.bytes);
  return member;
}

// Takes the unpacked bytes, as the header's CRC covers those and not the packed ones.
std::string CrcProblem(const pak::MemberHeader& header,
                       std::span<const std::uint8_t> data) {
  const std::uint16_t crc = pak::Crc16(data);
  if (crc == header.crc) return "";
  return MemberPrefix(header) + "CRC mismatch (the header says " +
         CrcText(header.crc) + ", the data give " + CrcText(crc) + ")";
}

std::string MemberPrefix(const pak::MemberHeader& header) {
  return "member " + Printable(header.name) + ": ";
}

std::string Printable(std::span<const std::uint8_t> text) {
  return platform::EscapedForTerminal(text);
}

std::string Printable(std::string_view text) {
  return platform::EscapedForTerminal(text);
}

std::string CrcText(std::uint16_t crc) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(4, '0');
  // Filled from the right, lowest four bits first. All four places are written, so leading zeros
  // stay: 0x0A3F gives "0A3F".
  for (int digit = 3; digit >= 0; --digit) {
    text[static_cast<std::size_t>(digit)] = kDigits[crc & 0xF];
    crc = static_cast<std::uint16_t>(crc >> 4);
  }
  return text;
}

}  // namespace kelvaro::archiver
