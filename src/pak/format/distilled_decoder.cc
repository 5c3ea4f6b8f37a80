#include "pak/format/distilled_decoder.h"

#include <array>
#include <memory>
#include <vector>

#include "pak/format/bit_reader.h"
#include "pak/format/decode_output.h"
#include "pak/format/distilled_format.h"

namespace kelvaro::pak {
namespace {

using namespace distilled;

// Codes up to this many bits resolve with one table look-up; longer ones
// walk the rest of the tree a bit at a time.
constexpr unsigned kTableBits = 10;
constexpr unsigned kMaxEntryWidth = 16;

struct TableSlot {
  std::uint16_t value = 0;  // the symbol, or the pair to walk on from
  std::uint8_t length = 0;  // bits the slot accounts for; 0 = no code
  bool leaf = false;
};

class MainCode {
 public:
  // Reads the tree from the start of the member; false if it is malformed.
  bool Read(std::span<const std::uint8_t> packed, LsbBitReader& bits);

  // The next symbol; bits past the end of the data show in bits.overrun().
  unsigned Decode(LsbBitReader& bits) const {
    const TableSlot& slot = table_[bits.Peek(kTableBits)];
    if (slot.leaf) {
      bits.Skip(slot.length);
      return slot.value;
    }
    bits.Skip(kTableBits);
    unsigned entry = slot.value;
    // The tree has no loops (checked when read): the walk ends at a leaf
    // within as many steps as there are pairs.
    while (entry < count_) entry = entries_[entry + bits.Read(1)];
    return entry - count_;
  }

 private:
  bool CheckEntries() const;
  bool Fill(unsigned pair, unsigned depth, unsigned code,
            std::vector<bool>& seen);

  unsigned count_ = 0;
  std::vector<std::uint16_t> entries_;
  std::array<TableSlot, 1u << kTableBits> table_{};
};

bool MainCode::Read(std::span<const std::uint8_t> packed, LsbBitReader& bits) {
  if (packed.size() < kHeaderBytes) return false;
  count_ = packed[0] | (packed[1] << 8);
  unsigned width = packed[2];
  if (count_ < 2 || count_ > kMaxTreeEntries || count_ % 2 != 0) return false;
  if (width == 0 || width > kMaxEntryWidth) return false;
  entries_.resize(count_);
  for (std::uint16_t& entry : entries_) {
    entry = static_cast<std::uint16_t>(bits.Read(width));
  }
  if (bits.overrun() || !CheckEntries()) return false;
  std::vector<bool> seen(count_ / 2, false);
  return Fill(count_ - 2, 0, 0, seen);
}

bool MainCode::CheckEntries() const {
  for (unsigned entry : entries_) {
    if (entry < count_ ? entry % 2 != 0 : entry - count_ >= kSymbolCount) {
      return false;
    }
  }
  return true;
}

// Walks the tree from `pair` at `depth`, whose path so far is `code`
// (first bit lowest), filling the table. A pair reached twice means the
// entries do not form a tree.
bool MainCode::Fill(unsigned pair, unsigned depth, unsigned code,
                    std::vector<bool>& seen) {
  if (seen[pair / 2]) return false;
  seen[pair / 2] = true;
  for (unsigned bit = 0; bit < 2; ++bit) {
    unsigned entry = entries_[pair + bit];
    unsigned length = depth + 1;
    // Past the table's reach the path no longer matters, only the checks.
    unsigned path = length <= kTableBits ? code | (bit << depth) : 0;
    bool leaf = entry >= count_;
    if (length <= kTableBits && (leaf || length == kTableBits)) {
      TableSlot slot{static_cast<std::uint16_t>(leaf ? entry - count_ : entry),
                     static_cast<std::uint8_t>(length), leaf};
      for (unsigned fill = path; fill < table_.size(); fill += 1u << length) {
        table_[fill] = slot;
      }
    }
    if (!leaf && !Fill(entry, length, path, seen)) return false;
  }
  return true;
}

struct DistanceTable {
  std::array<std::uint8_t, 256> high{};
  std::array<std::uint8_t, 256> length{};
};

constexpr DistanceTable MakeDistanceTable() {
  DistanceTable table;
  for (unsigned high = 0; high < kDistanceHighCount; ++high) {
    PrefixCode code = DistanceHighCode(high);
    for (unsigned fill = code.bits; fill < 256; fill += 1u << code.length) {
      table.high[fill] = static_cast<std::uint8_t>(high);
      table.length[fill] = code.length;
    }
  }
  return table;
}

constexpr DistanceTable kDistanceTable = MakeDistanceTable();

constexpr bool CoversEveryPeek(const DistanceTable& table) {
  for (std::uint8_t length : table.length) {
    if (length == 0) return false;
  }
  return true;
}
static_assert(CoversEveryPeek(kDistanceTable),
              "the distance code must be complete");

}  // namespace

DecodeResult DecodeDistilled(std::span<const std::uint8_t> packed,
                             std::uint32_t original_size) {
  LsbBitReader bits(packed, kHeaderBytes);
  auto code = std::make_unique<MainCode>();
  if (!code->Read(packed, bits)) return DecodeFailure(Problem::kBadHuffmanTree);
  DecodeOutput output(original_size, packed.size());
  while (!output.full()) {
    unsigned symbol = code->Decode(bits);
    if (bits.overrun() || symbol == kEndSymbol) break;
    if (symbol < kEndSymbol) {
      output.Put(static_cast<std::uint8_t>(symbol));
      continue;
    }
    unsigned peek = bits.Peek(kLongestDistanceHighCode);
    bits.Skip(kDistanceTable.length[peek]);
    unsigned raw_bits = RawDistanceBits(output.size());
    std::uint64_t distance =
        (std::uint64_t{kDistanceTable.high[peek]} << raw_bits) +
        bits.Read(raw_bits) + 1;
    if (bits.overrun()) break;
    if (distance > output.size()) {
      return DecodeFailure(Problem::kMatchBeforeStart);
    }
    output.CopyMatch(distance, SymbolLength(symbol));
  }
  return FinishDecode(std::move(output));
}

}  // namespace kelvaro::pak
