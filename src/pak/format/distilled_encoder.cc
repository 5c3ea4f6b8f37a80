#include "pak/format/distilled_encoder.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <thread>

#include "pak/format/bit_writer.h"
#include "pak/format/distilled_format.h"
#include "pak/format/distilled_tree.h"
#include "pak/format/huffman_lengths.h"
#include "pak/format/optimal_parser.h"

namespace kelvaro::pak::distilled {
namespace {

// Readers cope with deeper codes, but 16 bits is what all of them take.
constexpr unsigned kMaxCodeLength = 16;

// A member is parsed in parts of this size, each on its own and, given
// threads, at the same time. The parts depend on the data alone, never on
// the number of threads, so the output does not either.
constexpr std::size_t kPartSize = std::size_t{1} << 18;

// Parses after the first use the code the one before made, as long as
// that gains at least a thousandth of the member's size.
constexpr unsigned kMaxParses = 4;
constexpr std::uint64_t kWorthwhileGain = 1000;

constexpr unsigned kMaxChain = 32;

// What a symbol absent from the last code is taken to cost: a new leaf
// (two tree entries) and a long code.
constexpr std::uint32_t kAbsentSymbolBits = 24;

using Frequencies = std::array<std::uint64_t, kSymbolCount>;

struct Parse {
  std::vector<ParsedPart> parts;
  std::vector<std::uint8_t> lengths;  // the code made for this parse
  std::uint64_t bits = 0;             // the member's size with that code
};

// The first parse's costs, before any code exists: literals priced by how
// common their byte is (about log2 of its inverse share, plus one), lengths
// by a guess falling with the square of the length. Integer arithmetic
// only, so that every machine makes the same first parse.
SymbolCosts FirstCosts(std::span<const std::uint8_t> data) {
  std::array<std::uint64_t, 256> counts{};
  for (std::uint8_t byte : data) ++counts[byte];
  SymbolCosts costs;
  const std::uint64_t total = std::max<std::uint64_t>(data.size(), 1);
  for (unsigned byte = 0; byte < 256; ++byte) {
    const std::uint64_t ratio =
        total / std::max<std::uint64_t>(counts[byte], 1);
    costs.bits[byte] = std::clamp<std::uint32_t>(
        static_cast<std::uint32_t>(std::bit_width(ratio)), 1, kMaxCodeLength);
  }
  costs.bits[kEndSymbol] = kMaxCodeLength;
  for (unsigned length = kMinMatch; length <= kMaxMatch; ++length) {
    costs.bits[LengthSymbol(length)] =
        static_cast<std::uint32_t>(std::bit_width(length * length));
  }
  return costs;
}

SymbolCosts CostsOf(const std::vector<std::uint8_t>& lengths) {
  SymbolCosts costs;
  for (unsigned symbol = 0; symbol < kSymbolCount; ++symbol) {
    costs.bits[symbol] =
        lengths[symbol] > 0 ? lengths[symbol] : kAbsentSymbolBits;
  }
  return costs;
}

// Runs `make_worker()`'s work on every part, on up to `threads` threads
// that take the parts in turn. Each thread makes its own worker, so that
// workers keep their buffers from one part to the next.
template <typename MakeWorker>
void ForEachPart(std::size_t part_count, unsigned threads,
                 const MakeWorker& make_worker) {
  std::atomic<std::size_t> next{0};
  auto run = [&]() {
    auto worker = make_worker();
    for (std::size_t part = next++; part < part_count; part = next++) {
      worker(part);
    }
  };
  const std::size_t helpers =
      part_count == 0
          ? 0
          : std::min<std::size_t>(std::max(threads, 1u), part_count) - 1;
  std::vector<std::jthread> pool;
  for (std::size_t i = 0; i < helpers; ++i) pool.emplace_back(run);
  run();
}

// The code of a parse: its symbols' frequencies plus the end symbol. A tree
// needs two leaves, so a member with a single symbol gets a second, unused
// one.
std::vector<std::uint8_t> CodeFor(const std::vector<ParsedPart>& parts) {
  Frequencies frequencies{};
  for (const ParsedPart& part : parts) {
    for (unsigned symbol = 0; symbol < kSymbolCount; ++symbol) {
      frequencies[symbol] += part.frequencies[symbol];
    }
  }
  frequencies[kEndSymbol] += 1;
  if (std::count(frequencies.begin(), frequencies.end(), 0u) ==
      kSymbolCount - 1) {
    frequencies[frequencies[0] == 0 ? 0 : 1] = 1;
  }
  return HuffmanCodeLengths(frequencies, kMaxCodeLength);
}

std::uint64_t MemberBits(const std::vector<ParsedPart>& parts,
                         const std::vector<std::uint8_t>& lengths) {
  std::uint64_t bits = TreeBits(lengths) + lengths[kEndSymbol];
  for (const ParsedPart& part : parts) {
    bits += part.distance_bits;
    for (unsigned symbol = 0; symbol < kSymbolCount; ++symbol) {
      bits += part.frequencies[symbol] * lengths[symbol];
    }
  }
  return bits;
}

Parse BestParse(std::span<const std::uint8_t> data, unsigned threads) {
  const std::size_t part_count = (data.size() + kPartSize - 1) / kPartSize;
  std::vector<PartMatches> matches(part_count);
  Parse best;
  SymbolCosts costs = FirstCosts(data);
  for (unsigned round = 0; round < kMaxParses; ++round) {
    Parse parse;
    parse.parts.resize(part_count);
    ForEachPart(part_count, threads, [&]() {
      return [&, parser = OptimalParser(data)](std::size_t part) mutable {
        if (round == 0) {
          const std::size_t begin = part * kPartSize;
          MatchFinder finder(data, kMaxChain);
          FindPartMatches(finder, begin,
                          std::min(data.size(), begin + kPartSize),
                          matches[part]);
        }
        parse.parts[part] = parser.Parse(matches[part], costs);
      };
    });
    parse.lengths = CodeFor(parse.parts);
    parse.bits = MemberBits(parse.parts, parse.lengths);
    if (round > 0 && parse.bits >= best.bits) break;
    const bool worth_another =
        round == 0 || best.bits - parse.bits >= best.bits / kWorthwhileGain;
    costs = CostsOf(parse.lengths);
    best = std::move(parse);
    if (!worth_another) break;
  }
  return best;
}

// Writes the member. A reader that looks ahead by the longest code it
// tables (10 bits for a symbol, 8 for a distance's high part) and fails
// when that look-ahead finds no byte left gets one zero byte more whenever
// a token's look-ahead would pass the end.
class MemberWriter {
 public:
  MemberWriter(const std::vector<std::uint8_t>& lengths,
               std::vector<std::uint8_t>& out)
      : lengths_(lengths),
        codes_(CanonicalCodes(lengths)),
        out_(out),
        bits_(out) {}

