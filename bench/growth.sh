#!/usr/bin/env bash
# Growth: a whole kelvaro run over SMALL and over LARGE archives in one
# directory (defaults 1000 and 10000), with an archiver that does nothing.
# Every archive still costs two runs of the command interpreter (the
# archiver and REN), so the time should grow with the count: aim <= 12x for
# ten times the archives.
#
# usage: bench/growth.sh [BUILD_DIR] [SMALL] [LARGE]
# Needs hyperfine and python3.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
small=${2:-1000}
large=${3:-10000}
for program in kelvaro kelvaro-command; do
  [ -x "$build/$program" ] || { echo "$build/$program is not built" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "hyperfine is needed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The archiver that does nothing: the system's true under a short name.
ln -s "$(command -v true)" "$work/noop"

for count in "$small" "$large"; do
  python3 "$repo/bench/make_tree.py" flat "$work/template$count" "$count"
done

prepare() { echo "rm -rf '$work/run' && cp -a '$work/template$1' '$work/run'"; }
run() { echo "KELVARO_DRIVE_C='$work/run/C' PAK='$work/noop' '$build/kelvaro' >/dev/null 2>&1 </dev/null"; }

# Every archive must come out renamed, or the figures mean nothing.
for count in "$small" "$large"; do
  bash -c "$(prepare "$count") && $(run)"
  left=$(find "$work/run/C" -name '*.ARC' | wc -l)
  renamed=$(find "$work/run/C" -name '*.PAK' | wc -l)
  if [ "$left" -ne 0 ] || [ "$renamed" -ne "$count" ]; then
    echo "run over $count archives left $left unrenamed, $renamed renamed" >&2
    exit 1
  fi
done

hyperfine --shell=bash --runs 3 --export-json "$work/growth.json" \
  --prepare "$(prepare "$small")" -n "$small" "$(run)"
hyperfine --shell=bash --runs 2 --export-json "$work/growth2.json" \
  --prepare "$(prepare "$large")" -n "$large" "$(run)"
python3 - "$work/growth.json" "$work/growth2.json" "$small" "$large" <<'PY'
import json, sys
s = json.load(open(sys.argv[1]))["results"][0]["mean"]
l = json.load(open(sys.argv[2]))["results"][0]["mean"]
print("growth: %s archives %.2f s, %s archives %.2f s, ratio %.2fx (aim <= 12x)"
      % (sys.argv[3], s, sys.argv[4], l, l / s))
PY
