/*
 * Finds the cheapest way to write one part as literals and matches. FindPartMatches leaves the
 * matches in one flat list with a count per position, which Parse can walk again under new costs.
 * Relax goes forward and records the cheapest token into each position; Trace follows those
 * records back from the end. Search and relaxation must skip the same stretches, since a single
 * pointer walks the list.
 */
#include "pak/optimal_parser.h"

#include <algorithm>
#include <limits>

namespace kelvaro::pak::distilled {
namespace {

// A match this long is taken without weighing the positions inside it:
// nothing longer exists, and runs of such matches would otherwise cost a
// search and a full relaxation per byte.
constexpr unsigned kTakeAtOnce = kMaxMatch;

// The largest value, so that the first token to reach a position wins the strict comparison.
constexpr std::uint32_t kUnreached = std::numeric_limits<std::uint32_t>::max();

}  // namespace

void FindPartMatches(MatchFinder& finder, std::size_t begin, std::size_t end,
                     PartMatches& part) {
  part.begin = begin;
  part.end = end;
  part.counts.assign(end - begin, 0);
  part.matches.clear();
  finder.Restart(begin);
  std::array<Match, MatchFinder::kMaxMatches> found;
  for (std::size_t at = begin; at < end; ++at) {
    const unsigned limit =
        static_cast<unsigned>(std::min<std::size_t>(kMaxMatch, end - at));
    const unsigned count = finder.Find(at, limit, found.data());
    part.counts[at - begin] = static_cast<std::uint8_t>(count);
    part.matches.insert(part.matches.end(), found.begin(),
                        found.begin() + count);
    if (count > 0 && found[count - 1].length >= kTakeAtOnce) {
      // The positions inside the match are not searched but still go into the finder. With at =
      // 100 and a length of 60, 101 to 159 are inserted and at stops at 160; the step back lets
      // the loop's own increment land on 160.
      const std::size_t next = at + found[count - 1].length;
      while (++at < next) finder.Insert(at);
      --at;
    }
  }
}

ParsedPart OptimalParser::Parse(const PartMatches& part,
                                const SymbolCosts& costs) {
  Relax(part, costs);
  return Trace(part);
}

void OptimalParser::Relax(const PartMatches& part, const SymbolCosts& costs) {
  const std::size_t size = part.end - part.begin;
  cost_.assign(size + 1, kUnreached);
  step_.resize(size + 1);
  // Plain pointers: the stores below cannot change them, which the
  // compiler cannot tell of the members.
  std::uint32_t* const cost = cost_.data();
  Token* const step = step_.data();
  const std::uint32_t* const bits = costs.bits.data();
  const std::uint8_t* const data = data_.data() + part.begin;
  const std::uint8_t* const counts = part.counts.data();
  cost[0] = 0;
  const Match* match = part.matches.data();
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint32_t here = cost[i];
    const std::uint8_t byte = data[i];
    const std::uint32_t literal = here + bits[byte];
    const bool literal_better = literal < cost[i + 1];
    cost[i + 1] = literal_better ? literal : cost[i + 1];
    step[i + 1] = literal_better ? Token{1, byte} : step[i + 1];
    // A match is priced only for lengths beyond the previous match's, which relies on ascending
    // lengths: with a minimum of 3 and matches of 4 and 7, the first covers 3 and 4, the second 5
    // to 7.
    unsigned shorter = kMinMatch - 1;
    for (const Match* last = match + counts[i]; match < last; ++match) {
      const std::uint32_t base =
          here + DistanceBits(match->distance, part.begin + i);
      const Token as_match{0, match->distance};
      // Whether a length improves on the cost so far is anybody's guess:
      // choosing without a branch beats mispredicting one.
      for (unsigned length = shorter + 1; length <= match->length; ++length) {
        const std::uint32_t total = base + bits[LengthSymbol(length)];
        const std::uint32_t old = cost[i + length];
        const bool better = total < old;
        cost[i + length] = better ? total : old;
        const Token candidate{static_cast<std::uint16_t>(length),
                              as_match.value};
        step[i + length] = better ? candidate : step[i + length];
      }
      shorter = match->length;
    }
    // The skipped positions have counts of 0, so `match` already stands at the next visited
    // position's matches, and the long match has given that position a cost.
    if (shorter >= kTakeAtOnce) i += shorter - 1;
  }
}

ParsedPart OptimalParser::Trace(const PartMatches& part) const {
  ParsedPart parsed;
  // Each entry on this path was set by the latest Relax; older ones that resize left in step_ are
  // not followed.
  for (std::size_t i = part.end - part.begin; i > 0; i -= step_[i].length) {
    parsed.tokens.push_back(step_[i]);
  }
  std::reverse(parsed.tokens.begin(), parsed.tokens.end());
  // Distance bits depend on the position in the whole data, hence a forward pass from part.begin.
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
