#!/usr/bin/env bash
# A level of DIRS directories (default 100000) on drive C:, walked by
# `kelvaro --keep-going` (the design's run ends at the 101st with error 9),
# against `find` over the same tree, side by side in one run; and the peak
# memory of the walk at DIRS and at DIRS/10 directories, which should grow
# with the level's names alone (the two path lists hold two levels' names).
#
# usage: bench/wide_level.sh [BUILD_DIR] [DIRS]   (defaults: build 100000)
# Needs hyperfine and /usr/bin/time (GNU time). Prints both means, their
# ratio, the two peaks and the bytes of peak per directory added.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
dirs=${2:-100000}
[ -x "$build/kelvaro" ] || { echo "$build/kelvaro is not built" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is needed" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# DIRS directories AREA000001 ... on the first level, each holding one
# subdirectory, so that the second level is as wide as the first; a tenth
# as wide a tree beside it for the growth of memory.
make_level() {
  python3 - "$1" "$2" <<'PY'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
for i in range(1, count + 1):
    os.makedirs(os.path.join(root, 'AREA%06d' % i, 'FILES'))
PY
}
make_level "$work/wide" "$dirs"
make_level "$work/tenth" "$((dirs / 10))"
# No archive is met, so the archiver never runs; PAK only skips the prompt.
ln -s "$(type -P true)" "$work/noop"

run_on() {
  echo "KELVARO_DRIVE_C='$1' PAK='$work/noop' '$build/kelvaro' --keep-going >/dev/null 2>&1 </dev/null"
}
# The run must reach its end: a fatal error would make it look fast.
bash -c "$(run_on "$work/wide")" || { echo "kelvaro -k failed on the level" >&2; exit 1; }

hyperfine --shell=bash --warmup 1 --runs 5 --export-json "$work/wide.json" \
  -n kelvaro "$(run_on "$work/wide")" \
  -n find "find '$work/wide' -printf '%m %y\n' >/dev/null"

peak() {
  # Address-space randomisation off: it moves the peak from run to run.
  setarch "$(uname -m)" -R /usr/bin/time -f '%M' bash -c "$(run_on "$1")" 2>&1 >/dev/null | tail -1
}
wide_peak=$(peak "$work/wide")
tenth_peak=$(peak "$work/tenth")
python3 - "$work/wide.json" "$dirs" "$wide_peak" "$tenth_peak" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
k, f = results["kelvaro"], results["find"]
dirs, wide, tenth = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
added = dirs - dirs // 10
print("a level of %d directories (and a second as wide): kelvaro -k %.3f s,"
      " find %.3f s, ratio %.2f" % (dirs, k["mean"], f["mean"],
                                    k["mean"] / f["mean"]))
print("peak memory: %d KiB at %d directories, %d KiB at %d: %.0f bytes per"
      " directory added" % (wide, dirs, tenth, dirs // 10,
                            (wide - tenth) * 1024.0 / added))
PY
