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

// Strings are spelt into a stage of this many bytes, then handed to the
// sink together: one call per stage instead of one per byte.
constexpr std::size_t kStageBytes = std::size_t{1} << 16;

// An entry of the dictionary: its prefix (an older entry or a literal) in
// the low 16 bits, its last byte above them, so that spelling a string
// takes one look-up per byte.
constexpr std::uint32_t Entry(unsigned prefix, std::uint8_t last) {
  return prefix | std::uint32_t{last} << 16;
}

template <typename Sink>
class StagedCodes {
 public:
  StagedCodes(GroupedCodeReader& reader, Sink& sink)
      : reader_(reader),
        sink_(sink),
        table_size_(reader.full_code_count()),
        entries_(std::make_unique_for_overwrite<std::uint32_t[]>(table_size_)),
        lengths_(std::make_unique_for_overwrite<std::uint16_t[]>(table_size_)),
        stage_(std::make_unique_for_overwrite<std::uint8_t[]>(kStageBytes +
                                                              table_size_)) {}

  // False on a code the dictionary cannot have made yet. The sink takes
  // what was staged before the verdict; a code past the point where the
  // sink filled up is never a fault, as it would never have been read.
  bool Decode() {
    const bool ok = DecodeAll();
    Flush();
    return ok || sink_.full();
  }

 private:
  bool DecodeAll() {
    std::optional<unsigned> first = reader_.Next(next_free_);
    if (!first) return true;
    if (*first >= kClearCode) return false;
    unsigned previous = *first;
    std::uint8_t first_char = static_cast<std::uint8_t>(previous);
    stage_[staged_++] = first_char;

    while (!sink_.full()) {
      std::optional<unsigned> read = reader_.Next(next_free_);
      if (!read) return true;
      unsigned code = *read;
      if (code == kClearCode) {
        reader_.Restart();
        next_free_ = kFirstFree;
        read = reader_.Next(next_free_);
        if (!read) return true;
        // A fresh dictionary holds only the literals.
        if (*read >= kClearCode) return false;
        previous = *read;
        first_char = static_cast<std::uint8_t>(previous);
        stage_[staged_++] = first_char;
        continue;
      }
      if (code > next_free_ ||
          (code == next_free_ && next_free_ >= table_size_)) {
        return false;
      }
      // Each entry's prefix is an older entry, so the walk ends within the
      // table's size, and no string is longer than the table.
      const bool defined_here = code == next_free_;
      const std::size_t size =
          defined_here ? LengthOf(previous) + 1 : LengthOf(code);
      std::uint8_t* const spelling = stage_.get() + staged_;
      std::uint8_t* at = spelling + (defined_here ? size - 1 : size);
      unsigned walk = defined_here ? previous : code;
      while (walk >= kFirstFree) {
        const std::uint32_t entry = entries_[walk];
        *--at = static_cast<std::uint8_t>(entry >> 16);
        walk = entry & 0xFFFF;
      }
      first_char = static_cast<std::uint8_t>(walk);
      *--at = first_char;
      // The entry this very code defines ends with its own first byte.
      if (defined_here) spelling[size - 1] = first_char;
      staged_ += size;
      if (next_free_ < table_size_) {
        entries_[next_free_] = Entry(previous, first_char);
        lengths_[next_free_] =
            static_cast<std::uint16_t>(LengthOf(previous) + 1);
        ++next_free_;
      }
      previous = code;
      if (staged_ >= kStageBytes) Flush();
    }
    return true;
  }

  std::size_t LengthOf(unsigned code) const {
    return code >= kFirstFree ? lengths_[code] : 1;
  }

  void Flush() {
    sink_.Append(std::span<const std::uint8_t>(stage_.get(), staged_));
    staged_ = 0;
  }

  GroupedCodeReader& reader_;
  Sink& sink_;
  const unsigned table_size_;
  // Left uninitialised: an entry is written before any code may name it,
  // and clearing the tables cost a small member more than decoding it.
  const std::unique_ptr<std::uint32_t[]> entries_;
  const std::unique_ptr<std::uint16_t[]> lengths_;
  const std::unique_ptr<std::uint8_t[]> stage_;
  std::size_t staged_ = 0;
  unsigned next_free_ = kFirstFree;
};

template <typename Sink>
bool DecodeCodes(GroupedCodeReader& reader, Sink& sink) {
  return StagedCodes<Sink>(reader, sink).Decode();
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
