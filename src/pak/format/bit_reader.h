// Reads a member's bits least significant first, the order in which the
// squeezed, crushed and distilled methods pack them.
#ifndef KELVARO_PAK_FORMAT_BIT_READER_H_
#define KELVARO_PAK_FORMAT_BIT_READER_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace kelvaro::pak {

class LsbBitReader {
 public:
  explicit LsbBitReader(std::span<const std::uint8_t> bytes,
                        std::size_t first_byte = 0)
      : bytes_(bytes), next_byte_(first_byte), consumed_(8 * first_byte) {}

  // The next `count` (at most 32) bits without consuming them; bits past the
  // end of the data read as zero, and overrun() tells whether any were used.
  std::uint32_t Peek(unsigned count) {
    if (buffered_ < count) Refill();
    return static_cast<std::uint32_t>(buffer_ &
                                      ((std::uint64_t{1} << count) - 1));
  }

  void Skip(unsigned count) {
    consumed_ += count;
    if (count >= buffered_) {
      buffer_ = 0;
      buffered_ = 0;
    } else {
      buffer_ >>= count;
      buffered_ -= count;
    }
  }

  std::uint32_t Read(unsigned count) {
    std::uint32_t value = Peek(count);
    Skip(count);
    return value;
  }

  // Whether a read went past the last byte.
  bool overrun() const { return consumed_ > total_bits(); }

  std::uint64_t total_bits() const { return std::uint64_t{8} * bytes_.size(); }

 private:
  // Eight bytes at once where they are there: the bits above the whole
  // bytes taken are those of the next byte, which the next refill puts in
  // the same place again.
  void Refill() {
    if constexpr (std::endian::native == std::endian::little) {
      if (next_byte_ + 8 <= bytes_.size()) {
        std::uint64_t word;
        std::memcpy(&word, bytes_.data() + next_byte_, sizeof word);
        buffer_ |= word << buffered_;
        const unsigned taken = (63 - buffered_) / 8;
        next_byte_ += taken;
        buffered_ += 8 * taken;
        return;
      }
    }
    while (buffered_ <= 56 && next_byte_ < bytes_.size()) {
      buffer_ |= std::uint64_t{bytes_[next_byte_++]} << buffered_;
      buffered_ += 8;
    }
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t next_byte_;
  std::uint64_t buffer_ = 0;
  unsigned buffered_ = 0;
  std::uint64_t consumed_;  // counted from the first byte of `bytes`
};

}  // namespace kelvaro::pak

#endif  // KELVARO_PAK_FORMAT_BIT_READER_H_
