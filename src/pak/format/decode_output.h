// The growing output of one member's decoder, never longer than the size
// that the member's header gives.
#ifndef KELVARO_PAK_FORMAT_DECODE_OUTPUT_H_
#define KELVARO_PAK_FORMAT_DECODE_OUTPUT_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "pak/format/methods.h"

namespace kelvaro::pak {

class DecodeOutput {
 public:
  // `limit` is the member's original size. Memory is reserved only for what
  // the packed bytes can plausibly hold; beyond that the buffer grows with
  // what is really produced, so a header that claims a huge size costs
  // nothing until the data backs it up.
  DecodeOutput(std::uint32_t limit, std::size_t packed_size) : limit_(limit) {
    constexpr std::size_t kPlausibleRatio = 8;
    constexpr std::size_t kSlack = 4096;
    bytes_.reserve(
        std::min<std::size_t>(limit, packed_size * kPlausibleRatio + kSlack));
  }

  bool full() const { return bytes_.size() >= limit_; }
  std::size_t size() const { return bytes_.size(); }
  std::size_t room() const { return limit_ - bytes_.size(); }

  void Put(std::uint8_t byte) {
    if (!full()) bytes_.push_back(byte);
  }

  void Repeat(std::uint8_t byte, std::size_t count) {
    bytes_.insert(bytes_.end(), std::min(count, room()), byte);
  }

  void Append(std::span<const std::uint8_t> run) {
    bytes_.insert(bytes_.end(), run.begin(),
                  run.begin() + static_cast<std::ptrdiff_t>(
                                    std::min(run.size(), room())));
  }

  // Copies `length` bytes from `distance` back; the copy may overlap what it
  // writes. The caller has checked 1 <= distance <= size().
  void CopyMatch(std::size_t distance, std::size_t length) {
    length = std::min(length, room());
    const std::size_t at = bytes_.size();
    bytes_.resize(at + length);
    std::uint8_t* const to = bytes_.data() + at;
    const std::uint8_t* const from = to - distance;
    if (distance >= length) {
      std::memcpy(to, from, length);
      return;
    }
    // Byte by byte: a match nearer than its length repeats what it has
    // just written.
    for (std::size_t i = 0; i < length; ++i) to[i] = from[i];
  }

  std::vector<std::uint8_t> Take() && { return std::move(bytes_); }

 private:
  std::uint32_t limit_;
  std::vector<std::uint8_t> bytes_;
};

inline DecodeResult DecodeFailure(Problem problem) {
  DecodeResult result;
  result.problem = problem;
  return result;
}

// Whole when the output reached the member's size; a stream that stops
// short of it is damaged or cut.
inline DecodeResult FinishDecode(DecodeOutput&& output) {
  if (!output.full()) return DecodeFailure(Problem::kDataEndsEarly);
  DecodeResult result;
  result.bytes = std::move(output).Take();
  return result;
}

}  // namespace kelvaro::pak

#endif  // KELVARO_PAK_FORMAT_DECODE_OUTPUT_H_
