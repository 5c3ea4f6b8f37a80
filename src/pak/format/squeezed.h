// Method 4: the run-length stage under a Huffman code whose tree travels at
// the start of the member.
#ifndef KELVARO_PAK_FORMAT_SQUEEZED_H_
#define KELVARO_PAK_FORMAT_SQUEEZED_H_

#include <cstdint>
#include <span>

#include "pak/format/methods.h"

namespace kelvaro::pak {

DecodeResult DecodeSqueezed(std::span<const std::uint8_t> packed,
                            std::uint32_t original_size);

}  // namespace kelvaro::pak

#endif  // KELVARO_PAK_FORMAT_SQUEEZED_H_
