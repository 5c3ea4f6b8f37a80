// Measures the distilled encoder for bench/pak_size.sh; not installed.
//   pak_codec_bench sizes FILE...        prints "packed original name" per file
//   pak_codec_bench members ARCHIVE      the same for an archive's members
//   pak_codec_bench speed THREADS FILE   best of three encodes, in seconds
//   pak_codec_bench parses FILE...       "distilled greedy lazy original name"
//                                        per file: what the encoder writes,
//                                        and the size the same member would
//                                        have under a greedy or a lazy parse
//                                        of the same matches (each with its
//                                        own best code)
// Every encoding is decoded again and compared, so a figure never comes
// from a broken member.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pak/format/distilled_format.h"
#include "pak/format/distilled_tree.h"
#include "pak/format/huffman_lengths.h"
#include "pak/format/match_finder.h"
#include "pak/format/member_codec.h"
#include "pak/format/optimal_parser.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using kelvaro::pak::DecodeMember;
using kelvaro::pak::EncodeDistilled;

Bytes ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path);
    std::exit(1);
  }
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes EncodeChecked(const Bytes& data, unsigned threads) {
  Bytes packed = EncodeDistilled(data, {threads});
  kelvaro::pak::DecodeResult decoded =
      DecodeMember(11, packed, static_cast<std::uint32_t>(data.size()));
  if (!decoded.ok() || decoded.bytes != data) {
    std::fprintf(stderr, "the distilled member does not decode back\n");
    std::exit(1);
  }
  return packed;
}

int Sizes(int count, char** paths) {
  for (int i = 0; i < count; ++i) {
    const Bytes data = ReadFile(paths[i]);
    std::printf("%zu %zu %s\n", EncodeChecked(data, 1).size(), data.size(),
                paths[i]);
  }
  return 0;
}

int Members(const char* path) {
  const Bytes archive = ReadFile(path);
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(archive[at] | archive[at + 1] << 8 |
                                      archive[at + 2] << 16) |
           static_cast<std::uint32_t>(archive[at + 3]) << 24;
  };
  std::size_t at = 0;
  while (at + 29 <= archive.size() && archive[at] == 0x1A &&
         archive[at + 1] != 0) {
    const std::size_t header = archive[at + 1] == 1 ? 25 : 29;
    const std::uint32_t packed = u32(at + 15);
    const std::uint32_t original = header == 25 ? packed : u32(at + 25);
    std::printf("%u %u %s\n", packed, original,
                reinterpret_cast<const char*>(&archive[at + 2]));
    at += header + packed;
  }
  return 0;
}

int Speed(unsigned threads, const char* path) {
  const Bytes data = ReadFile(path);
  double best = 1e9;
  std::size_t size = 0;
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    size = EncodeDistilled(data, {threads}).size();
    const std::chrono::duration<double> took =
        std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  EncodeChecked(data, threads);
  std::printf("%.3f %zu\n", best, size);
  return 0;
}

namespace distilled = kelvaro::pak::distilled;

// The bytes a member of these statistics takes under its best code: the
// tree, every symbol, the distances, the end.
std::size_t CodedBytes(const distilled::ParsedPart& parse) {
  std::array<std::uint64_t, distilled::kSymbolCount> frequencies =
      parse.frequencies;
  frequencies[distilled::kEndSymbol] += 1;
  if (std::count(frequencies.begin(), frequencies.end(), 0u) ==
      distilled::kSymbolCount - 1) {
    frequencies[frequencies[0] == 0 ? 0 : 1] = 1;
  }
  const std::vector<std::uint8_t> lengths =
      kelvaro::pak::HuffmanCodeLengths(frequencies, 16);
  std::uint64_t bits = distilled::TreeBits(lengths) + parse.distance_bits;
  for (unsigned symbol = 0; symbol < distilled::kSymbolCount; ++symbol) {
    bits += frequencies[symbol] * lengths[symbol];
  }
  return static_cast<std::size_t>((bits + 7) / 8);
}

// A lazy parse, as an encoder without costs makes it: the longest match at
// each position, given up for a literal when the next position has a longer
// one.
distilled::ParsedPart LazyParse(const Bytes& data,
                                const distilled::PartMatches& part) {
  const std::size_t size = part.end - part.begin;
  std::vector<distilled::Match> longest(size + 1, distilled::Match{0, 0});
  std::size_t next = 0;
  for (std::size_t i = 0; i < size; ++i) {
    next += part.counts[i];
    if (part.counts[i] > 0) longest[i] = part.matches[next - 1];
  }
  distilled::ParsedPart parse;
  for (std::size_t i = 0; i < size;) {
    const distilled::Match here = longest[i];
    if (here.length == 0 || longest[i + 1].length > here.length) {
      ++parse.frequencies[data[part.begin + i]];
      ++i;
      continue;
    }
    ++parse.frequencies[distilled::LengthSymbol(here.length)];
    parse.distance_bits +=
        distilled::DistanceBits(here.distance, part.begin + i);
    i += here.length;
  }
  return parse;
}

int Parses(int count, char** paths) {
  for (int i = 0; i < count; ++i) {
    const Bytes data = ReadFile(paths[i]);
    distilled::MatchFinder finder(data, 32);
    distilled::PartMatches part;
    distilled::FindPartMatches(finder, 0, data.size(), distilled::kTakeLongest,
                               part);
    std::printf("%zu %zu %zu %zu %s\n", EncodeChecked(data, 1).size(),
                CodedBytes(distilled::GreedyParse(data, part, false)),
                CodedBytes(LazyParse(data, part)), data.size(), paths[i]);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "sizes") return Sizes(argc - 2, argv + 2);
  if (mode == "parses") return Parses(argc - 2, argv + 2);
  if (mode == "members" && argc == 3) return Members(argv[2]);
  if (mode == "speed" && argc == 4) {
    return Speed(static_cast<unsigned>(std::atoi(argv[2])), argv[3]);
  }
  std::fprintf(stderr,
               "usage: pak_codec_bench sizes FILE... | members ARCHIVE | "
               "speed THREADS FILE | parses FILE...\n");
  return 2;
}
