#!/usr/bin/env bash
# Sizes and speed of the distilled encoder, measured side by side in one run.
#   bench/pak_size.sh [BUILD_DIR]
# Size: each licence text of /usr/share/common-licenses (regular files, not
# the links between them) and the first 60 KB of /bin/ls, one member each:
# the distilled members' total against the members Debian's `arc a` makes of
# the same files, and against `gzip -9 -n` of each file less gzip's 18 bytes
# of header and trailer (so: raw deflate, per file).
# Speed: one 16 MB member of text (the /usr/share texts, concatenated)
# encoded on one thread and on every core, against `gzip -9` of the same
# bytes; best of three runs each.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$source_dir/build}
cmake --build "$build" --target kelvaro_pak_format >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O2 -I"$source_dir/src" "$source_dir/bench/pak_codec_bench.cc" \
  "$build/src/pak/format/libkelvaro_pak_format.a" -pthread -o "$work/bench"

mkdir "$work/files"
find /usr/share/common-licenses -maxdepth 1 -type f -exec cp {} "$work/files" \;
head -c 61440 /bin/ls >"$work/files/ls-60k"
cd "$work/files"
files=(*)

"$work/bench" parses "${files[@]}" >"$work/parses.txt"
awk '{ print $1, $4, $5 }' "$work/parses.txt" >"$work/distilled.txt"
arc a "$work/SET.ARC" "${files[@]}" >/dev/null
"$work/bench" members "$work/SET.ARC" >"$work/arc.txt"
for f in "${files[@]}"; do
  echo "$(($(gzip -9 -n -c "$f" | wc -c) - 18)) $f"
done >"$work/gzip.txt"

echo "file                  original  distilled       arc   gzip -9"
join -1 3 -2 2 <(sort -k3 "$work/distilled.txt") <(sort -k2 "$work/gzip.txt") |
  join -1 1 -2 3 - <(sort -k3 "$work/arc.txt") |
  awk '{ printf "%-20s %9d %10d %9d %9d\n", $1, $3, $2, $5, $4
         o += $3; d += $2; a += $5; g += $4 }
       END { printf "%-20s %9d %10d %9d %9d\n", "total", o, d, a, g
             printf "distilled / arc     %.3f (aim <= 0.76)\n", d / a
             printf "distilled / gzip -9 %.3f (aim <= 1.04)\n", d / g }'
# What the optimal parse is worth: the same matches parsed greedily, or
# lazily as an encoder without costs would, each under its own best code.
awk -v g="$(awk '{ s += $1 } END { print s }' "$work/gzip.txt")" \
  '{ greedy += $2; lazy += $3 }
   END { printf "greedy parse / gzip -9 %.3f, lazy parse / gzip -9 %.3f\n",
                greedy / g, lazy / g }' "$work/parses.txt"

# Speed.
# (cat stops early on a closed pipe: not an error here)
{ cat /usr/share/common-licenses/* /usr/share/doc/*/copyright 2>/dev/null ||
  true; } | head -c 16777216 >"$work/text"
while [ "$(stat -c %s "$work/text")" -lt 16777216 ]; do
  { cat "$work/text" "$work/text" || true; } | head -c 16777216 >"$work/text2"
  mv "$work/text2" "$work/text"
done
gzip_best=999
for run in 1 2 3; do
  start=$(date +%s.%N)
  gzip -9 -c "$work/text" >/dev/null
  took=$(echo "$(date +%s.%N) - $start" | bc)
  gzip_best=$(echo "if ($took < $gzip_best) $took else $gzip_best" | bc)
done
cores=$(nproc)
read -r one_thread one_size < <("$work/bench" speed 1 "$work/text")
read -r all_threads all_size < <("$work/bench" speed "$cores" "$work/text")
awk -v g="$gzip_best" -v one="$one_thread" -v all="$all_threads" \
  -v cores="$cores" -v size="$all_size" 'BEGIN {
  mb = 16.777216
  printf "16 MB of text: gzip -9 %.2f s (%.1f MB/s)\n", g, mb / g
  printf "distilled, 1 thread:   %.2f s (%.1f MB/s), %.2f of gzip -9\n", one, mb / one, one / g
  printf "distilled, %d threads: %.2f s (%.1f MB/s), %.2f of gzip -9\n", cores, all, mb / all, all / g
  printf "distilled size %d bytes\n", size }'
