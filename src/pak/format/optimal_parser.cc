#include "pak/format/optimal_parser.h"

#include <algorithm>
#include <array>
#include <limits>

namespace kelvaro::pak::distilled {
namespace {

constexpr std::uint32_t kUnreached = std::numeric_limits<std::uint32_t>::max();

}  // namespace

void FindPartMatches(MatchFinder& finder, std::size_t begin, std::size_t end,
                     unsigned take_at_once, PartMatches& part) {
  part.begin = begin;
  part.end = end;
  part.take_at_once = take_at_once;
  part.counts.assign(end - begin, 0);
  finder.Restart(begin);
  // The finder writes straight into the list, which keeps room for the
  // most matches one position can have and is cut to size at the end.
  std::vector<Match>& matches = part.matches;
  std::size_t filled = 0;
  for (std::size_t at = begin; at < end; ++at) {
    if (matches.size() < filled + MatchFinder::kMaxMatches) {
      matches.resize(
          std::max(2 * matches.size(), filled + MatchFinder::kMaxMatches));
    }
    const unsigned limit =
        static_cast<unsigned>(std::min<std::size_t>(kMaxMatch, end - at));
    Match* const found = matches.data() + filled;
    const unsigned count = finder.Find(at, limit, found);
    part.counts[at - begin] = static_cast<std::uint8_t>(count);
    filled += count;
    if (count > 0 && found[count - 1].length >= take_at_once) {
      const std::size_t next = at + found[count - 1].length;
      while (++at < next) finder.Insert(at);
      --at;
    }
  }
  matches.resize(filled);
}

ParsedPart OptimalParser::Parse(const PartMatches& part,
                                const SymbolCosts& costs) {
  Relax(part, costs);
  return Trace(part);
}

namespace {

// A position's best way in: its cost in the high half, the token that gets
// there in the low half, so that keeping the cheaper of two is one
// comparison. On equal costs the longer token wins (fewer tokens leave the
// next code more to gain), then the nearer match.
constexpr std::uint32_t kLengthFlip = kMaxMatch + 1;

std::uint64_t Way(std::uint32_t cost, std::uint32_t length,
                  std::uint32_t value) {
  return std::uint64_t{cost} << 32 | (kLengthFlip - length) << 16 | value;
}
Token TokenOf(std::uint64_t way) {
  return {static_cast<std::uint16_t>(kLengthFlip - ((way >> 16) & 0xFFFF)),
          static_cast<std::uint16_t>(way)};
}
std::uint32_t CostOf(std::uint64_t way) {
  return static_cast<std::uint32_t>(way >> 32);
}

// Bits of each distance's high part, as a table: the code's lengths by
// branches would mispredict all the time.
constexpr std::array<std::uint8_t, kDistanceHighCount> MakeHighLengths() {
  std::array<std::uint8_t, kDistanceHighCount> lengths{};
  for (unsigned high = 0; high < kDistanceHighCount; ++high) {
    lengths[high] = static_cast<std::uint8_t>(DistanceHighLength(high));
  }
  return lengths;
}
constexpr std::array<std::uint8_t, kDistanceHighCount> kHighLengths =
    MakeHighLengths();

}  // namespace

void OptimalParser::Relax(const PartMatches& part, const SymbolCosts& costs) {
  const std::size_t size = part.end - part.begin;
  way_.assign(size + 1, Way(kUnreached, kLengthFlip, 0));
  // Plain pointers: the stores below cannot change them, which the
  // compiler cannot tell of the members.
  std::uint64_t* const way = way_.data();
  const std::uint32_t* const bits = costs.bits.data();
  const std::uint8_t* const data = data_.data() + part.begin;
  const std::uint8_t* const counts = part.counts.data();
  // Each length's way without its start cost and distance, so that a match
  // of each length costs one addition.
  std::array<std::uint64_t, kMaxMatch + 1> length_way{};
  for (unsigned length = kMinMatch; length <= kMaxMatch; ++length) {
    length_way[length] = Way(bits[LengthSymbol(length)], length, 0);
  }
  way[0] = Way(0, kLengthFlip, 0);
  const Match* match = part.matches.data();
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint32_t here = CostOf(way[i]);
    const std::uint8_t byte = data[i];
    way[i + 1] = std::min(way[i + 1], Way(here + bits[byte], 1, byte));
    const unsigned raw_bits = RawDistanceBits(part.begin + i);
    unsigned shorter = kMinMatch - 1;
    std::uint64_t* const from = way + i;
    for (const Match* last = match + counts[i]; match < last; ++match) {
      const unsigned distance = match->distance;
      const std::uint32_t cost =
          here + kHighLengths[(distance - 1) >> raw_bits] + raw_bits;
      const std::uint64_t base = std::uint64_t{cost} << 32 | distance;
      for (unsigned length = shorter + 1; length <= match->length; ++length) {
        from[length] = std::min(from[length], length_way[length] + base);
      }
      shorter = match->length;
    }
    if (shorter >= part.take_at_once) i += shorter - 1;
  }
}

ParsedPart GreedyParse(std::span<const std::uint8_t> data,
                       const PartMatches& part, bool keep_tokens) {
  ParsedPart parsed;
  const Match* match = part.matches.data();
  const std::size_t size = part.end - part.begin;
  for (std::size_t i = 0; i < size;) {
    const unsigned count = part.counts[i];
    const std::size_t at = part.begin + i;
    if (count == 0) {
      if (keep_tokens) parsed.tokens.push_back({1, data[at]});
      ++parsed.frequencies[data[at]];
      ++i;
      continue;
    }
    const Match longest = match[count - 1];
    if (keep_tokens)
      parsed.tokens.push_back({longest.length, longest.distance});
    ++parsed.frequencies[LengthSymbol(longest.length)];
    parsed.distance_bits += DistanceBits(longest.distance, at);
    // Past the matches of every position the match covers.
    for (std::size_t end = i + longest.length; i < end; ++i) {
      match += part.counts[i];
    }
  }
  return parsed;
}

ParsedPart OptimalParser::Trace(const PartMatches& part) const {
  ParsedPart parsed;
  for (std::size_t i = part.end - part.begin; i > 0;) {
    const Token token = TokenOf(way_[i]);
    parsed.tokens.push_back(token);
    i -= token.length;
  }
  std::reverse(parsed.tokens.begin(), parsed.tokens.end());
  std::size_t at = part.begin;
  for (const Token& token : parsed.tokens) {
    if (token.length == 1) {
      ++parsed.frequencies[token.value];
    } else {
      ++parsed.frequencies[LengthSymbol(token.length)];
      parsed.distance_bits += DistanceBits(token.value, at);
    }
    at += token.length;
  }
  return parsed;
}

}  // namespace kelvaro::pak::distilled