  void WriteTree() {
    TreeEntries tree = MakeTreeEntries(lengths_, codes_);
    const std::size_t count = tree.entries.size();
    out_.push_back(static_cast<std::uint8_t>(count));
    out_.push_back(static_cast<std::uint8_t>(count >> 8));
    out_.push_back(static_cast<std::uint8_t>(tree.width));
    for (std::uint16_t entry : tree.entries) bits_.Write(entry, tree.width);
  }

  void WriteTokens(const std::vector<Token>& tokens, std::uint64_t& position) {
    for (const Token& token : tokens) {
      if (token.length == 1) {
        WriteSymbol(token.value);
      } else {
        WriteSymbol(LengthSymbol(token.length));
        WriteDistance(token.value, position);
      }
      position += token.length;
    }
  }

  void Finish() {
    bits_.Write(codes_[kEndSymbol], lengths_[kEndSymbol]);
    bits_.Flush();
    if (furthest_look_ > 8 * out_.size()) out_.push_back(0);
  }

 private:
  static constexpr unsigned kSymbolLook = 10;
  static constexpr unsigned kDistanceLook = 8;

  void WriteSymbol(unsigned symbol) {
    Look(kSymbolLook);
    bits_.Write(codes_[symbol], lengths_[symbol]);
  }

  void WriteDistance(unsigned distance, std::uint64_t position) {
    const unsigned raw = RawDistanceBits(position);
    const unsigned high = (distance - 1) >> raw;
    Look(kDistanceLook);
    PrefixCode code = DistanceHighCode(high);
    bits_.Write(code.bits, code.length);
    bits_.Write((distance - 1) & ((1u << raw) - 1), raw);
  }

  void Look(unsigned bits) {
    furthest_look_ = std::max(furthest_look_, bits_.bit_count() + bits);
  }

  const std::vector<std::uint8_t>& lengths_;
  std::vector<std::uint32_t> codes_;
  std::vector<std::uint8_t>& out_;
  LsbBitWriter bits_;
  std::uint64_t furthest_look_ = 0;
};

}  // namespace

std::vector<std::uint8_t> Encode(std::span<const std::uint8_t> data,
                                 const DistillOptions& options) {
  Parse parse = BestParse(data, options.threads);
  std::vector<std::uint8_t> out;
  out.reserve(parse.bits / 8 + 16);
  MemberWriter writer(parse.lengths, out);
  writer.WriteTree();
  std::uint64_t position = 0;
  for (const ParsedPart& part : parse.parts) {
    writer.WriteTokens(part.tokens, position);
  }
  writer.Finish();
  return out;
}

}  // namespace kelvaro::pak::distilled
