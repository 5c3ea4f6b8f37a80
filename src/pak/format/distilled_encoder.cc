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

// The first parse is greedy; one optimal parse follows under the code the
// greedy one made. A second optimal parse, under the first one's code,
// gains 0.35 % on small text and 0.4 % on C headers for a quarter more
// processor time, which is more than it is worth.

constexpr unsigned kMaxChain = 32;

// Members up to this size weigh every position but those inside a match
// of the longest length: their code table is a large part of them, and a
// parse that can cut a long match short can leave out the longest lengths.
constexpr std::size_t kWeighAllUpTo = std::size_t{64} << 10;

// What a symbol absent from the last code is taken to cost: a new leaf
// (two tree entries) and a long code.
constexpr std::uint32_t kAbsentSymbolBits = 24;

// A cost no parse pays: a literal is always there instead.
constexpr std::uint32_t kBarred = std::uint32_t{1} << 24;

using Frequencies = std::array<std::uint64_t, kSymbolCount>;

struct Parse {
  std::vector<ParsedPart> parts;
  Frequencies frequencies{};          // of the symbols, END included
  std::vector<std::uint8_t> lengths;  // the code made for this parse
  std::uint64_t bits = 0;             // the member's size with that code
};

// The costs the code of `parse` sets. A length symbol also pays its share
// of the leaf it takes in the tree, so that a length used once or twice
// gives way where a shorter match and literals cost less with the leaf
// counted. Literals are left alone: every byte that occurs needs its leaf
// for its first occurrence anyway.
SymbolCosts CostsOf(const Parse& parse) {
  const std::vector<std::uint8_t>& lengths = parse.lengths;
  const unsigned leaf_bits = 2 * TreeWidth(lengths);
  SymbolCosts costs;
  for (unsigned symbol = 0; symbol < kSymbolCount; ++symbol) {
    if (lengths[symbol] == 0) {
      costs.bits[symbol] = kAbsentSymbolBits;
      continue;
    }
    std::uint64_t share = 0;
    if (symbol >= kFirstLengthSymbol) {
      const std::uint64_t uses = parse.frequencies[symbol];
      share = (leaf_bits + uses - 1) / uses;
    }
    costs.bits[symbol] = static_cast<std::uint32_t>(lengths[symbol] + share);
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
Frequencies FrequenciesOf(const std::vector<ParsedPart>& parts) {
  Frequencies frequencies{};
  for (const ParsedPart& part : parts) {
    for (unsigned symbol = 0; symbol < kSymbolCount; ++symbol) {
      frequencies[symbol] += part.frequencies[symbol];
    }
  }
  frequencies[kEndSymbol] += 1;
  return frequencies;
}

std::vector<std::uint8_t> CodeFor(Frequencies frequencies) {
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

// Parses a member again and again under new costs; finds the matches on
// the first parse and keeps them for the others.
class Parser {
 public:
  Parser(std::span<const std::uint8_t> data, unsigned threads)
      : data_(data),
        threads_(threads),
        take_at_once_(data.size() <= kWeighAllUpTo ? kTakeLongest
                                                   : kTakeAtOnce),
        matches_((data.size() + kPartSize - 1) / kPartSize) {}

  // The greedy parse when `costs` is null, with its tokens only if
  // `greedy_tokens` says so.
  Parse Run(const SymbolCosts* costs, bool greedy_tokens = false) {
    const std::size_t part_count = matches_.size();
    Parse parse;
    parse.parts.resize(part_count);
    ForEachPart(part_count, threads_, [&]() {
      return [&, parser = OptimalParser(data_)](std::size_t part) mutable {
        if (!found_) {
          const std::size_t begin = part * kPartSize;
          MatchFinder finder(data_, kMaxChain);
          FindPartMatches(finder, begin,
                          std::min(data_.size(), begin + kPartSize),
                          take_at_once_, matches_[part]);
        }
        parse.parts[part] =
            costs == nullptr ? GreedyParse(data_, matches_[part], greedy_tokens)
                             : parser.Parse(matches_[part], *costs);
      };
    });
    found_ = true;
    parse.frequencies = FrequenciesOf(parse.parts);
    parse.lengths = CodeFor(parse.frequencies);
    parse.bits = MemberBits(parse.parts, parse.lengths);
    return parse;
  }

 private:
  std::span<const std::uint8_t> data_;
  unsigned threads_;
  unsigned take_at_once_;
  std::vector<PartMatches> matches_;
  bool found_ = false;
};

// The costs with every length symbol barred that would keep the tree's
// entries wider than `width` - 1 bits, or none when no length would fit.
// The largest value of an entry is the entry count plus the largest
// symbol; the code keeps its literals and the end, and of its lengths those
// below the cap.
bool NarrowerCosts(const Parse& parse, unsigned width, SymbolCosts& costs) {
  const unsigned largest_value = (1u << (width - 1)) - 1;
  unsigned leaves = 0;
  for (unsigned symbol = 0; symbol < kFirstLengthSymbol; ++symbol) {
    leaves += parse.lengths[symbol] > 0;
  }
  unsigned cap = 0;
  for (unsigned symbol = kFirstLengthSymbol; symbol < kSymbolCount; ++symbol) {
    if (parse.lengths[symbol] == 0) continue;
    if (2 * leaves + symbol > largest_value) break;
    ++leaves;
    cap = symbol;
  }
  if (cap == 0) return false;
  for (unsigned symbol = kFirstLengthSymbol; symbol < kSymbolCount; ++symbol) {
    if (symbol > cap || parse.lengths[symbol] == 0)
      costs.bits[symbol] = kBarred;
  }
  return true;
}

Parse BestParse(std::span<const std::uint8_t> data, unsigned threads) {
  Parser parser(data, threads);
  // The greedy parse's tokens are seldom written: they are made again in
  // the rare case that it stays the smallest.
  Parse best = parser.Run(nullptr);
  SymbolCosts costs = CostsOf(best);
  if (Parse parse = parser.Run(&costs); parse.bits < best.bits) {
    costs = CostsOf(parse);
    best = std::move(parse);
  } else {
    best = parser.Run(nullptr, true);
  }
  // Past 511 every entry of the tree takes a tenth bit, which a small
  // member may save by leaving out its longest lengths. (A large member
  // takes its long matches whole, and the bit is nothing to it.)
  const unsigned width = TreeWidth(best.lengths);
  if (width > 9 && data.size() <= kWeighAllUpTo &&
      NarrowerCosts(best, width, costs)) {
    Parse parse = parser.Run(&costs);
    if (parse.bits < best.bits) best = std::move(parse);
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
