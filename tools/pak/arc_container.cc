/*
 * Checks an ARC archive held in memory and turns a valid one into PAK form by appending the PAK
 * trailer. ParseArc follows the chain of member headers to the end marker, and each problem it
 * meets goes through Fail, which ends the parse. ConvertArcToPak copies bytes only after a parse
 * without problems, and DescribeListing puts the outcome into words. Member data is skipped over,
 * neither unpacked nor compared with its CRC.
 */
#include "arc_container.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace pak {
namespace {

// Low byte first: 0x34 0x12 reads as 0x1234. The caller must have checked that both bytes exist.
std::uint16_t ReadWord(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more does not reach
// the sign bit of an int.
std::uint32_t ReadLong(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) |
         (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
         (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

std::size_t HeaderSize(std::uint8_t method) {
  return method == 1 ? kShortHeaderSize : kLongHeaderSize;
}

// Drops the members read so far, so a failed listing never passes for a shorter valid one.
ArcListing Fail(ArcListing listing, Problem problem, std::size_t offset) {
  listing.problem = problem;
  listing.problem_offset = offset;
  listing.members.clear();
  return listing;
}

// The name field holds up to 12 characters and at least one zero byte.
bool ReadName(std::span<const std::uint8_t> field, std::string* name) {
  const auto terminator = std::find(field.begin(), field.end(), 0);
  // A name that starts with zero is empty and refused; bytes after the first zero are ignored.
  if (terminator == field.end() || terminator == field.begin()) return false;
  name->assign(field.begin(), terminator);
  return true;
}

bool IsStoredMethod(std::uint8_t method) { return method == 1 || method == 2; }

// What follows the end marker: nothing in an ARC archive, exactly the PAK
// trailer in one that was converted already.
Problem CheckAfterEndMarker(std::span<const std::uint8_t> rest) {
  if (rest.empty()) return Problem::kNone;
  // The sizes are compared first, so a trailer with even one extra byte counts as trailing data.
  if (rest.size() == sizeof kPakTrailer &&
      std::equal(rest.begin(), rest.end(), std::begin(kPakTrailer))) {
    return Problem::kAlreadyPak;
  }
  return Problem::kTrailingData;
}

}  // namespace

ArcListing ParseArc(std::span<const std::uint8_t> bytes) {
  ArcListing listing;
  if (bytes.empty()) return Fail(listing, Problem::kEmptyFile, 0);
  // A wrong first byte means the file is no ARC archive at all; the same fault later in the chain
  // is reported as damage.
  if (bytes[0] != kHeaderMarker) return Fail(listing, Problem::kNotArc, 0);
  std::size_t at = 0;
  // Each pass starts with at on a member header or the end marker, and moves it forward by at
  // least a header, so the loop ends.
  while (true) {
    if (at >= bytes.size())
      return Fail(listing, Problem::kMissingEndMarker, at);
    if (bytes[at] != kHeaderMarker) {
      return Fail(listing, Problem::kMissingHeaderMarker, at);
    }
    // The marker is the last byte, so there is no method byte to read.
    if (at + 1 >= bytes.size()) {
      return Fail(listing, Problem::kMissingEndMarker, at);
    }
    const std::uint8_t method = bytes[at + 1];
    if (method == kEndMethod) {
      const Problem after = CheckAfterEndMarker(bytes.subspan(at + 2));
      // An archive already in PAK form fails here too, which keeps ConvertArcToPak from adding a
      // second trailer.
      if (after != Problem::kNone) return Fail(listing, after, at + 2);
      listing.end_marker_offset = at;
      return listing;
    }
    if (method > kLastArcMethod) return Fail(listing, Problem::kBadMethod, at);
    const std::size_t header_size = HeaderSize(method);
    // Here at is below the size, so the subtraction cannot wrap.
    if (bytes.size() - at < header_size) {
      return Fail(listing, Problem::kTruncatedHeader, at);
    }
    ArcMember member;
    member.method = method;
    member.header_offset = at;
    if (!ReadName(bytes.subspan(at + 2, kNameFieldSize), &member.name)) {
      return Fail(listing, Problem::kBadName, at);
    }
    member.stored_size = ReadLong(bytes, at + 15);
    member.date = ReadWord(bytes, at + 19);
    member.time = ReadWord(bytes, at + 21);
    member.crc = ReadWord(bytes, at + 23);
    member.original_size =
        method == 1 ? member.stored_size : ReadLong(bytes, at + 25);
    member.data_offset = at + header_size;
    // Subtracting, instead of adding the two, keeps a huge stored_size from wrapping the sum. Data
    // that ends exactly at the end of the file passes here and fails on the next pass for want of
    // an end marker.
    if (bytes.size() - member.data_offset < member.stored_size) {
      return Fail(listing, Problem::kDataPastEnd, at);
    }
    // Stored data is not packed, so both sizes must agree. Method 1 passes by construction, since
    // its original size was copied from the stored one.
    if (IsStoredMethod(method) && member.original_size != member.stored_size) {
      return Fail(listing, Problem::kStoredSizeMismatch, at);
    }
    // With data_offset 129 and stored_size 100, the next header is expected at 229.
    at = member.data_offset + member.stored_size;
    listing.members.push_back(std::move(member));
  }
}

std::string DescribeListing(const ArcListing& listing) {
  const std::string where =
      " at offset " + std::to_string(listing.problem_offset);
  switch (listing.problem) {
    case Problem::kNone:
      return "ARC archive";
    case Problem::kEmptyFile:
      return "not an ARC archive (the file is empty)";
    case Problem::kNotArc:
      return "not an ARC archive (no member header at its start)";
    case Problem::kMissingHeaderMarker:
      return "damaged ARC archive (no member header" + where + ")";
    case Problem::kMissingEndMarker:
      return "truncated ARC archive (no end marker)";
    case Problem::kTruncatedHeader:
      return "truncated ARC archive (member header cut short" + where + ")";
    case Problem::kBadMethod:
      return "not an ARC archive (unknown method in the member header" + where +
             ")";
    case Problem::kBadName:
      return "damaged ARC archive (bad member name" + where + ")";
    case Problem::kDataPastEnd:
      return "truncated ARC archive (member data runs past the end, header" +
             where + ")";
    case Problem::kStoredSizeMismatch:
      return "damaged ARC archive (stored member with two sizes" + where + ")";
    case Problem::kTrailingData:
      return "damaged ARC archive (data after the end marker" + where + ")";
    case Problem::kAlreadyPak:
      return "already in PAK form";
  }
  // Reached only by a value that none of the cases names.
  return "unreadable archive";
}

// On failure pak_bytes stays empty and the listing tells why, so callers must check the listing
// first.
PakConversion ConvertArcToPak(std::span<const std::uint8_t> arc_bytes) {
  PakConversion conversion;
  conversion.listing = ParseArc(arc_bytes);
  if (!conversion.listing.ok()) return conversion;
  // The 2 covers the end marker's own two bytes. As nothing may follow them in a valid archive,
  // this equals the input size.
  const std::size_t kept = conversion.listing.end_marker_offset + 2;
  conversion.pak_bytes.reserve(kept + sizeof kPakTrailer);
  conversion.pak_bytes.assign(arc_bytes.begin(), arc_bytes.begin() + kept);
  conversion.pak_bytes.insert(conversion.pak_bytes.end(),
                              std::begin(kPakTrailer), std::end(kPakTrailer));
  return conversion;
}

}  // namespace pak
