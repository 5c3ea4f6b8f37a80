#include "pak/format/dynamic_lzw.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "pak/format/decode_output.h"
#include "pak/format/rle90.h"

namespace kelvaro::pak {
namespace {

constexpr unsigned kFirstWidth = 9;
constexpr unsigned kCrunchedWidth = 12;
constexpr unsigned kSquashedWidth = 13;
constexpr unsigned kClearCode = 256;
constexpr unsigned kFirstFree = 257;

// Codes come in groups of eight, which fill exactly `width` bytes. When the
// width grows, or after a clear code, the writer starts a new group and
// leaves the rest of the old one unused, so the reader does the same.
class GroupedCodeReader {
 public:
  GroupedCodeReader(std::span<const std::uint8_t> bytes, unsigned max_width)
      : bytes_(bytes), max_width_(max_width) {}

  // The next code, or nothing at the end of the data. `next_free` is the
  // dictionary's next entry: the width grows once it would not fit.
  std::optional<unsigned> Next(unsigned next_free) {
    if (restart_ || offset_ >= group_end_ || next_free > max_code_) {
      if (next_free > max_code_) Widen();
      if (restart_) {
        width_ = kFirstWidth;
        max_code_ = (1u << width_) - 1;
        restart_ = false;
      }
      if (!LoadGroup()) return std::nullopt;
    }
    // A code of up to 13 bits starting anywhere in a byte lies within three
    // bytes; the group has room for them past its last code.
    const std::size_t at = offset_ / 8;
    const std::uint32_t window = group_[at] | group_[at + 1] << 8 |
                                 static_cast<std::uint32_t>(group_[at + 2])
                                     << 16;
    const unsigned code = (window >> (offset_ % 8)) & ((1u << width_) - 1);
    offset_ += width_;
    return code;
  }

  // After a clear code the next code is read at the first width, from a new
  // group.
  void Restart() { restart_ = true; }

  unsigned full_code_count() const { return 1u << max_width_; }

 private:
  void Widen() {
    ++width_;
    max_code_ = width_ == max_width_ ? (1u << max_width_) : (1u << width_) - 1;
  }

  bool LoadGroup() {
    std::size_t length = std::min<std::size_t>(width_, bytes_.size() - next_);
    // The last bytes may be too few for even one code.
    if (8 * length < width_) return false;
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(next_), length,
                group_.begin());
    next_ += length;
    offset_ = 0;
    // A code needs all of its bits: the last ones of a short group that
    // cannot hold a whole code are padding.
    group_end_ = 8 * length - (width_ - 1);
    return true;
  }

  std::span<const std::uint8_t> bytes_;
  unsigned max_width_;
  unsigned width_ = kFirstWidth;
  unsigned max_code_ = (1u << kFirstWidth) - 1;
  bool restart_ = false;
  std::array<std::uint8_t, kSquashedWidth + 2> group_{};
  std::size_t next_ = 0;
  std::size_t offset_ = 0;
  std::size_t group_end_ = 0;
};

template <typename Sink>
bool DecodeCodes(GroupedCodeReader& reader, Sink& sink) {
  const unsigned table_size = reader.full_code_count();
  // Left uninitialised: an entry is written before any code may name it,
  // and clearing the tables cost a small member more than decoding it.
  const auto prefix =
      std::make_unique_for_overwrite<std::uint16_t[]>(table_size);
  const auto suffix =
      std::make_unique_for_overwrite<std::uint8_t[]>(table_size);
  const auto stack =
      std::make_unique_for_overwrite<std::uint8_t[]>(table_size + 1);
  unsigned next_free = kFirstFree;

  std::optional<unsigned> first = reader.Next(next_free);
  if (!first) return true;
  if (*first >= kClearCode) return false;
  unsigned previous = *first;
  std::uint8_t first_char = static_cast<std::uint8_t>(previous);
  sink.Put(first_char);

  while (!sink.full()) {
    std::optional<unsigned> read = reader.Next(next_free);
    if (!read) return true;
    unsigned code = *read;
    if (code == kClearCode) {
      reader.Restart();
      next_free = kFirstFree;
      read = reader.Next(next_free);
      if (!read) return true;
      // A fresh dictionary holds only the literals.
      if (*read >= kClearCode) return false;
      previous = *read;
      first_char = static_cast<std::uint8_t>(previous);
      sink.Put(first_char);
      continue;
    }
    if (code > next_free || (code == next_free && next_free >= table_size)) {
      return false;
    }
    // Each entry's prefix is an older entry, so the walk ends within the
    // table's size.
    std::size_t depth = 0;
    unsigned walk = code;
    if (code == next_free) {  // the entry this very code defines
      stack[depth++] = first_char;
      walk = previous;
    }
    while (walk >= kFirstFree) {
      stack[depth++] = suffix[walk];
      walk = prefix[walk];
    }
    first_char = static_cast<std::uint8_t>(walk);
    stack[depth++] = first_char;
    while (depth > 0) sink.Put(stack[--depth]);
    if (next_free < table_size) {
      prefix[next_free] = static_cast<std::uint16_t>(previous);
      suffix[next_free] = first_char;
      ++next_free;
    }
    previous = code;
  }
  return true;
}

DecodeResult DecodeInto(std::span<const std::uint8_t> codes, unsigned max_width,
                        std::uint32_t original_size, std::size_t packed_size,
                        bool run_length) {
  DecodeOutput output(original_size, packed_size);
  GroupedCodeReader reader(codes, max_width);
  bool ok;
  if (run_length) {
    Rle90Expander expander(output);
    ok = DecodeCodes(reader, expander);
  } else {
    ok = DecodeCodes(reader, output);
  }
  if (!ok) return DecodeFailure(Problem::kBadLzwCode);
  return FinishDecode(std::move(output));
}

}  // namespace

DecodeResult DecodeCrunched(std::span<const std::uint8_t> packed,
                            std::uint32_t original_size) {
  if (packed.empty()) return DecodeFailure(Problem::kDataEndsEarly);
  unsigned max_width = packed[0];
  if (max_width < kFirstWidth || max_width > kCrunchedWidth) {
    return DecodeFailure(Problem::kBadCodeWidth);
  }
  return DecodeInto(packed.subspan(1), max_width, original_size, packed.size(),
                    true);
}

DecodeResult DecodeSquashed(std::span<const std::uint8_t> packed,
                            std::uint32_t original_size) {
  return DecodeInto(packed, kSquashedWidth, original_size, packed.size(),
                    false);
}

}  // namespace kelvaro::pak
