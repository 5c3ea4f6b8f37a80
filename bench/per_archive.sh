#!/usr/bin/env bash
# Per-archive overhead of a whole kelvaro run, with an archiver that does
# nothing, against a shell loop doing the same steps on an identical tree.
#
# usage: bench/per_archive.sh [BUILD_DIR] [ARCHIVES]   (defaults: build 1000)
# Needs hyperfine (falls back to bash's time) and python3.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
count=${2:-1000}
for program in kelvaro kelvaro-command; do
  [ -x "$build/$program" ] || { echo "$build/$program is not built" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The archiver that does nothing: the system's true under a short name.
ln -s "$(type -P true)" "$work/noop"

# One drive C: with the archives in its root, stamped 30 June 1989 14:37:52.
mkdir -p "$work/template/C"
python3 - "$work/template/C" "$count" <<'PY'
import os, sys, time
folder, count = sys.argv[1], int(sys.argv[2])
stamp = time.mktime((1989, 6, 30, 14, 37, 52, 0, 0, -1))
for i in range(count):
    path = os.path.join(folder, "A%05d.ARC" % i)
    with open(path, "wb") as f:
        # An empty PAK archive, which the archiver that does nothing leaves
        # as it is and the run then renames and stamps.
        f.write(b"\x1a\x00\xfe\x00")
    os.utime(path, (stamp, stamp))
PY

prepare="rm -rf '$work/run' && cp -a '$work/template' '$work/run'"
kelvaro_run="KELVARO_DRIVE_C='$work/run/C' PAK='$work/noop' '$build/kelvaro' >/dev/null 2>&1 </dev/null"
shell_loop="cd '$work/run/C' && for f in *.ARC; do stamp=\$(stat -c %Y \"\$f\"); '$work/noop' C \"\$f\" && mv -n \"\$f\" \"\${f%.*}.PAK\" && touch -d @\$stamp \"\${f%.*}.PAK\"; done"
interpreter="'$build/kelvaro-command' /C '$work/noop C C:\\A00000.ARC'"

check_converted() {
  eval "$prepare"
  (eval "$1")
  local left
  left=$(find "$work/run/C" -name '*.ARC' | wc -l)
  if [ "$left" -ne 0 ]; then
    echo "$2 left $left archives unrenamed" >&2
    exit 1
  fi
}
check_converted "$kelvaro_run" kelvaro
check_converted "$shell_loop" "the shell loop"

if command -v hyperfine >/dev/null; then
  hyperfine --warmup 1 --runs 5 --shell bash --prepare "$prepare" \
    --export-json "$work/whole.json" \
    -n kelvaro "$kelvaro_run" -n shell-loop "$shell_loop" >&2
  hyperfine --warmup 20 --runs 200 -N \
    --export-json "$work/start.json" \
    -n kelvaro-command "$build/kelvaro-command /C true" -n true "$(type -P true)" \
    >&2 || true
  python3 - "$work/whole.json" "$work/start.json" "$count" <<'PY'
import json, os, sys
whole = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
count = int(sys.argv[3])
k, s = whole["kelvaro"], whole["shell-loop"]
print(f"archives: {count}, on {os.cpu_count()} cores")
print(f"kelvaro:    {k:.3f} s in all, {k / count * 1000:.3f} ms per archive")
print(f"shell loop: {s:.3f} s in all, {s / count * 1000:.3f} ms per archive")
print(f"ratio kelvaro / shell loop: {k / s:.2f}")
if os.path.getsize(sys.argv[2]) > 0:
    start = {r["command"]: r["mean"] for r in json.load(open(sys.argv[2]))["results"]}
    print(f"kelvaro-command /C true: {start['kelvaro-command'] * 1000:.3f} ms "
          f"(true alone: {start['true'] * 1000:.3f} ms)")
PY
else
  seconds() { eval "$prepare"; local t0 t1; t0=$(date +%s.%N); eval "$1"; t1=$(date +%s.%N); echo "$t1 - $t0" | bc; }
  k=$(seconds "$kelvaro_run"); s=$(seconds "$shell_loop")
  echo "archives: $count"; echo "kelvaro: $k s"; echo "shell loop: $s s"
  echo "ratio kelvaro / shell loop: $(echo "scale=2; $k / $s" | bc)"
fi
