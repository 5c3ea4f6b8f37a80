// The ARC archive layout and its repackaging into the PAK container form.
// Everything here works on bytes in memory: no file is read or written.
//
// An ARC archive is a row of members, each a header followed by its stored
// data, closed by the end marker 1A 00. A member header begins with the
// marker byte 1A and the method byte (1 to 9), then a 13-byte zero-padded
// name, the stored size (32 bits), the DOS date and time words, the CRC-16
// and, for every method but 1, the original size (32 bits); all numbers are
// little-endian. The PAK container form keeps the members and the end marker
// byte for byte and adds the trailer FE 00.
#ifndef KELVARO_TOOLS_PAK_ARC_CONTAINER_H_
#define KELVARO_TOOLS_PAK_ARC_CONTAINER_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pak {

inline constexpr std::uint8_t kHeaderMarker = 0x1A;
inline constexpr std::uint8_t kEndMethod = 0x00;
inline constexpr std::uint8_t kLastArcMethod = 9;
inline constexpr std::size_t kNameFieldSize = 13;
// Method 1 has the short header of the first ARC versions, which holds no
// original size; every other method has the long header.
inline constexpr std::size_t kShortHeaderSize = 25;
inline constexpr std::size_t kLongHeaderSize = 29;
inline constexpr std::uint8_t kPakTrailer[2] = {0xFE, 0x00};

struct ArcMember {
  std::uint8_t method = 0;
  std::string name;
  std::uint32_t stored_size = 0;
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  std::uint16_t crc = 0;
  std::uint32_t original_size = 0;
  std::size_t header_offset = 0;
  std::size_t data_offset = 0;
};

enum class Problem {
  kNone,
  kEmptyFile,
  kNotArc,               // the first byte is no header marker
  kMissingHeaderMarker,  // a later member does not start with the marker
  kMissingEndMarker,     // the bytes end where a header should start
  kTruncatedHeader,
  kBadMethod,
  kBadName,
  kDataPastEnd,
  kStoredSizeMismatch,  // a stored member whose two sizes differ
  kTrailingData,
  kAlreadyPak,
};

struct ArcListing {
  Problem problem = Problem::kNone;
  // Where the problem was met: the offset of the header or byte concerned.
  std::size_t problem_offset = 0;
  std::vector<ArcMember> members;
  // Offset of the end marker's first byte (valid when problem is kNone).
  std::size_t end_marker_offset = 0;

  bool ok() const { return problem == Problem::kNone; }
};

// Walks every member header to the end marker and checks that the sizes fit
// the bytes and that nothing but the end marker closes them.
ArcListing ParseArc(std::span<const std::uint8_t> bytes);

// One line, without a line end, telling what is wrong (or "ARC archive").
std::string DescribeListing(const ArcListing& listing);

struct PakConversion {
  ArcListing listing;
  std::vector<std::uint8_t> pak_bytes;  // empty unless listing.ok()
};

// The archive in the PAK container form: the members and end marker as they
// stand, then the PAK trailer. Nothing is recompressed.
PakConversion ConvertArcToPak(std::span<const std::uint8_t> arc_bytes);

}  // namespace pak

#endif  // KELVARO_TOOLS_PAK_ARC_CONTAINER_H_
