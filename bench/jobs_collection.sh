#!/usr/bin/env bash
# kelvaro --jobs over a collection of real archives, against what a user
# would write in its place with the same pak: kelvaro -j$(nproc) against
# find | xargs -P$(nproc) running pak and mv -n, and kelvaro one at a time
# against the same steps in a sequential shell loop. All four in one
# run, taking turns round after round, each on a fresh copy of the
# collection, each first checked to convert and rename every archive.
#
# With BEFORE naming another build (BEFORE=build-old bench/...), its
# kelvaro -j and kelvaro take their turns in the same rounds, so that a
# change is measured against what it changes side by side, under the same load.
#
# usage: bench/jobs_collection.sh [BUILD_DIR] [ARCHIVES] [DIRECTORIES] [RUNS]
#        (defaults: build 1000 20 5)
# Needs Debian's arc and python3.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
count=${2:-1000}
directories=${3:-20}
runs=${4:-5}
before=${BEFORE:+$(cd "$BEFORE" && pwd)}
for program in kelvaro kelvaro-command pak; do
  for where in "$build" ${before:+"$before"}; do
    [ -x "$where/$program" ] || { echo "$where/$program is not built" >&2; exit 1; }
  done
done
for tool in arc python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
cores=$(nproc)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$repo/bench/make_collection.py" "$work/template" "$count" \
  "$directories" >&2

pak="$build/pak"
# The copy is written out before each run, so that its writeback does not
# fall into the run measured.
prepare="rm -rf '$work/run' && cp -a '$work/template' '$work/run' && sync"
kelvaro_jobs="KELVARO_DRIVE_C='$work/run/C' PAK='$pak' '$build/kelvaro' -j$cores >/dev/null 2>&1 </dev/null"
kelvaro_one="KELVARO_DRIVE_C='$work/run/C' PAK='$pak' '$build/kelvaro' >/dev/null 2>&1 </dev/null"
xargs_loop="find '$work/run/C' -name '*.ARC' -print0 | xargs -0 -P$cores -n1 sh -c '\"\$0\" C \"\$1\" >/dev/null && mv -n \"\$1\" \"\${1%.*}.PAK\"' '$pak'"
if [ -n "$before" ]; then
  before_jobs="KELVARO_DRIVE_C='$work/run/C' PAK='$pak' '$before/kelvaro' -j$cores >/dev/null 2>&1 </dev/null"
  before_one="KELVARO_DRIVE_C='$work/run/C' PAK='$pak' '$before/kelvaro' >/dev/null 2>&1 </dev/null"
fi
shell_loop="find '$work/run/C' -name '*.ARC' -print0 | while IFS= read -r -d '' f; do '$pak' C \"\$f\" >/dev/null && mv -n \"\$f\" \"\${f%.*}.PAK\"; done"

check_converted() {
  eval "$prepare"
  (eval "$1")
  local left renamed
  left=$(find "$work/run/C" -name '*.ARC' | wc -l)
  renamed=$(find "$work/run/C" -name '*.PAK' | wc -l)
  if [ "$left" -ne 0 ] || [ "$renamed" -ne "$count" ]; then
    echo "$2 left $left archives unrenamed, renamed $renamed" >&2
    exit 1
  fi
}
check_converted "$kelvaro_jobs" "kelvaro -j$cores"
check_converted "$kelvaro_one" kelvaro
check_converted "$xargs_loop" "xargs -P$cores"
check_converted "$shell_loop" "the shell loop"

# The commands take turns, one run of each in every round, so that a load
# that changes over the minutes falls on all of them alike; the first
# round warms the caches and is not counted. Each run gets its fresh copy.
names=("kelvaro -j$cores" "xargs -P$cores" kelvaro shell-loop)
commands=("$kelvaro_jobs" "$xargs_loop" "$kelvaro_one" "$shell_loop")
if [ -n "$before" ]; then
  names+=("before -j$cores" before)
  commands+=("$before_jobs" "$before_one")
fi
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
: >"$work/times.txt"
for round in $(seq 0 "$runs"); do
  for i in "${!names[@]}"; do
    eval "$prepare"
    started=$(date +%s%N)
    (eval "${commands[$i]}")
    ended=$(date +%s%N)
    if [ "$round" -gt 0 ]; then
      echo "$round ${names[$i]}|$(( (ended - started) / 1000 ))" >>"$work/times.txt"
    fi
  done
  [ "$round" -gt 0 ] && echo "round $round of $runs done" >&2
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
python3 - "$work/times.txt" "$cores" <<'PY'
import collections, statistics, sys
runs = collections.defaultdict(dict)  # round -> name -> seconds
for line in open(sys.argv[1]):
    head, micros = line.rstrip('\n').split('|')
    round_number, name = head.split(' ', 1)
    runs[int(round_number)][name] = int(micros) / 1e6
cores = sys.argv[2]
names = list(next(iter(runs.values())))
def times(name):
    return [runs[r][name] for r in sorted(runs)]
for name in names:
    print('%-16s median %.2f s  (%s)' % (name, statistics.median(times(name)),
          ' '.join('%.2f' % t for t in times(name))))
def ratio(a, b):
    # The median of the ratios within each round, and the ratio of medians.
    within = statistics.median(x / y for x, y in zip(times(a), times(b)))
    return within, statistics.median(times(a)) / statistics.median(times(b))
jobs, one = 'kelvaro -j' + cores, 'kelvaro'
print('kelvaro -j%s against xargs -P%s: %.2f within rounds, %.2f of medians '
      '(aim <= 1.0, stretch <= 0.8)' % ((cores, cores) + ratio(jobs, 'xargs -P' + cores)))
print('kelvaro against the shell loop: %.2f within rounds, %.2f of medians '
      '(aim <= 1.0)' % ratio(one, 'shell-loop'))
if 'before' in names:
    print('before: -j%s %.2f (%.2f of medians) against xargs, one at a time '
          '%.2f (%.2f) against the loop' % ((cores,) + ratio('before -j' + cores, 'xargs -P' + cores) + ratio('before', 'shell-loop')))
    print('after against before: -j%s %.2f, one at a time %.2f (within rounds)'
          % (cores, ratio(jobs, 'before -j' + cores)[0], ratio(one, 'before')[0]))
PY
