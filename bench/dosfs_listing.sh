#!/usr/bin/env bash
# Listing speed of the DOS file services: one directory of ENTRIES entries
# (default 10000; a mix of lower-case 8.3 names, upper-case names, long
# names that get aliases and subdirectories) listed with FindFirstEntry /
# FindNextEntry and a GetFileAttribute of every entry, against
# `find DIR -maxdepth 1 -printf '%m %y\n'` over the same directory. Also
# counts the system calls of both from a full `strace -f` trace (`strace -c`
# leaves out calls it has no name for, such as getxattrat on older strace),
# in all and on the program's own thread: the file services share a large
# directory's status and attribute reads out over the cores.
#
# usage: bench/dosfs_listing.sh [BUILD_DIR] [ENTRIES]   (defaults: build 10000)
# Needs hyperfine, strace and python3, and the driver tests/dosfs_driver
# built in BUILD_DIR.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
entries=${2:-10000}
for tool in hyperfine strace python3; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done
driver="$build/tests/dosfs_driver"
[ -x "$driver" ] || { echo "$driver is not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$repo/bench/make_tree.py" listing "$work/c/BIG" "$entries"

printf '#!/bin/sh\nKELVARO_DRIVE_C=%s exec %s bench %s 1\n' \
  "$work/c" "$driver" "'C:\\BIG\\*.*'" >"$work/list.sh"
printf '#!/bin/sh\nexec find %s -maxdepth 1 -printf %s\n' \
  "$work/c/BIG" "'%m %y\n'" >"$work/find.sh"
chmod +x "$work/list.sh" "$work/find.sh"

echo "driver: $("$work/list.sh" | head -1), on $(nproc) cores"
hyperfine -N --warmup 3 --runs 30 --export-json "$work/listing.json" \
  -n dosfs "$work/list.sh" -n find "$work/find.sh" >/dev/null
strace -f -o "$work/dosfs.strace" "$work/list.sh" >/dev/null
strace -f -o "$work/find.strace" "$work/find.sh" >/dev/null
python3 - "$work" "$entries" <<'PY'
import json, re, sys
work, entries = sys.argv[1], int(sys.argv[2])
results = {r["command"]: r
           for r in json.load(open(work + "/listing.json"))["results"]}
d, f = results["dosfs"], results["find"]
print("listing of %d entries: dosfs %.1f ms (user %.1f, system %.1f), "
      "find %.1f ms (user %.1f, system %.1f), ratio %.2f (aim <= 1.3)"
      % (entries, d["mean"] * 1e3, d["user"] * 1e3, d["system"] * 1e3,
         f["mean"] * 1e3, f["user"] * 1e3, f["system"] * 1e3,
         d["mean"] / f["mean"]))
for name in ("dosfs", "find"):
  calls = {}
  by_thread = {}
  for line in open("%s/%s.strace" % (work, name)):
    call = re.match(r"^(\d+)\s+([a-z0-9_]+)\(", line)
    if call:
      calls[call.group(2)] = calls.get(call.group(2), 0) + 1
      by_thread[call.group(1)] = by_thread.get(call.group(1), 0) + 1
  total = sum(calls.values())
  top = sorted(calls.items(), key=lambda item: -item[1])[:4]
  # The script traced execs the program: the first thread is its own.
  first = re.match(r"^(\d+)", open("%s/%s.strace" % (work, name)).readline())
  own = by_thread.get(first.group(1), 0) if first else 0
  print("%s: %.2f system calls per entry, %.2f on the program's own thread,"
        " %d threads (%s)" % (
            name, total / entries, own / entries, len(by_thread),
            ", ".join("%s %d" % item for item in top)))
PY
