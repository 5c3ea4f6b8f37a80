/*
 * Dispatches a member's decoding through the method table and hands distilled encoding straight to
 * its encoder.
 */
#include "pak/format/member_codec.h"

#include "pak/format/decode_output.h"
#include "pak/format/distilled_encoder.h"

namespace kelvaro::pak {

DecodeResult DecodeMember(std::uint8_t method,
                          std::span<const std::uint8_t> packed,
                          std::uint32_t original_size) {
  const MethodInfo* info = FindMethod(method);
  // Bytes outside 1 to 11, such as 0 or 12, end here, before the null entry could be dereferenced.
  if (info == nullptr) return DecodeFailure(Problem::kUnknownMethod);
  return info->decode(packed, original_size);
}

std::vector<std::uint8_t> EncodeDistilled(std::span<const std::uint8_t> data,
                                          const DistillOptions& options) {
  return distilled::Encode(data, options);
}

}  // namespace kelvaro::pak
