// The optimal parse of one part of a member: the cheapest sequence of
// literals and matches under given symbol costs, found as a shortest path
// over the positions. The matches of a part are found once and kept, so
// that each new set of costs only walks the positions again.
#ifndef KELVARO_PAK_FORMAT_OPTIMAL_PARSER_H_
#define KELVARO_PAK_FORMAT_OPTIMAL_PARSER_H_

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "pak/format/distilled_format.h"
#include "pak/format/match_finder.h"

namespace kelvaro::pak::distilled {

// A literal (length 1, value the byte) or a match (length 3..60, value the
// distance).
struct Token {
  std::uint16_t length;
  std::uint16_t value;
};

// What each symbol of the main code costs, in bits. Distances cost what
// their fixed code and raw bits take.
struct SymbolCosts {
  std::array<std::uint32_t, kSymbolCount> bits{};
};

// The bits a distance takes at a position.
inline unsigned DistanceBits(unsigned distance, std::uint64_t position) {
  unsigned raw = RawDistanceBits(position);
  return DistanceHighLength((distance - 1) >> raw) + raw;
}

// The matches at each position of data[begin, end). Matches may reach back
// before `begin` but end by `end`, so that parts parse independently. A
// long match (`take_at_once` bytes or more) is taken as it is: the
// positions inside it are not searched and have no matches.
struct PartMatches {
  std::size_t begin = 0;
  std::size_t end = 0;
  unsigned take_at_once = 0;
  std::vector<std::uint8_t> counts;  // matches at each position
  std::vector<Match> matches;        // all of them, position after position
};

// A match this long is taken without weighing the positions inside it,
// which are neither searched nor relaxed. Where long matches follow one
// another (repetitive text, tables) that halves the work; what the parse
// loses is a few hundredths of a percent on prose and a few tenths on
// binaries.
inline constexpr unsigned kTakeAtOnce = 32;
// Every match open to a shorter use but one of the longest length, which
// is taken whole. Such matches come in runs (rules of dashes, blank
// columns, repeated lines), where weighing each position inside them is
// most of the parse's work; cutting them short saves a small member 0.2 %.
inline constexpr unsigned kTakeLongest = kMaxMatch;

void FindPartMatches(MatchFinder& finder, std::size_t begin, std::size_t end,
                     unsigned take_at_once, PartMatches& part);

// A part's parse: its tokens, how often each symbol occurs, and the bits
// its distances take.
struct ParsedPart {
  std::vector<Token> tokens;
  std::array<std::uint64_t, kSymbolCount> frequencies{};
  std::uint64_t distance_bits = 0;
};

// A quick parse of a part: at each position the longest match, if any,
// else the literal. Its statistics make a first code better than a guess;
// its tokens are kept only when `keep_tokens` says so.
ParsedPart GreedyParse(std::span<const std::uint8_t> data,
                       const PartMatches& part, bool keep_tokens);

class OptimalParser {
 public:
  explicit OptimalParser(std::span<const std::uint8_t> data) : data_(data) {}

  ParsedPart Parse(const PartMatches& part, const SymbolCosts& costs);

 private:
  void Relax(const PartMatches& part, const SymbolCosts& costs);
  ParsedPart Trace(const PartMatches& part) const;

  std::span<const std::uint8_t> data_;
  // For each position, the cheapest bits to reach it and the token that
  // reaches it so cheaply.
  std::vector<std::uint64_t> way_;
};

}  // namespace kelvaro::pak::distilled

#endif  // KELVARO_PAK_FORMAT_OPTIMAL_PARSER_H_
