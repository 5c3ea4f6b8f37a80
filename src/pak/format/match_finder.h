// Finds, at each position of a member, the matches an optimal parse can
// choose from: for every length that some earlier string reaches, the
// nearest string reaching it.
#ifndef KELVARO_PAK_FORMAT_MATCH_FINDER_H_
#define KELVARO_PAK_FORMAT_MATCH_FINDER_H_

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "pak/format/distilled_format.h"

namespace kelvaro::pak::distilled {

struct Match {
  std::uint16_t length;
  std::uint16_t distance;
};

// Hash chains over 4-byte prefixes, and for matches of three bytes the
// nearest string with the same first three. Each position links to the
// previous one with the same hash; a search takes the 3-byte candidate,
// then walks the list from the nearest string outwards, keeping each match
// longer than all before it. The list it returns has lengths rising and,
// for each length, the smallest distance met: the nearest 3-byte string is
// nearer than any longer match.
class MatchFinder {
 public:
  static constexpr unsigned kMaxMatches = kMaxMatch;

  MatchFinder(std::span<const std::uint8_t> data, unsigned max_chain)
      : data_(data),
        max_chain_(max_chain),
        hash_bits_(HashBitsFor(data.size())),
        three_bits_(std::min(kThreeBits, hash_bits_)),
        head_(std::size_t{1} << hash_bits_, 0),
        nearest_three_(std::size_t{1} << three_bits_, 0),
        previous_(std::min<std::size_t>(kWindow, std::bit_ceil(data.size())),
                  0),
        previous_mask_(previous_.size() - 1) {}

  // Starts over at `begin`, knowing the window of bytes before it: a part
  // of a member parsed on its own still matches what precedes it.
  void Restart(std::size_t begin) {
    if (used_) {
      std::fill(head_.begin(), head_.end(), 0);
      std::fill(nearest_three_.begin(), nearest_three_.end(), 0);
    }
    used_ = true;
    std::size_t from = begin > kWindow ? begin - kWindow : 0;
    for (std::size_t at = from; at < begin; ++at) Insert(at);
  }

  // Fills `out` with the matches at `at` no longer than `limit` and returns
  // how many there are; then records `at` for later searches.
  unsigned Find(std::size_t at, unsigned limit, Match* out) {
    if (at + kMinMatch > data_.size()) return 0;
    unsigned count = 0;
    const bool has_four = at + 4 <= data_.size();
    const std::uint32_t three = HashThree(at);
    const std::uint32_t hash = has_four ? Hash(at) : 0;
    if (limit >= kMinMatch) {
      const std::uint8_t* here = data_.data() + at;
      const std::uint64_t reach = MaxDistance(at);
      unsigned best = kMinMatch - 1;
      // The nearest string with the same first three bytes, if its slot
      // was not taken by another: the cheapest match of length 3.
      if (std::uint32_t link3 = nearest_three_[three]; link3 != 0) {
        const std::size_t candidate = link3 - 1;
        const std::size_t distance = at - candidate;
        const std::uint8_t* there = data_.data() + candidate;
        if (distance <= reach && there[0] == here[0] && there[1] == here[1] &&
            there[2] == here[2]) {
          best = MatchLength(here, there, limit);
          out[count++] = {static_cast<std::uint16_t>(best),
                          static_cast<std::uint16_t>(distance)};
        }
      }
      std::uint32_t link = has_four && best < limit ? head_[hash] : 0;
      for (unsigned steps = max_chain_; link != 0 && steps > 0; --steps) {
        std::size_t candidate = link - 1;
        std::size_t distance = at - candidate;
        if (distance > reach) break;
        const std::uint8_t* there = data_.data() + candidate;
        if (there[best] == here[best]) {
          unsigned length = MatchLength(here, there, limit);
          if (length > best) {
            best = length;
            out[count++] = {static_cast<std::uint16_t>(length),
                            static_cast<std::uint16_t>(distance)};
            if (length >= limit) break;
          }
        }
        std::uint32_t older = previous_[candidate & previous_mask_];
        if (older >= link) break;  // a slot reused by a newer string
        link = older;
      }
    }
    nearest_three_[three] = static_cast<std::uint32_t>(at + 1);
    if (has_four) {
      previous_[at & previous_mask_] = head_[hash];
      head_[hash] = static_cast<std::uint32_t>(at + 1);
    }
    return count;
  }

  // Records `at` without searching, for positions inside a chosen match.
  void Insert(std::size_t at) {
    if (at + kMinMatch > data_.size()) return;
    nearest_three_[HashThree(at)] = static_cast<std::uint32_t>(at + 1);
    if (at + 4 > data_.size()) return;
    const std::uint32_t hash = Hash(at);
    previous_[at & previous_mask_] = head_[hash];
    head_[hash] = static_cast<std::uint32_t>(at + 1);
  }

 private:
  static constexpr unsigned kHashBits = 15;
  static constexpr unsigned kThreeBits = 12;

  // A small member gets a table about twice its size: clearing and
  // touching the whole table would cost more than the member's search.
  static unsigned HashBitsFor(std::size_t size) {
    const unsigned bits = static_cast<unsigned>(std::bit_width(size)) + 1;
    return std::clamp(bits, 8u, kHashBits);
  }

  std::uint32_t Hash(std::size_t at) const {
    const std::uint8_t* p = data_.data() + at;
    std::uint32_t key = p[0] | (p[1] << 8) | (p[2] << 16) |
                        static_cast<std::uint32_t>(p[3]) << 24;
    return (key * 2654435761u) >> (32 - hash_bits_);
  }

  std::uint32_t HashThree(std::size_t at) const {
    const std::uint8_t* p = data_.data() + at;
    std::uint32_t key = p[0] | (p[1] << 8) | (p[2] << 16);
    return (key * 2246822519u) >> (32 - three_bits_);
  }

  static unsigned MatchLength(const std::uint8_t* a, const std::uint8_t* b,
                              unsigned limit) {
    unsigned length = 0;
    // Eight bytes at a time: the first differing byte is the lowest set
    // byte of the difference on a little-endian machine.
    while (std::endian::native == std::endian::little && length + 8 <= limit) {
      std::uint64_t x;
      std::uint64_t y;
      std::memcpy(&x, a + length, 8);
      std::memcpy(&y, b + length, 8);
      if (x != y) {
        return length + static_cast<unsigned>(std::countr_zero(x ^ y)) / 8;
      }
      length += 8;
    }
    while (length < limit && a[length] == b[length]) ++length;
    return length;
  }

  std::span<const std::uint8_t> data_;
  unsigned max_chain_;
  unsigned hash_bits_;
  unsigned three_bits_;
  bool used_ = false;  // whether the tables hold anything yet
  // Positions plus one, so that 0 means none.
  std::vector<std::uint32_t> head_;
  std::vector<std::uint32_t> nearest_three_;
  // The last window's links, as many as the member has positions (a power
  // of two, so that a position's slot is a mask away).
  std::vector<std::uint32_t> previous_;
  std::size_t previous_mask_;
};

}  // namespace kelvaro::pak::distilled

#endif  // KELVARO_PAK_FORMAT_MATCH_FINDER_H_
