#!/usr/bin/env bash
# kelvaro --jobs over a collection of real archives, against what a user
# would write in its place with the same pak: kelvaro -j$(nproc) against
# find | xargs -P$(nproc) running pak and mv -n, and kelvaro one at a time
# against the same steps in a sequential shell loop. All four in one
# hyperfine call, each on a fresh copy of the collection, each first
# checked to convert and rename every archive.
#
# With BEFORE naming another build (BEFORE=build-old bench/...), its
# kelvaro -j and kelvaro join the same hyperfine call, so that a change is
# measured against what it changes side by side, under the same load.
#
# usage: bench/jobs_collection.sh [BUILD_DIR] [ARCHIVES] [DIRECTORIES] [RUNS]
#        (defaults: build 1000 20 5)
# Needs Debian's arc, hyperfine and python3.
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
for tool in arc hyperfine python3; do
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
before_commands=()
if [ -n "$before" ]; then
  before_jobs="KELVARO_DRIVE_C='$work/run/C' PAK='$pak' '$before/kelvaro' -j$cores >/dev/null 2>&1 </dev/null"
  before_one="KELVARO_DRIVE_C='$work/run/C' PAK='$pak' '$before/kelvaro' >/dev/null 2>&1 </dev/null"
  before_commands=(-n "before -j$cores" "$before_jobs" -n before "$before_one")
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

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
hyperfine --warmup 1 --runs "$runs" --shell bash --prepare "$prepare" \
  --export-json "$work/times.json" \
  -n "kelvaro -j$cores" "$kelvaro_jobs" -n "xargs -P$cores" "$xargs_loop" \
  -n kelvaro "$kelvaro_one" -n shell-loop "$shell_loop" \
  "${before_commands[@]}" >&2
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
python3 - "$work/times.json" "$cores" <<'PY'
import json, sys
results = {r['command']: r for r in json.load(open(sys.argv[1]))['results']}
cores = sys.argv[2]
def median(name):
    return results[name]['median']
jobs, xargs = median('kelvaro -j' + cores), median('xargs -P' + cores)
one, loop = median('kelvaro'), median('shell-loop')
print('kelvaro -j%s %.2f s, xargs -P%s %.2f s: ratio %.2f (aim <= 1.0, '
      'stretch <= 0.8)' % (cores, jobs, cores, xargs, jobs / xargs))
print('kelvaro %.2f s, shell loop %.2f s: ratio %.2f (aim <= 1.0)' %
      (one, loop, one / loop))
if 'before' in results:
    old_jobs, old_one = median('before -j' + cores), median('before')
    print('before: kelvaro -j%s %.2f s (ratio %.2f), kelvaro %.2f s (ratio '
          '%.2f)' % (cores, old_jobs, old_jobs / xargs, old_one, old_one / loop))
PY
