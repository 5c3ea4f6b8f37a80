// Times NameDirectory on generated directories of each size given, all in
// one run, so that the ratios compare figures measured side by side.
//
//   dos_names_driver KIND ROUNDS SIZE...
//
// KIND "collection": a directory of SIZE names of the kind old file
// collections are: long names sharing their first characters ("Collection
// of shareware 00001.arc"), one in eight a short name with several dots
// ("coll7.long.arc"), one in sixteen a lower-case 8.3 name. All of them
// start alike, so from some 40,000 names on the 46,656 aliases with a
// 4-character start run out and the names probe on to shorter starts.
// KIND "spread": the same mix with the long names spread over 676 starts
// ("Aa shareware 00001.arc", "Ab ..."), so that no start is crowded: the
// cost of the naming itself. In each of ROUNDS rounds every size is
// named (a small one as often as it fits into the largest one's count);
// the best time of each size counts. Prints one line per size: size, best
// seconds, microseconds per name, and the ratio to the size before it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dos/dos_name_scheme.h"

namespace {

std::vector<std::string> Directory(bool spread, std::size_t count) {
  std::vector<std::string> names;
  names.reserve(count);
  char name[64];
  for (std::size_t i = 0; i < count; ++i) {
    const char first = static_cast<char>('A' + i % 26);
    const char second = static_cast<char>('a' + i / 26 % 26);
    if (i % 8 == 7) {
      std::snprintf(name, sizeof name, "coll%zu.long.arc", i);
    } else if (i % 16 == 2) {
      std::snprintf(name, sizeof name, "f%07zu.arc", i);
    } else if (spread) {
      std::snprintf(name, sizeof name, "%c%c shareware %05zu.arc", first,
                    second, i);
    } else {
      std::snprintf(name, sizeof name, "Collection of shareware %05zu.arc", i);
    }
    names.emplace_back(name);
  }
  // Listed in the order a host directory might give: not sorted.
  std::reverse(names.begin(), names.end());
  return names;
}

double SecondsToName(const std::vector<std::string>& names) {
  std::vector<std::string> copy = names;
  const auto start = std::chrono::steady_clock::now();
  const kelvaro::platform::NamedDirectory named =
      kelvaro::platform::NameDirectory(std::move(copy));
  const auto end = std::chrono::steady_clock::now();
  if (named.entries().size() != names.size()) {
    std::fprintf(stderr, "named %zu of %zu entries\n", named.entries().size(),
                 names.size());
    std::exit(1);
  }
  return std::chrono::duration<double>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc > 1 ? argv[1] : "";
  if (argc < 4 || (kind != "collection" && kind != "spread")) {
    std::fprintf(stderr, "usage: %s collection|spread ROUNDS SIZE...\n",
                 argv[0]);
    return 2;
  }
  const int rounds = std::max(1, std::atoi(argv[2]));
  std::vector<std::vector<std::string>> directories;
  for (int i = 3; i < argc; ++i) {
    directories.push_back(
        Directory(kind == "spread", std::strtoul(argv[i], nullptr, 10)));
  }
  // Round by round over all sizes, so that a change in the machine's load
  // meets every size alike; a smaller directory is named more often per
  // round, as its time is shorter and noisier.
  const std::size_t largest = directories.back().size();
  std::vector<double> best(directories.size(), 0);
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t d = 0; d < directories.size(); ++d) {
      const std::size_t repeats =
          std::max<std::size_t>(1, largest / directories[d].size());
      for (std::size_t r = 0; r < repeats; ++r) {
        const double seconds = SecondsToName(directories[d]);
        if ((round == 0 && r == 0) || seconds < best[d]) best[d] = seconds;
      }
    }
  }
  for (std::size_t d = 0; d < directories.size(); ++d) {
    const double size = static_cast<double>(directories[d].size());
    std::printf("%zu %.6f %.3f %.2f\n", directories[d].size(), best[d],
                1e6 * best[d] / size, d == 0 ? 1.0 : best[d] / best[d - 1]);
  }
  return 0;
}
