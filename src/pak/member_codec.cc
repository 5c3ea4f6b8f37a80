/*
 * Gives the display name of a member's method and decodes methods 1 and 2, whose packed bytes are
 * the data itself. The method is checked before the sizes, so a member wrong in both is reported
 * as an unknown method.
 */
#include "pak/member_codec.h"

namespace kelvaro::pak {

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

bool IsKnownMethod(std::uint8_t method) { return method == 1 || method == 2; }

DecodeResult DecodeMember(std::uint8_t method,
                          std::span<const std::uint8_t> packed,
                          std::uint32_t original_size) {
  DecodeResult result;
  if (!IsKnownMethod(method)) {
    result.problem = "unknown method";
    return result;
  }
  // Stored bytes are copied one for one, so 10 packed bytes with an original size of 12 are
  // refused before anything is copied.
  if (packed.size() != original_size) {
    result.problem = "stored sizes differ";
    return result;
  }
  result.ok = true;
  result.bytes.assign(packed.begin(), packed.end());
  return result;
}

std::vector<std::uint8_t> EncodeDistilled(std::span<const std::uint8_t> data,
                                          const DistillOptions& options) {
  static_cast<void>(data);
  static_cast<void>(options);
  return {};  // the encoder comes with the codecs
}

}  // namespace kelvaro::pak
