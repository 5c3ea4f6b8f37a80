// Method 10: the run-length stage under an adaptive LZW whose codes switch
// between a flagged form (one bit telling a literal from a string) and a
// flat form, whose width grows with the dictionary, and whose full
// dictionary recycles its least used strings.
#ifndef KELVARO_PAK_FORMAT_CRUSHED_H_
#define KELVARO_PAK_FORMAT_CRUSHED_H_

#include <array>
#include <cstdint>
#include <span>

#include "pak/format/methods.h"

namespace kelvaro::pak {

// The state that writer and reader run alike, one code at a time.
class CrushedDictionary {
 public:
  static constexpr unsigned kSize = 8192;
  static constexpr unsigned kEndCode = 256;
  static constexpr unsigned kFirstString = 257;
  static constexpr int kNone = -1;

  CrushedDictionary();

  // Whether `code` may be read now: a literal, or a string defined so far.
  bool Defined(unsigned code) const;

  // The code's width and form for the next read.
  unsigned width() const { return width_; }
  bool flagged() const { return flagged_; }
  bool full() const { return next_free_ >= kSize; }
  unsigned next_free() const { return next_free_; }

  // Takes the next defined code, other than the end code, and updates the
  // whole state. False when the code makes the dictionary inconsistent (a
  // string that would contain itself), which only damaged data does.
  bool Accept(unsigned code);

  // The bytes of a defined code, most recent state; false on a loop.
  bool Spell(unsigned code, std::array<std::uint8_t, kSize>& buffer,
             unsigned& length) const;

  // The string the next Accept would overwrite with this code's, given
  // that it marks the code's own strings as just used. For a writer, which
  // must never send a code whose spelling the overwrite would change.
  int NextVictim(unsigned code) const;

  // Whether `entry` lies on the chain of prefixes of `code`.
  bool OnChain(unsigned code, unsigned entry) const;

  std::uint16_t parent(unsigned code) const { return parent_[code]; }
  std::uint8_t last_char(unsigned code) const { return char_[code]; }

 private:
  static constexpr unsigned kHistory = 500;
  static constexpr unsigned kFlatThreshold = 375;
  static constexpr std::uint8_t kUsedNow = 4;
  static constexpr std::uint8_t kUsedNew = 2;

  struct SweepEnd {
    unsigned victim;
    unsigned last;    // the last string passed
    unsigned passed;  // how many it passed
  };

  bool FirstChar(unsigned code, std::uint8_t& first) const;
  template <typename UsageAt>
  SweepEnd Walk(UsageAt usage_at) const;
  void MarkUsed(unsigned code);
  void RecordHistory(unsigned code);
  unsigned Sweep();
  unsigned Bump() const;

  std::array<std::uint16_t, kSize> parent_{};
  std::array<std::uint8_t, kSize> char_{};
  std::array<std::uint8_t, kSize> usage_{};
  std::array<bool, kHistory> was_string_{};
  unsigned history_at_ = 0;
  unsigned strings_in_history_ = 0;
  unsigned next_free_ = kFirstString;
  unsigned sweep_at_ = kFirstString;
  int previous_ = kNone;
  unsigned width_ = 1;
  unsigned bump_ = 2;
  bool flagged_ = true;
};

DecodeResult DecodeCrushed(std::span<const std::uint8_t> packed,
                           std::uint32_t original_size);

}  // namespace kelvaro::pak

#endif  // KELVARO_PAK_FORMAT_CRUSHED_H_
