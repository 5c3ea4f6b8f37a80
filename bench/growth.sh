#!/usr/bin/env bash
# Growth: whole kelvaro runs over SMALL and over LARGE archives in one
# directory (defaults 1000 and 10000), with an archiver that does nothing
# (the system's true). Every archive still costs two runs of the command
# interpreter (the archiver and REN), REN still renames and the stamp is
# still put back, so each run is made on a fresh copy of the directory and
# checked to have renamed every archive. The runs of both sizes take turns
# (small, large, small, ...), so that the load of the machine falls on
# both. Aim: the LARGE run takes at most 11 times the SMALL one.
#
# KIND names the archives:
#   lower  a00001.arc ... (the default): plain names, found by direct
#          look-ups, never by reading the directory
#   long   Collection of shareware 00001.arc ...: every archive is reached
#          by its alias, and each lookup by alias names the directory, so
#          this kind grows with the directory by design
#   listing  no run at all: the DOS listing of one directory of SMALL and of
#          LARGE entries (make_tree.py listing: lower- and upper-case 8.3
#          names, long names, subdirectories) with a GetFileAttribute of
#          every entry, by tests/dosfs_driver, both sizes in one hyperfine
#          call (needs hyperfine)
#
# usage: bench/growth.sh [BUILD_DIR] [SMALL] [LARGE] [SMALL_RUNS]
#                        [LARGE_RUNS] [KIND]
#        (defaults: build 1000 10000 3 3 lower; the best run of each counts)
# Needs python3.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
small=${2:-1000}
large=${3:-10000}
small_runs=${4:-3}
large_runs=${5:-3}
kind=${6:-lower}
for program in kelvaro kelvaro-command; do
  [ -x "$build/$program" ] || { echo "$build/$program is not built" >&2; exit 1; }
done
case "$kind" in lower | long | listing) ;; *) echo "no such kind: $kind" >&2; exit 2 ;; esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$(type -P true)" "$work/noop"

if [ "$kind" = listing ]; then
  driver="$build/tests/dosfs_driver"
  [ -x "$driver" ] || { echo "$driver is not built" >&2; exit 1; }
  for count in "$small" "$large"; do
    python3 "$repo/bench/make_tree.py" listing "$work/c$count/BIG" "$count"
    printf '#!/bin/sh\nKELVARO_DRIVE_C=%s exec %s bench %s 1\n' \
      "$work/c$count" "$driver" "'C:\\BIG\\*.*'" >"$work/list$count.sh"
    chmod +x "$work/list$count.sh"
    echo "  $count entries: $("$work/list$count.sh" | head -1)" >&2
  done
  hyperfine -N --warmup 3 --runs 30 --export-json "$work/listing.json" \
    -n small "$work/list$small.sh" -n large "$work/list$large.sh" >/dev/null
  python3 - "$work/listing.json" "$small" "$large" "$(nproc)" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
s, l = results["small"], results["large"]
print("listing growth (%s cores): %s entries %.2f ms, %s entries %.2f ms, "
      "ratio %.1fx (aim <= 11x)"
      % (sys.argv[4], sys.argv[2], s["mean"] * 1e3, sys.argv[3],
         l["mean"] * 1e3, l["mean"] / s["mean"]))
PY
  exit 0
fi

make_template() {  # make_template COUNT: COUNT two-byte archives in C
  python3 - "$work/template$1/C" "$1" "$kind" <<'PY'
import os, sys
folder, count, kind = sys.argv[1], int(sys.argv[2]), sys.argv[3]
os.makedirs(folder)
pattern = "a%05d.arc" if kind == "lower" else "Collection of shareware %05d.arc"
for index in range(1, count + 1):
    with open(os.path.join(folder, pattern % index), "wb") as f:
        # An empty PAK archive, which the archiver that does nothing leaves
        # as it is and the run then renames and stamps.
        f.write(b"\x1a\x00\xfe\x00")
PY
}

one_run() {  # one_run COUNT -> seconds of one checked run
  local count=$1 start end left renamed
  rm -rf "$work/run" && cp -a "$work/template$count" "$work/run"
  start=$(date +%s.%N)
  KELVARO_DRIVE_C="$work/run/C" PAK="$work/noop" "$build/kelvaro" \
    >/dev/null 2>&1 </dev/null || {
      echo "kelvaro failed on $count archives" >&2; exit 1; }
  end=$(date +%s.%N)
  left=$(find "$work/run/C" -iname '*.arc' | wc -l)
  renamed=$(find "$work/run/C" -iname '*.pak' | wc -l)
  if [ "$left" -ne 0 ] || [ "$renamed" -ne "$count" ]; then
    echo "run over $count archives left $left unrenamed" >&2
    exit 1
  fi
  python3 -c "print('%.3f' % ($end - $start))"
}

make_template "$small"
make_template "$large"
best_small="" best_large=""
rounds=$((small_runs > large_runs ? small_runs : large_runs))
for ((round = 1; round <= rounds; round++)); do
  for size in small large; do
    if [ "$size" = small ]; then count=$small runs=$small_runs
    else count=$large runs=$large_runs; fi
    [ "$round" -le "$runs" ] || continue
    took=$(one_run "$count")
    echo "  $count archives, run $round: $took s" >&2
    if [ "$size" = small ]; then
      best_small=$(python3 -c "print(min(x for x in ($took, ${best_small:-$took})))")
    else
      best_large=$(python3 -c "print(min(x for x in ($took, ${best_large:-$took})))")
    fi
  done
done

python3 - "$small" "$best_small" "$large" "$best_large" "$kind" "$(nproc)" <<'PY'
import sys
s, st, l, lt, kind, cores = (sys.argv[1], float(sys.argv[2]), sys.argv[3],
                             float(sys.argv[4]), sys.argv[5], sys.argv[6])
print("growth (%s names, %s cores): %s archives %.2f s (%.2f ms each), "
      "%s archives %.2f s (%.2f ms each), ratio %.1fx (aim <= 11x)"
      % (kind, cores, s, st, 1000 * st / int(s), l, lt, 1000 * lt / int(l),
         lt / st))
PY
