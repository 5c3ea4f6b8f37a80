// The methods a member header can name, in one table: for each its number,
// its name, the form of its header, the most bytes one packed byte can
// decode to, and its decoder. The container and the codecs both look a
// method up here, so that no number of a method is written anywhere else.
#ifndef KELVARO_PAK_FORMAT_METHODS_H_
#define KELVARO_PAK_FORMAT_METHODS_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "pak/format/problem.h"

namespace kelvaro::pak {

// The method byte of a member header.
enum class Method : std::uint8_t {
  kStoredOld = 1,  // short header, no original size
  kStored = 2,
  kPacked = 3,        // RLE90
  kSqueezed = 4,      // RLE90 + Huffman
  kCrunchedOld = 5,   // 12-bit LZW
  kCrunchedRle = 6,   // RLE90 + 12-bit LZW
  kCrunchedFast = 7,  // RLE90 + 12-bit LZW, the faster hash
  kCrunched = 8,      // RLE90 + 9..12-bit LZW with clear code
  kSquashed = 9,      // 9..13-bit LZW
  kCrushed = 10,      // RLE90 + adaptive LZW
  kDistilled = 11,    // LZ77 + static Huffman
};

constexpr std::uint8_t MethodByte(Method method) {
  return static_cast<std::uint8_t>(method);
}

// Method 1 has the short header of the first archivers, without the
// original size; every other method has the long one.
enum class HeaderForm : std::uint8_t { kShort, kLong };
inline constexpr std::size_t kShortHeaderSize = 25;
inline constexpr std::size_t kLongHeaderSize = 29;

constexpr std::size_t HeaderSize(HeaderForm form) {
  return form == HeaderForm::kShort ? kShortHeaderSize : kLongHeaderSize;
}

struct DecodeResult {
  std::vector<std::uint8_t> bytes;  // exactly original_size bytes when ok
  Problem problem = Problem::kNone;
  bool ok() const { return problem == Problem::kNone; }
};

// One method's decoder; see DecodeMember for what every decoder promises.
using MemberDecoder = DecodeResult (*)(std::span<const std::uint8_t> packed,
                                       std::uint32_t original_size);

struct MethodInfo {
  Method method;
  std::string_view name;  // as a listing shows it
  HeaderForm header;
  // Bytes of output one packed byte can give at the most, a bound of the
  // format itself: a header claiming more than packed size times this is
  // damaged.
  std::uint64_t max_expansion;
  // Whether packed and original bytes are the same, so that a header
  // giving two different sizes is damaged.
  bool stored;
  MemberDecoder decode;
};

// Every method, in the order of their numbers.
std::span<const MethodInfo> Methods();

// The method a header's byte names; nullptr when it names none this
// library knows.
const MethodInfo* FindMethod(std::uint8_t number);

// The name of a method's byte: "Stored", "Packed", "Squeezed", "Crunched",
// "Squashed", "Crushed", "Distilled"; "Unknown" for any other byte.
std::string_view MethodName(std::uint8_t number);

}  // namespace kelvaro::pak

#endif  // KELVARO_PAK_FORMAT_METHODS_H_
