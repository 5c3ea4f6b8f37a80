// Writes bits least significant first, the order of the distilled method.
#ifndef KELVARO_PAK_FORMAT_BIT_WRITER_H_
#define KELVARO_PAK_FORMAT_BIT_WRITER_H_

#include <cstdint>
#include <vector>

namespace kelvaro::pak {

class LsbBitWriter {
 public:
  explicit LsbBitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  // Appends the low `count` (at most 32) bits of `value`. Bits go out four
  // bytes at a time: fewer than 32 wait at any moment.
  void Write(std::uint32_t value, unsigned count) {
    buffer_ |= std::uint64_t{value & Mask(count)} << buffered_;
    buffered_ += count;
    if (buffered_ >= 32) {
      const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(buffer_),
                                     static_cast<std::uint8_t>(buffer_ >> 8),
                                     static_cast<std::uint8_t>(buffer_ >> 16),
                                     static_cast<std::uint8_t>(buffer_ >> 24)};
      out_.insert(out_.end(), bytes, bytes + 4);
      buffer_ >>= 32;
      buffered_ -= 32;
    }
  }

  // The waiting bits, with zero bits up to the next byte boundary.
  void Flush() {
    while (buffered_ > 0) {
      out_.push_back(static_cast<std::uint8_t>(buffer_));
      buffer_ >>= 8;
      buffered_ = buffered_ > 8 ? buffered_ - 8 : 0;
    }
  }

  std::uint64_t bit_count() const {
    return std::uint64_t{8} * out_.size() + buffered_;
  }

 private:
  static std::uint32_t Mask(unsigned count) {
    return count >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << count) - 1;
  }

  std::vector<std::uint8_t>& out_;
  std::uint64_t buffer_ = 0;
  unsigned buffered_ = 0;
};

}  // namespace kelvaro::pak

#endif  // KELVARO_PAK_FORMAT_BIT_WRITER_H_
