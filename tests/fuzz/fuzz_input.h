// How a decoder's fuzz target reads its input: three bytes choose the
// member's original size (up to kMaxFuzzSize, as a caller bounds it by the
// archive's size), the rest is the packed data.
#ifndef KELVARO_TESTS_FUZZ_FUZZ_INPUT_H_
#define KELVARO_TESTS_FUZZ_FUZZ_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "pak/format/member_codec.h"

namespace kelvaro::pak::fuzzing {

inline constexpr std::uint32_t kMaxFuzzSize = 1u << 20;
inline constexpr std::size_t kSizeBytes = 3;

struct MemberInput {
  std::uint32_t original_size = 0;
  std::span<const std::uint8_t> packed;
};

inline MemberInput SplitInput(const std::uint8_t* data, std::size_t size) {
  MemberInput input;
  if (size < kSizeBytes) return input;
  input.original_size =
      static_cast<std::uint32_t>(data[0] | data[1] << 8 | data[2] << 16) %
      (kMaxFuzzSize + 1);
  input.packed =
      std::span<const std::uint8_t>(data + kSizeBytes, size - kSizeBytes);
  return input;
}

// Decodes and checks what every decoder promises: exactly the size when
// it succeeds.
inline void DecodeAndCheck(std::uint8_t method, const MemberInput& input) {
  const DecodeResult result =
      DecodeMember(method, input.packed, input.original_size);
  if (result.ok() && result.bytes.size() != input.original_size) {
    std::abort();
  }
}

}  // namespace kelvaro::pak::fuzzing

#endif  // KELVARO_TESTS_FUZZ_FUZZ_INPUT_H_
