/*
 * Decodes members whose only stage is run-length coding, feeding the expander until the output is
 * full or the input ends.
 */
#include "pak/format/rle90.h"

namespace kelvaro::pak {

DecodeResult DecodePacked(std::span<const std::uint8_t> packed,
                          std::uint32_t original_size) {
  DecodeOutput output(original_size, packed.size());
  Rle90Expander expander(output);
  for (std::uint8_t byte : packed) {
    if (expander.full()) break;
    expander.Put(byte);
  }
  return FinishDecode(std::move(output));
}

}  // namespace kelvaro::pak
