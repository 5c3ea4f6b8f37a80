#include "pak/format/crushed.h"

#include <bitset>
#include <limits>
#include <memory>

#include "pak/format/bit_reader.h"
#include "pak/format/decode_output.h"
#include "pak/format/rle90.h"

namespace kelvaro::pak {

CrushedDictionary::CrushedDictionary() {
  for (unsigned byte = 0; byte < 256; ++byte) {
    char_[byte] = static_cast<std::uint8_t>(byte);
  }
}

bool CrushedDictionary::Defined(unsigned code) const {
  if (code < kEndCode) return true;
  return code >= kFirstString && code < next_free_;
}

bool CrushedDictionary::OnChain(unsigned code, unsigned entry) const {
  for (unsigned steps = 0; steps <= kSize; ++steps) {
    if (code == entry) return true;
    if (code < kEndCode) return false;
    code = parent_[code];
  }
  return false;
}

bool CrushedDictionary::FirstChar(unsigned code, std::uint8_t& first) const {
  // A chain longer than the dictionary has a loop in it.
  for (unsigned steps = 0; steps <= kSize; ++steps) {
    if (code < kEndCode) {
      first = static_cast<std::uint8_t>(code);
      return true;
    }
    code = parent_[code];
  }
  return false;
}

bool CrushedDictionary::Spell(unsigned code,
                              std::array<std::uint8_t, kSize>& buffer,
                              unsigned& length) const {
  unsigned end = kSize;
  while (code >= kEndCode) {
    if (end == 1) return false;
    buffer[--end] = char_[code];
    code = parent_[code];
  }
  buffer[--end] = static_cast<std::uint8_t>(code);
  // Moves the spelling to the front of the buffer.
  length = kSize - end;
  for (unsigned i = 0; i < length; ++i) buffer[i] = buffer[end + i];
  return true;
}

void CrushedDictionary::MarkUsed(unsigned code) {
  for (unsigned steps = 0; steps <= kSize; ++steps) {
    usage_[code] = kUsedNow;
    if (code < kEndCode) return;
    code = parent_[code];
  }
}

// The form of the codes follows how many of the last 500 were strings:
// with few strings a flag bit per code pays, with many it does not.
void CrushedDictionary::RecordHistory(unsigned code) {
  bool is_string = code >= kFirstString;
  strings_in_history_ -= was_string_[history_at_];
  was_string_[history_at_] = is_string;
  strings_in_history_ += is_string;
  history_at_ = (history_at_ + 1) % kHistory;
  bool flagged = strings_in_history_ < kFlatThreshold;
  if (flagged != flagged_) {
    flagged_ = flagged;
    bump_ = Bump();
  }
}

// The number of strings at which the width must grow: the flat form spends
// the first 256 values of its width on the literals.
unsigned CrushedDictionary::Bump() const {
  unsigned values = 1u << width_;
  return flagged_ ? values : (values > 256 ? values - 256 : 0);
}

namespace {

constexpr unsigned NextString(unsigned at) {
  return at + 1 == CrushedDictionary::kSize ? CrushedDictionary::kFirstString
                                            : at + 1;
}

}  // namespace

// Walks on from where the last sweep stopped up to the first string that
// ageing would wear out (usage 1 or less) or once round the whole
// dictionary, as `usage_at` tells the usages; the victim is the first of
// the least used seen.
template <typename UsageAt>
CrushedDictionary::SweepEnd CrushedDictionary::Walk(UsageAt usage_at) const {
  constexpr unsigned kStrings = kSize - kFirstString;
  SweepEnd end{kFirstString, sweep_at_, 0};
  unsigned least = std::numeric_limits<unsigned>::max();
  while (end.passed < kStrings) {
    end.last = NextString(end.last);
    ++end.passed;
    const unsigned usage = usage_at(end.last);
    if (usage < least) {
      least = usage;
      end.victim = end.last;
    }
    if (usage <= 1) break;
  }
  return end;
}

// The sweep ages every string it passed, and the next one starts after the
// last of them.
unsigned CrushedDictionary::Sweep() {
  const SweepEnd end = Walk([this](unsigned at) { return usage_[at]; });
  for (unsigned at = sweep_at_, step = 0; step < end.passed; ++step) {
    at = NextString(at);
    if (usage_[at] > 0) --usage_[at];
  }
  sweep_at_ = end.last;
  return end.victim;
}

int CrushedDictionary::NextVictim(unsigned code) const {
  if (!full() || previous_ == kNone) return kNone;
  std::bitset<kSize> on_chain;
  for (unsigned walk = code, steps = 0; steps <= kSize; ++steps) {
    on_chain.set(walk);
    if (walk < kEndCode) break;
    walk = parent_[walk];
  }
  const SweepEnd end = Walk([&](unsigned at) {
    return on_chain.test(at) ? unsigned{kUsedNow} : usage_[at];
  });
  return static_cast<int>(end.victim);
}

bool CrushedDictionary::Accept(unsigned code) {
  bool defined = Defined(code);
  if (defined) MarkUsed(code);
  RecordHistory(code);
  if (previous_ != kNone) {
    unsigned entry = full() ? Sweep() : next_free_;
    // The new string is the previous one plus the first byte of this
    // code's, spelt after the parent is set: when the code is the entry
    // being made, its first byte is the previous string's.
    parent_[entry] = static_cast<std::uint16_t>(previous_);
    std::uint8_t first = 0;
    if (!FirstChar(code, first)) return false;
    char_[entry] = first;
    usage_[entry] = kUsedNew;
    if (!full()) ++next_free_;
  }
  previous_ = static_cast<int>(code);
  if (next_free_ - kFirstString >= bump_) {
    ++width_;
    bump_ = Bump();
  }
  return true;
}

namespace {

bool ReadCode(LsbBitReader& bits, const CrushedDictionary& dictionary,
              unsigned& code) {
  if (dictionary.flagged()) {
    if (bits.Read(1) == 0) {
      code = bits.Read(8);
    } else {
      code = bits.Read(dictionary.width()) + CrushedDictionary::kEndCode;
    }
  } else {
    code = bits.Read(dictionary.width());
    if (code < CrushedDictionary::kEndCode) code ^= 0xFFu;
  }
  return !bits.overrun();
}

}  // namespace

DecodeResult DecodeCrushed(std::span<const std::uint8_t> packed,
                           std::uint32_t original_size) {
  DecodeOutput output(original_size, packed.size());
  Rle90Expander expander(output);
  LsbBitReader bits(packed);
  // Large, and only one per decode: on the heap.
  auto dictionary = std::make_unique<CrushedDictionary>();
  auto spelling =
      std::make_unique<std::array<std::uint8_t, CrushedDictionary::kSize>>();
  bool first = true;
  while (!expander.full()) {
    unsigned code = 0;
    if (!ReadCode(bits, *dictionary, code)) break;
    if (code == CrushedDictionary::kEndCode) break;
    // Only the string that this very code is about to define may be read
    // before it exists, and never as the first code.
    bool defined = dictionary->Defined(code);
    bool being_made =
        !dictionary->full() && code == dictionary->next_free() && !first;
    if (!defined && !being_made) return DecodeFailure(Problem::kBadLzwCode);
    if (!dictionary->Accept(code)) return DecodeFailure(Problem::kBadLzwCode);
    unsigned length = 0;
    if (!dictionary->Spell(code, *spelling, length)) {
      return DecodeFailure(Problem::kBadLzwCode);
    }
    expander.Append(std::span<const std::uint8_t>(spelling->data(), length));
    first = false;
  }
  return FinishDecode(std::move(output));
}

}  // namespace kelvaro::pak
