// Methods 8 (crunched: the run-length stage under LZW codes of 9 to 12
// bits, the data starting with its largest code width) and 9 (squashed:
// LZW codes of 9 to 13 bits, no run-length stage). Code 256 empties the
// dictionary.
#ifndef KELVARO_PAK_FORMAT_DYNAMIC_LZW_H_
#define KELVARO_PAK_FORMAT_DYNAMIC_LZW_H_

#include <cstdint>
#include <span>

#include "pak/format/methods.h"

namespace kelvaro::pak {

DecodeResult DecodeCrunched(std::span<const std::uint8_t> packed,
                            std::uint32_t original_size);

DecodeResult DecodeSquashed(std::span<const std::uint8_t> packed,
                            std::uint32_t original_size);

}  // namespace kelvaro::pak

#endif  // KELVARO_PAK_FORMAT_DYNAMIC_LZW_H_
