#!/usr/bin/env bash
# Two builds side by side on the same work, in one run: the per-archive
# cost (a flat directory of archives, an archiver that does nothing), the
# scan of a tree on three drives (no archive) and the listing of one large
# directory through the DOS file services. Each workload is timed for both
# builds in one hyperfine call and reported as the ratio NEW / OLD, with
# the system calls of one run of each, which do not depend on the load of
# the machine.
#
# usage: bench/compare_builds.sh OLD_BUILD NEW_BUILD [ARCHIVES] [ENTRIES]
#        (defaults: 1000 archives, a tree of 100000 entries)
# Needs hyperfine, strace and python3. The listing is compared when both
# builds hold tests/dosfs_driver.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 2 ] || { sed -n '2,13p' "$0" >&2; exit 2; }
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
archives=${3:-1000}
entries=${4:-100000}
for tool in hyperfine strace python3; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done
for build in "$old" "$new"; do
  [ -x "$build/kelvaro" ] || { echo "$build/kelvaro is not built" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$(type -P true)" "$work/noop"
python3 "$repo/bench/make_tree.py" flat "$work/flat" "$archives"
python3 "$repo/bench/make_tree.py" tree "$work/tree" "$entries" 3
python3 "$repo/bench/make_tree.py" listing "$work/listing/BIG" 10000

# The flat directory is copied afresh before every run of it, untimed.
fresh_flat="rm -rf '$work/run' && cp -a '$work/flat' '$work/run'"
run_flat() {  # BUILD
  echo "KELVARO_DRIVE_C='$work/run/C' PAK='$work/noop' '$1/kelvaro'" \
    ">/dev/null 2>&1 </dev/null"
}
run_tree() {  # BUILD
  echo "KELVARO_DRIVE_C='$work/tree/C' KELVARO_DRIVE_D='$work/tree/D'" \
    "KELVARO_DRIVE_E='$work/tree/E' PAK='$work/noop' '$1/kelvaro'" \
    ">/dev/null 2>&1 </dev/null"
}
run_listing() {  # BUILD
  echo "KELVARO_DRIVE_C='$work/listing' '$1/tests/dosfs_driver'" \
    "bench 'C:\\BIG\\*.*' 1 >/dev/null"
}

# Every run must reach its end: a fatal error would make it look fast.
for build in "$old" "$new"; do
  for run in run_flat run_tree; do
    status=0
    bash -c "$fresh_flat && $($run "$build")" || status=$?
    [ "$status" -eq 0 ] || { echo "$build: $run exited with $status" >&2; exit 1; }
  done
done

compare() {  # NAME RUNS RUN_FUNCTION PREPARE
  local name=$1 runs=$2 run=$3 prepare=${4:-true}
  hyperfine --shell=bash --warmup 1 --runs "$runs" --prepare "$prepare" \
    --export-json "$work/$name.json" \
    -n old "$($run "$old")" -n new "$($run "$new")" >/dev/null
  for side in old new; do
    local build=$old
    [ "$side" = new ] && build=$new
    bash -c "$prepare"
    strace -f -o "$work/$name.$side.strace" bash -c "$($run "$build")"
  done
  python3 - "$work" "$name" <<'PY'
import json, re, sys
work, name = sys.argv[1], sys.argv[2]
results = {r["command"]: r for r in json.load(open("%s/%s.json" % (work, name)))["results"]}
def calls(side):
    count = 0
    for line in open("%s/%s.%s.strace" % (work, name, side)):
        if re.match(r"^(?:\d+\s+)?[a-z0-9_]+\(", line):
            count += 1
    return count
o, n = results["old"], results["new"]
print("%-9s old %8.1f ms ± %5.1f   new %8.1f ms ± %5.1f   new/old %.3f   "
      "system calls old %d new %d" % (
          name, o["mean"] * 1e3, o["stddev"] * 1e3, n["mean"] * 1e3,
          n["stddev"] * 1e3, n["mean"] / o["mean"], calls("old"), calls("new")))
PY
}

compare per-archive 5 run_flat "$fresh_flat"
compare scan 10 run_tree
if [ -x "$old/tests/dosfs_driver" ] && [ -x "$new/tests/dosfs_driver" ]; then
  compare listing 30 run_listing
else
  echo "listing: no tests/dosfs_driver in both builds, not compared"
fi
