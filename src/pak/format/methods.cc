#include "pak/format/methods.h"

#include <array>

#include "pak/format/crushed.h"
#include "pak/format/decode_output.h"
#include "pak/format/distilled_decoder.h"
#include "pak/format/dynamic_lzw.h"
#include "pak/format/hashed_lzw.h"
#include "pak/format/rle90.h"
#include "pak/format/squeezed.h"

namespace kelvaro::pak {
namespace {

DecodeResult DecodeStored(std::span<const std::uint8_t> packed,
                          std::uint32_t original_size) {
  if (packed.size() < original_size) {
    return DecodeFailure(Problem::kDataEndsEarly);
  }
  DecodeOutput output(original_size, packed.size());
  output.Append(packed);
  return FinishDecode(std::move(output));
}

template <Method kMethod>
DecodeResult DecodeHashed(std::span<const std::uint8_t> packed,
                          std::uint32_t original_size) {
  return DecodeCrunchedOld(kMethod, packed, original_size);
}

// The bounds: RLE90 turns two bytes into at most 255; a Huffman or LZ77
// symbol takes at least one bit, a match of 60 bytes at least four; an LZW
// code of nine bits or more stands for a string no longer than its
// dictionary; a crushed code takes two bits at the least, then RLE90.
constexpr std::uint64_t kRunBound = 128;
constexpr std::array<MethodInfo, 11> kMethods = {{
    {Method::kStoredOld, "Stored", HeaderForm::kShort, 1, true, DecodeStored},
    {Method::kStored, "Stored", HeaderForm::kLong, 1, true, DecodeStored},
    {Method::kPacked, "Packed", HeaderForm::kLong, kRunBound, false,
     DecodePacked},
    {Method::kSqueezed, "Squeezed", HeaderForm::kLong, 8 * kRunBound, false,
     DecodeSqueezed},
    {Method::kCrunchedOld, "Crunched", HeaderForm::kLong, 4096, false,
     DecodeHashed<Method::kCrunchedOld>},
    {Method::kCrunchedRle, "Crunched", HeaderForm::kLong, 4096 * kRunBound,
     false, DecodeHashed<Method::kCrunchedRle>},
    {Method::kCrunchedFast, "Crunched", HeaderForm::kLong, 4096 * kRunBound,
     false, DecodeHashed<Method::kCrunchedFast>},
    {Method::kCrunched, "Crunched", HeaderForm::kLong, 4096 * kRunBound, false,
     DecodeCrunched},
    {Method::kSquashed, "Squashed", HeaderForm::kLong, 8192, false,
     DecodeSquashed},
    {Method::kCrushed, "Crushed", HeaderForm::kLong, 4 * 8192 * kRunBound,
     false, DecodeCrushed},
    {Method::kDistilled, "Distilled", HeaderForm::kLong, 128, false,
     DecodeDistilled},
}};

constexpr bool NumberedInOrder() {
  for (std::size_t i = 0; i < kMethods.size(); ++i) {
    if (MethodByte(kMethods[i].method) != i + 1) return false;
  }
  return true;
}
static_assert(NumberedInOrder(), "the table is indexed by method number");

}  // namespace

std::span<const MethodInfo> Methods() { return kMethods; }

const MethodInfo* FindMethod(std::uint8_t number) {
  if (number < 1 || number > kMethods.size()) return nullptr;
  return &kMethods[number - 1u];
}

std::string_view MethodName(std::uint8_t number) {
  const MethodInfo* info = FindMethod(number);
  return info == nullptr ? "Unknown" : info->name;
}

}  // namespace kelvaro::pak
