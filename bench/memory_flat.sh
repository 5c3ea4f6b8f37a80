#!/usr/bin/env bash
# Memory: peak resident size of a whole kelvaro run over trees of 1000 and
# of 100000 entries (no archives) on drives C:, D: and E:. The traversal
# keeps two fixed lists of 101 paths whatever the tree, and the directories
# read ahead of it are a window of fixed size, so the two peaks should be
# within 10 % of each other. Each run has address-space randomisation
# off (`setarch -R`): where the kernel puts the heap, the stacks and the
# libraries moves the peak by up to 150 KiB from run to run, more than what
# is measured. What is left moves a little with the timing of the threads
# that read ahead: the largest of five runs is taken.
#
# usage: bench/memory_flat.sh [BUILD_DIR] [SMALL] [LARGE]
#        (defaults: build 1000 100000)
# Needs GNU time as /usr/bin/time (Debian package `time`), setarch
# (util-linux) and python3.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
small=${2:-1000}
large=${3:-100000}
[ -x "$build/kelvaro" ] || { echo "$build/kelvaro is not built" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (apt-get install time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$(type -P true)" "$work/noop"

peak_kib() {  # peak_kib ENTRIES -> the largest of five runs' peaks, in KiB
  local tree="$work/tree$1" best=0 run peak
  python3 "$repo/bench/make_tree.py" tree "$tree" "$1" 3
  for run in 1 2 3 4 5; do
    KELVARO_DRIVE_C="$tree/C" KELVARO_DRIVE_D="$tree/D" \
      KELVARO_DRIVE_E="$tree/E" PAK="$work/noop" \
      /usr/bin/time -v -o "$work/time.txt" setarch -R "$build/kelvaro" \
      >/dev/null 2>&1 </dev/null || {
        echo "kelvaro failed on $1 entries" >&2; exit 1; }
    peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
    [ "$peak" -gt "$best" ] && best=$peak
  done
  echo "$best"
}

small_peak=$(peak_kib "$small")
large_peak=$(peak_kib "$large")
python3 - "$small" "$small_peak" "$large" "$large_peak" <<'PY'
import sys
s, sp, l, lp = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
print("peak resident size: %s entries %d KiB, %s entries %d KiB, "
      "difference %+.1f %% (aim within 10 %%)" % (s, sp, l, lp,
                                                   100.0 * (lp - sp) / sp))
PY
