// Encodes arbitrary bytes in the distilled method: decoding must give them
// back, and two threads must give the same member as one.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "pak/format/member_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace kelvaro::pak;
  const std::span<const std::uint8_t> input(data, size);
  const std::vector<std::uint8_t> packed = EncodeDistilled(input, {1});
  const DecodeResult decoded =
      DecodeMember(11, packed, static_cast<std::uint32_t>(size));
  if (!decoded.ok() || decoded.bytes.size() != size ||
      !std::equal(decoded.bytes.begin(), decoded.bytes.end(), data)) {
    std::abort();
  }
  if (EncodeDistilled(input, {2}) != packed) std::abort();
  return 0;
}
