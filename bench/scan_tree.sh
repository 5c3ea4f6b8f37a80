#!/usr/bin/env bash
# Scan speed: a whole kelvaro run over a tree of ENTRIES entries (default
# 100000, no archives) on drives C:, D: and E:, against
# `find ROOTS -printf '%m %y\n'` over the same three roots.
#
# usage: bench/scan_tree.sh [BUILD_DIR] [ENTRIES]   (defaults: build 100000)
# Needs hyperfine and python3. Prints both means, the processor time of
# each (the program reads directories ahead on threads of its own) and the
# ratio of the means, with the machine's core count.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
entries=${2:-100000}
[ -x "$build/kelvaro" ] || { echo "$build/kelvaro is not built" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is needed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$repo/bench/make_tree.py" tree "$work" "$entries" 3
# No archive is met, so the archiver never runs; PAK only skips the prompt.
ln -s "$(type -P true)" "$work/noop"

kelvaro_run="KELVARO_DRIVE_C='$work/C' KELVARO_DRIVE_D='$work/D' KELVARO_DRIVE_E='$work/E' PAK='$work/noop' '$build/kelvaro' >/dev/null 2>&1 </dev/null"
find_run="find '$work/C' '$work/D' '$work/E' -printf '%m %y\n' >/dev/null"

# The run must reach its end: a fatal error would make it look fast.
status=0
bash -c "$kelvaro_run" || status=$?
if [ "$status" -ne 0 ]; then
  echo "kelvaro exited with $status on the tree" >&2
  exit 1
fi

hyperfine --shell=bash --warmup 2 --runs 10 --export-json "$work/scan.json" \
  -n kelvaro "$kelvaro_run" -n find "$find_run"
python3 - "$work/scan.json" "$entries" "$(nproc)" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
k, f = results["kelvaro"], results["find"]
print("scan of %s entries on %s cores: kelvaro %.3f s (user %.3f, system %.3f),"
      " find %.3f s (user %.3f, system %.3f), ratio %.2f (aim <= 1.3)"
      % (sys.argv[2], sys.argv[3], k["mean"], k["user"], k["system"],
         f["mean"], f["user"], f["system"], k["mean"] / f["mean"]))
PY
