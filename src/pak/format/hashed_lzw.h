// Methods 5, 6 and 7, the first crunching: LZW with 12-bit codes of fixed
// width whose values are slots of a 4096-entry hashed string table. Method 5
// has no run-length stage; 6 and 7 decode into one, and 7 places strings
// with a faster hash.
#ifndef KELVARO_PAK_FORMAT_HASHED_LZW_H_
#define KELVARO_PAK_FORMAT_HASHED_LZW_H_

#include <array>
#include <cstdint>
#include <span>

#include "pak/format/methods.h"

namespace kelvaro::pak {

// The string table that writer and reader build alike: a string is its
// predecessor's slot plus one byte, placed at a hash of the two.
class HashedStringTable {
 public:
  static constexpr unsigned kSize = 4096;
  static constexpr std::uint16_t kNoPredecessor = 0xFFFF;

  enum class Hash { kMidSquare, kMultiplicative };

  explicit HashedStringTable(Hash hash);

  bool full() const { return used_count_ >= kSize; }
  bool used(unsigned slot) const { return entries_[slot].used; }
  std::uint16_t predecessor(unsigned slot) const {
    return entries_[slot].predecessor;
  }
  std::uint8_t follower(unsigned slot) const { return entries_[slot].follower; }

  // Places the string and returns its slot; the table must not be full.
  unsigned Add(std::uint16_t predecessor, std::uint8_t follower);

  // The slot holding the string, if the table can find it.
  int Find(std::uint16_t predecessor, std::uint8_t follower) const;

 private:
  struct Entry {
    bool used = false;
    std::uint16_t next = 0;  // 0 ends a collision list
    std::uint16_t predecessor = 0;
    std::uint8_t follower = 0;
  };

  unsigned HomeSlot(std::uint16_t predecessor, std::uint8_t follower) const;
  unsigned FreeSlot(unsigned home);

  Hash hash_;
  unsigned used_count_ = 0;
  std::array<Entry, kSize> entries_{};
};

DecodeResult DecodeCrunchedOld(Method method,
                               std::span<const std::uint8_t> packed,
                               std::uint32_t original_size);

}  // namespace kelvaro::pak

#endif  // KELVARO_PAK_FORMAT_HASHED_LZW_H_
