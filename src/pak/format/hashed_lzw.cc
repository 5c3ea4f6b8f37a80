#include "pak/format/hashed_lzw.h"

#include <vector>

#include "pak/format/decode_output.h"
#include "pak/format/rle90.h"

namespace kelvaro::pak {

HashedStringTable::HashedStringTable(Hash hash) : hash_(hash) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    Add(kNoPredecessor, static_cast<std::uint8_t>(byte));
  }
}

// Both hashes work in 16-bit arithmetic and keep 12 bits: the mid-square
// one the middle of the square of the sum with bit 11 set, the faster one
// the low bits of the sum times 15073.
unsigned HashedStringTable::HomeSlot(std::uint16_t predecessor,
                                     std::uint8_t follower) const {
  std::uint32_t sum = (predecessor + follower) & 0xFFFFu;
  if (hash_ == Hash::kMultiplicative) return (sum * 15073u) & 0x0FFFu;
  std::uint32_t widened = sum | 0x0800u;
  return ((widened * widened) >> 6) & 0x0FFFu;
}

// A taken home slot sends the string to the end of that slot's collision
// list, and from there 101 slots on to the first free one.
unsigned HashedStringTable::FreeSlot(unsigned home) {
  if (!entries_[home].used) return home;
  unsigned last = home;
  while (entries_[last].next != 0) last = entries_[last].next;
  unsigned slot = (last + 101) % kSize;
  while (entries_[slot].used) slot = (slot + 1) % kSize;
  // A list cannot link to slot 0, whose number ends lists; a string placed
  // there is simply never found again, on both sides alike.
  entries_[last].next = static_cast<std::uint16_t>(slot);
  return slot;
}

unsigned HashedStringTable::Add(std::uint16_t predecessor,
                                std::uint8_t follower) {
  unsigned slot = FreeSlot(HomeSlot(predecessor, follower));
  Entry& entry = entries_[slot];
  entry.used = true;
  entry.next = 0;
  entry.predecessor = predecessor;
  entry.follower = follower;
  ++used_count_;
  return slot;
}

int HashedStringTable::Find(std::uint16_t predecessor,
                            std::uint8_t follower) const {
  unsigned slot = HomeSlot(predecessor, follower);
  if (!entries_[slot].used) return -1;
  // A list only ever grows by a slot that was free, so it has no loop; the
  // bound is there all the same.
  for (unsigned steps = 0; steps < kSize; ++steps) {
    const Entry& entry = entries_[slot];
    if (entry.predecessor == predecessor && entry.follower == follower) {
      return static_cast<int>(slot);
    }
    if (entry.next == 0) return -1;
    slot = entry.next;
  }
  return -1;
}

namespace {

constexpr unsigned kCodeBits = 12;

// Codes are packed most significant bit first, two to three bytes.
class FixedCodeReader {
 public:
  explicit FixedCodeReader(std::span<const std::uint8_t> bytes)
      : bytes_(bytes) {}

  bool Next(unsigned& code) {
    std::size_t bit = next_bit_;
    if (bit + kCodeBits > 8 * bytes_.size()) return false;
    std::size_t at = bit / 8;
    unsigned pair = (bytes_[at] << 8) | bytes_[at + 1];
    code = (bit % 8 == 0) ? pair >> 4 : pair & 0x0FFFu;
    next_bit_ += kCodeBits;
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t next_bit_ = 0;
};

template <typename Sink>
bool DecodeCodes(std::span<const std::uint8_t> packed,
                 HashedStringTable::Hash hash, Sink& sink) {
  HashedStringTable table(hash);
  FixedCodeReader reader(packed);
  std::vector<std::uint8_t> stack;
  stack.reserve(HashedStringTable::kSize + 1);

  unsigned previous = 0;
  if (!reader.Next(previous)) return true;
  if (!table.used(previous)) return false;
  // Every string's chain of predecessors ends at a single byte: strings are
  // only ever added after their predecessor, never replaced.
  if (table.predecessor(previous) != HashedStringTable::kNoPredecessor) {
    return false;
  }
  std::uint8_t first_char = table.follower(previous);
  sink.Put(first_char);

  unsigned code = 0;
  while (!sink.full() && reader.Next(code)) {
    stack.clear();
    unsigned walk = code;
    bool defined = table.used(code);
    if (!defined) {  // the string this code is about to define
      stack.push_back(first_char);
      walk = previous;
    }
    while (table.predecessor(walk) != HashedStringTable::kNoPredecessor) {
      stack.push_back(table.follower(walk));
      walk = table.predecessor(walk);
    }
    first_char = table.follower(walk);
    stack.push_back(first_char);
    if (!table.full()) {
      unsigned slot =
          table.Add(static_cast<std::uint16_t>(previous), first_char);
      if (!defined && slot != code) return false;
    } else if (!defined) {
      return false;
    }
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) sink.Put(*it);
    previous = code;
  }
  return true;
}

}  // namespace

DecodeResult DecodeCrunchedOld(Method method,
                               std::span<const std::uint8_t> packed,
                               std::uint32_t original_size) {
  HashedStringTable::Hash hash = method == Method::kCrunchedFast
                                     ? HashedStringTable::Hash::kMultiplicative
                                     : HashedStringTable::Hash::kMidSquare;
  DecodeOutput output(original_size, packed.size());
  bool ok;
  if (method == Method::kCrunchedOld) {
    ok = DecodeCodes(packed, hash, output);
  } else {
    Rle90Expander expander(output);
    ok = DecodeCodes(packed, hash, expander);
  }
  if (!ok) return DecodeFailure(Problem::kBadLzwCode);
  return FinishDecode(std::move(output));
}

}  // namespace kelvaro::pak
