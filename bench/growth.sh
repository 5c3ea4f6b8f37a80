#!/usr/bin/env bash
# Growth: a whole kelvaro run over SMALL and over LARGE archives in one
# directory (defaults 1000 and 10000), with an archiver that does nothing
# (the system's true). Every archive still costs two runs of the command
# interpreter (the archiver and REN) and REN still renames, so each run is
# made on a fresh copy of the directory and checked to have renamed every
# archive. Aim: the LARGE run takes at most 12 times the SMALL one.
#
# usage: bench/growth.sh [BUILD_DIR] [SMALL] [LARGE] [SMALL_RUNS] [LARGE_RUNS]
#        (defaults: build 1000 10000 3 1; the best run of each counts)
# Needs python3.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
small=${2:-1000}
large=${3:-10000}
small_runs=${4:-3}
large_runs=${5:-1}
for program in kelvaro kelvaro-command; do
  [ -x "$build/$program" ] || { echo "$build/$program is not built" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$(type -P true)" "$work/noop"

best_seconds() {  # best_seconds COUNT RUNS -> the fastest run, in seconds
  local count=$1 runs=$2 best="" run start end took left renamed
  python3 "$repo/bench/make_tree.py" flat "$work/template$count" "$count"
  for ((run = 1; run <= runs; run++)); do
    rm -rf "$work/run" && cp -a "$work/template$count" "$work/run"
    start=$(date +%s.%N)
    KELVARO_DRIVE_C="$work/run/C" PAK="$work/noop" "$build/kelvaro" \
      >/dev/null 2>&1 </dev/null || {
        echo "kelvaro failed on $count archives" >&2; exit 1; }
    end=$(date +%s.%N)
    left=$(find "$work/run/C" -name '*.ARC' | wc -l)
    renamed=$(find "$work/run/C" -name '*.PAK' | wc -l)
    if [ "$left" -ne 0 ] || [ "$renamed" -ne "$count" ]; then
      echo "run over $count archives left $left unrenamed" >&2
      exit 1
    fi
    took=$(python3 -c "print('%.3f' % ($end - $start))")
    echo "  $count archives, run $run: $took s" >&2
    if [ -z "$best" ] || python3 -c "import sys; sys.exit(not $took < $best)"; then
      best=$took
    fi
  done
  echo "$best"
}

small_time=$(best_seconds "$small" "$small_runs")
large_time=$(best_seconds "$large" "$large_runs")
python3 - "$small" "$small_time" "$large" "$large_time" <<'PY'
import sys
s, st, l, lt = sys.argv[1], float(sys.argv[2]), sys.argv[3], float(sys.argv[4])
print("growth: %s archives %.2f s (%.1f ms each), %s archives %.2f s "
      "(%.1f ms each), ratio %.1fx (aim <= 12x)"
      % (s, st, 1000 * st / int(s), l, lt, 1000 * lt / int(l), lt / st))
PY
