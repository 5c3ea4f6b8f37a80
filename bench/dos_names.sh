#!/usr/bin/env bash
# Growth of the DOS naming: NameDirectory on directories of 1,000, 10,000
# and 100,000 names (or the SIZES given), all timed in one run, round by
# round over the sizes, the best time of each counting. Two kinds of
# directory (see bench/dos_names_driver.cc): "collection", long names that
# all share their start, as old file collections do, and "spread", the same
# mix over 676 starts. Aim: each tenfold size costs at most 11 times as much.
#
# usage: bench/dos_names.sh [BUILD_DIR] [ROUNDS] [SIZES...]
#        (defaults: build 10 1000 10000 100000)
# Needs g++ and python3; the library kelvaro_dos
# built in BUILD_DIR.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
rounds=${2:-10}
shift $(($# > 2 ? 2 : $#))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000 100000)
for tool in g++ python3; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done
library="$build/src/dos/libkelvaro_dos.a"
[ -f "$library" ] || { echo "$library is not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O2 -I"$repo/src" "$repo/bench/dos_names_driver.cc" \
  "$library" \
  -o "$work/dos_names_driver"

for kind in collection spread; do
  "$work/dos_names_driver" "$kind" "$rounds" "${sizes[@]}" >"$work/$kind.txt"
done
python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
for kind in ("collection", "spread"):
  rows = [line.split() for line in open("%s/%s.txt" % (work, kind))]
  figures = ", ".join("%s names %.2f ms (%s us each)"
                      % (row[0], float(row[1]) * 1e3, row[2]) for row in rows)
  ratios = ", ".join("%s vs %s: %sx" % (rows[i][0], rows[i - 1][0], rows[i][3])
                     for i in range(1, len(rows)))
  print("%s: %s; %s (aim <= 11x per tenfold size)" % (kind, figures, ratios))
PY
