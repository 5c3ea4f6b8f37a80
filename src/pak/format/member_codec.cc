#include "pak/format/member_codec.h"

#include "pak/format/crushed.h"
#include "pak/format/decode_output.h"
#include "pak/format/distilled_decoder.h"
#include "pak/format/distilled_encoder.h"
#include "pak/format/dynamic_lzw.h"
#include "pak/format/hashed_lzw.h"
#include "pak/format/rle90.h"
#include "pak/format/squeezed.h"

namespace kelvaro::pak {
namespace {

DecodeResult DecodeStored(std::span<const std::uint8_t> packed,
                          std::uint32_t original_size) {
  if (packed.size() < original_size) return DecodeFailure("data ends early");
  DecodeOutput output(original_size, packed.size());
  output.Append(packed);
  return FinishDecode(std::move(output));
}

}  // namespace

std::string_view MethodName(std::uint8_t method) {
  switch (method) {
    case 1:
    case 2:
      return "Stored";
    case 3:
      return "Packed";
    case 4:
      return "Squeezed";
    case 5:
    case 6:
    case 7:
    case 8:
      return "Crunched";
    case 9:
      return "Squashed";
    case 10:
      return "Crushed";
    case 11:
      return "Distilled";
    default:
      return "Unknown";
  }
}

bool IsKnownMethod(std::uint8_t method) { return method >= 1 && method <= 11; }

DecodeResult DecodeMember(std::uint8_t method,
                          std::span<const std::uint8_t> packed,
                          std::uint32_t original_size) {
  switch (static_cast<Method>(method)) {
    case Method::kStoredOld:
    case Method::kStored:
      return DecodeStored(packed, original_size);
    case Method::kPacked:
      return DecodePacked(packed, original_size);
    case Method::kSqueezed:
      return DecodeSqueezed(packed, original_size);
    case Method::kCrunchedOld:
    case Method::kCrunchedRle:
    case Method::kCrunchedFast:
      return DecodeCrunchedOld(method, packed, original_size);
    case Method::kCrunched:
      return DecodeCrunched(packed, original_size);
    case Method::kSquashed:
      return DecodeSquashed(packed, original_size);
    case Method::kCrushed:
      return DecodeCrushed(packed, original_size);
    case Method::kDistilled:
      return DecodeDistilled(packed, original_size);
  }
  return DecodeFailure("unknown method");
}

std::vector<std::uint8_t> EncodeDistilled(std::span<const std::uint8_t> data,
                                          const DistillOptions& options) {
  return distilled::Encode(data, options);
}

}  // namespace kelvaro::pak
