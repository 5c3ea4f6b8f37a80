/*
 * Gives back an empty byte vector for every input, reading neither data nor options.
 */
#include "pak/distilled_encoder.h"

namespace kelvaro::pak::distilled {

std::vector<std::uint8_t> Encode(std::span<const std::uint8_t> data,
                                 const DistillOptions& options) {
  static_cast<void>(data);
  static_cast<void>(options);
  return {};
}

}  // namespace kelvaro::pak::distilled
