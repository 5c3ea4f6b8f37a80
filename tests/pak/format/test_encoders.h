// Writers for the methods that no tool at hand produces (crunched 5 to 7
// and crushed), made for the tests alone: they run the same string tables
// as the decoders, so an outside reader decoding their output checks both.
#ifndef KELVARO_TESTS_PAK_TEST_ENCODERS_H_
#define KELVARO_TESTS_PAK_TEST_ENCODERS_H_

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "pak/format/crushed.h"
#include "pak/format/hashed_lzw.h"

namespace kelvaro::pak::testing {

using Bytes = std::vector<std::uint8_t>;

// Runs of three or more become byte, 0x90, count; 0x90 itself is always
// sent as 0x90 0x00, never repeated, so no reader can disagree on which
// byte a repeat after it copies.
inline Bytes Rle90Encode(std::span<const std::uint8_t> data) {
  Bytes out;
  for (std::size_t at = 0; at < data.size();) {
    const std::uint8_t byte = data[at];
    if (byte == 0x90) {
      out.insert(out.end(), {0x90, 0x00});
      ++at;
      continue;
    }
    std::size_t run = 1;
    while (run < 255 && at + run < data.size() && data[at + run] == byte) {
      ++run;
    }
    out.push_back(byte);
    if (run >= 3) {
      out.insert(out.end(), {0x90, static_cast<std::uint8_t>(run)});
    } else {
      run = 1;
    }
    at += run;
  }
  return out;
}

// Methods 5 (no run-length stage), 6 and 7.
inline Bytes EncodeCrunchedOld(std::uint8_t method,
                               std::span<const std::uint8_t> data) {
  const Bytes staged =
      method == 5 ? Bytes(data.begin(), data.end()) : Rle90Encode(data);
  HashedStringTable table(method == 7 ? HashedStringTable::Hash::kMultiplicative
                                      : HashedStringTable::Hash::kMidSquare);
  // A byte's slot: looked up once, since a single byte probed into slot 0
  // cannot be found through the lists.
  std::array<unsigned, 256> literal_slot{};
  for (unsigned slot = 0; slot < HashedStringTable::kSize; ++slot) {
    if (table.used(slot) &&
        table.predecessor(slot) == HashedStringTable::kNoPredecessor) {
      literal_slot[table.follower(slot)] = slot;
    }
  }
  std::vector<unsigned> codes;
  if (!staged.empty()) {
    unsigned string = literal_slot[staged[0]];
    for (std::size_t at = 1; at < staged.size(); ++at) {
      int longer = table.Find(static_cast<std::uint16_t>(string), staged[at]);
      if (longer >= 0) {
        string = static_cast<unsigned>(longer);
        continue;
      }
      codes.push_back(string);
      if (!table.full())
        table.Add(static_cast<std::uint16_t>(string), staged[at]);
      string = literal_slot[staged[at]];
    }
    codes.push_back(string);
  }
  Bytes out;
  for (std::size_t i = 0; i < codes.size(); i += 2) {
    const unsigned first = codes[i];
    const unsigned second = i + 1 < codes.size() ? codes[i + 1] : 0;
    out.push_back(static_cast<std::uint8_t>(first >> 4));
    out.push_back(
        static_cast<std::uint8_t>(((first & 0x0F) << 4) | (second >> 8)));
    if (i + 1 < codes.size()) out.push_back(static_cast<std::uint8_t>(second));
  }
  return out;
}

class LsbWriter {
 public:
  void Write(unsigned value, unsigned count) {
    for (unsigned bit = 0; bit < count; ++bit) {
      if (filled_ == 0) out_.push_back(0);
      out_.back() |=
          static_cast<std::uint8_t>(((value >> bit) & 1u) << filled_);
      filled_ = (filled_ + 1) % 8;
    }
  }
  Bytes Take() { return std::move(out_); }

 private:
  Bytes out_;
  unsigned filled_ = 0;
};

// Method 10. Greedy: the longest string the dictionary holds, except one
// whose own prefixes the coming recycling would overwrite.
inline Bytes EncodeCrushed(std::span<const std::uint8_t> data) {
  const Bytes staged = Rle90Encode(data);
  auto dictionary = std::make_unique<CrushedDictionary>();
  std::unordered_map<std::uint32_t, unsigned> child;  // parent << 8 | byte
  auto key = [](unsigned parent, unsigned byte) {
    return static_cast<std::uint32_t>(parent << 8 | byte);
  };
  LsbWriter bits;
  auto send = [&](unsigned code) {
    const unsigned width = dictionary->width();
    if (dictionary->flagged()) {
      if (code < CrushedDictionary::kEndCode) {
        bits.Write(0, 1);
        bits.Write(code, 8);
      } else {
        bits.Write(1, 1);
        bits.Write(code - CrushedDictionary::kEndCode, width);
      }
    } else {
      bits.Write(code < CrushedDictionary::kEndCode ? code ^ 0xFFu : code,
                 width);
    }
  };
  int previous = CrushedDictionary::kNone;
  for (std::size_t at = 0; at < staged.size();) {
    std::vector<unsigned> chain{staged[at]};
    for (std::size_t next = at + 1; next < staged.size(); ++next) {
      auto found = child.find(key(chain.back(), staged[next]));
      if (found == child.end()) break;
      chain.push_back(found->second);
    }
    int victim = CrushedDictionary::kNone;
    while (true) {
      victim = dictionary->NextVictim(chain.back());
      if (victim == CrushedDictionary::kNone || chain.size() == 1 ||
          !dictionary->OnChain(chain.back(), static_cast<unsigned>(victim))) {
        break;
      }
      chain.pop_back();
    }
    const unsigned code = chain.back();
    if (victim != CrushedDictionary::kNone &&
        (dictionary->OnChain(code, static_cast<unsigned>(victim)) ||
         dictionary->OnChain(static_cast<unsigned>(previous),
                             static_cast<unsigned>(victim)))) {
      throw std::logic_error("crushed writer: recycling would form a loop");
    }
    const bool adds = previous != CrushedDictionary::kNone;
    const unsigned entry = victim != CrushedDictionary::kNone
                               ? static_cast<unsigned>(victim)
                               : dictionary->next_free();
    if (adds && victim != CrushedDictionary::kNone) {
      auto old = child.find(
          key(dictionary->parent(entry), dictionary->last_char(entry)));
      if (old != child.end() && old->second == entry) child.erase(old);
    }
    send(code);
    dictionary->Accept(code);
    if (adds) {
      child[key(dictionary->parent(entry), dictionary->last_char(entry))] =
          entry;
    }
    previous = static_cast<int>(code);
    at += chain.size();
  }
  send(CrushedDictionary::kEndCode);
  return bits.Take();
}

}  // namespace kelvaro::pak::testing

#endif  // KELVARO_TESTS_PAK_TEST_ENCODERS_H_
