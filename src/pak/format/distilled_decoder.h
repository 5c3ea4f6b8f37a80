// Method 11, distilled: LZ77 over an 8 KB window under a static Huffman
// code that travels as a tree at the start of the member.
#ifndef KELVARO_PAK_FORMAT_DISTILLED_DECODER_H_
#define KELVARO_PAK_FORMAT_DISTILLED_DECODER_H_

#include <cstdint>
#include <span>

#include "pak/format/methods.h"

namespace kelvaro::pak {

DecodeResult DecodeDistilled(std::span<const std::uint8_t> packed,
                             std::uint32_t original_size);

}  // namespace kelvaro::pak

#endif  // KELVARO_PAK_FORMAT_DISTILLED_DECODER_H_
