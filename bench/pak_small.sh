#!/usr/bin/env bash
# Sizes of many small members, measured side by side in one run.
#   bench/pak_small.sh [BUILD_DIR] [COUNT]
# A corpus made on the fly (bench/make_small_corpus.py): COUNT (default
# 2000) text files of 200 B to 8 KB from /usr/share/doc and the man pages,
# one member each. The distilled members' total against `gzip -9 -n` of
# each file less gzip's 18 bytes of header and trailer (raw deflate, per
# file: the packed bytes against the packed bytes), against the whole
# `gzip -9 -n` files, and against the members Debian's `arc a` makes; then
# the same by size band, which shows what the code table costs a small
# member.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$source_dir/build}
count=${2:-2000}
cmake --build "$build" --target kelvaro_pak_format >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O2 -I"$source_dir/src" "$source_dir/bench/pak_codec_bench.cc" \
  "$build/src/pak/format/libkelvaro_pak_format.a" -pthread -o "$work/bench"
python3 "$source_dir/bench/make_small_corpus.py" "$work/files" "$count"
cd "$work/files"

"$work/bench" sizes S*.TXT >"$work/distilled.txt"
arc a "$work/SMALL.ARC" S*.TXT >/dev/null
"$work/bench" members "$work/SMALL.ARC" >"$work/arc.txt"
for f in S*.TXT; do
  echo "$(($(gzip -9 -n -c "$f" | wc -c) - 18)) $f"
done >"$work/gzip.txt"

join -1 3 -2 2 <(sort -k3 "$work/distilled.txt") <(sort -k2 "$work/gzip.txt") |
  join -1 1 -2 3 - <(sort -k3 "$work/arc.txt") |
  awk '
    function band(size) {
      if (size < 1024) return "200 B-1 KB"
      if (size < 2048) return "1-2 KB"
      if (size < 4096) return "2-4 KB"
      return "4-8 KB"
    }
    { b = band($3); n[b]++; o[b] += $3; d[b] += $2; g[b] += $4; a[b] += $5
      N++; O += $3; D += $2; G += $4; A += $5 }
    END {
      printf "%-12s %7s %10s %10s %10s %10s %8s %8s\n", "members", "count",
             "original", "distilled", "deflate", "arc", "/deflate", "/arc"
      split("200 B-1 KB,1-2 KB,2-4 KB,4-8 KB", order, ",")
      for (i = 1; i <= 4; i++) {
        b = order[i]
        if (n[b] == 0) continue
        printf "%-12s %7d %10d %10d %10d %10d %8.3f %8.3f\n", b, n[b], o[b],
               d[b], g[b], a[b], d[b] / g[b], d[b] / a[b]
      }
      printf "%-12s %7d %10d %10d %10d %10d %8.3f %8.3f\n", "all", N, O, D, G,
             A, D / G, D / A
      printf "distilled / raw deflate (gzip -9 less 18 bytes)  %.3f (aim <= 1.10)\n", D / G
      printf "distilled / gzip -9 -n files (18 bytes each)     %.3f\n", D / (G + 18 * N)
      printf "distilled / arc                                  %.3f\n", D / A
    }'
