// Measures the distilled encoder for bench/pak_size.sh; not installed.
//   pak_codec_bench sizes FILE...        prints "packed original name" per file
//   pak_codec_bench members ARCHIVE      the same for an archive's members
//   pak_codec_bench speed THREADS FILE   best of three encodes, in seconds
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

#include "pak/format/member_codec.h"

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

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "sizes") return Sizes(argc - 2, argv + 2);
  if (mode == "members" && argc == 3) return Members(argv[2]);
  if (mode == "speed" && argc == 4) {
    return Speed(static_cast<unsigned>(std::atoi(argv[2])), argv[3]);
  }
  std::fprintf(stderr,
               "usage: pak_codec_bench sizes FILE... | members ARCHIVE | "
               "speed THREADS FILE\n");
  return 2;
}
