// Run-length stage of the packed, squeezed and most crunched methods: the
// byte 0x90 starts a repeat. 0x90 0x00 is a literal 0x90; 0x90 c repeats
// the previous byte c - 1 more times.
#ifndef KELVARO_PAK_FORMAT_RLE90_H_
#define KELVARO_PAK_FORMAT_RLE90_H_

#include <cstdint>
#include <cstring>
#include <span>

#include "pak/format/decode_output.h"

namespace kelvaro::pak {

inline constexpr std::uint8_t kRunMarker = 0x90;

// Expands a run-length stream into `output` byte by byte, so that a decoder
// can feed it whatever its own stage produces.
class Rle90Expander {
 public:
  explicit Rle90Expander(DecodeOutput& output) : output_(output) {}

  bool full() const { return output_.full(); }

  void Put(std::uint8_t byte) {
    if (after_marker_) {
      after_marker_ = false;
      if (byte == 0) {
        // The literal marker does not become the byte that a later repeat
        // copies: archives made by the original archiver repeat the byte
        // before it.
        output_.Put(kRunMarker);
      } else {
        output_.Repeat(previous_, byte - 1u);
      }
    } else if (byte == kRunMarker) {
      after_marker_ = true;
    } else {
      output_.Put(byte);
      previous_ = byte;
    }
  }

  // The same as putting each byte of `run`, with the stretches between
  // markers copied whole.
  void Append(std::span<const std::uint8_t> run) {
    const std::uint8_t* at = run.data();
    const std::uint8_t* const end = at + run.size();
    while (at < end) {
      if (after_marker_ || *at == kRunMarker) {
        Put(*at++);
        continue;
      }
      const void* marker = std::memchr(at, kRunMarker, end - at);
      const std::uint8_t* const stop =
          marker == nullptr ? end : static_cast<const std::uint8_t*>(marker);
      output_.Append(std::span<const std::uint8_t>(at, stop));
      previous_ = stop[-1];
      at = stop;
    }
  }

 private:
  DecodeOutput& output_;
  std::uint8_t previous_ = 0;  // a repeat before any byte repeats zeros
  bool after_marker_ = false;
};

// Method 3.
DecodeResult DecodePacked(std::span<const std::uint8_t> packed,
                          std::uint32_t original_size);

}  // namespace kelvaro::pak

#endif  // KELVARO_PAK_FORMAT_RLE90_H_
