// The writer of the distilled method.
#ifndef KELVARO_PAK_FORMAT_DISTILLED_ENCODER_H_
#define KELVARO_PAK_FORMAT_DISTILLED_ENCODER_H_

#include <cstdint>
#include <span>
#include <vector>

#include "pak/format/member_codec.h"

namespace kelvaro::pak::distilled {

std::vector<std::uint8_t> Encode(std::span<const std::uint8_t> data,
                                 const DistillOptions& options);

}  // namespace kelvaro::pak::distilled

#endif  // KELVARO_PAK_FORMAT_DISTILLED_ENCODER_H_
