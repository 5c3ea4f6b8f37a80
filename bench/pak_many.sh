#!/usr/bin/env bash
# pak C of many small ARC archives named on one command line (default 300,
# 2 to 8 members each, made on the fly by Debian's arc from /usr/share/doc
# and the manual pages, as make_collection.py makes them), side by side in
# one hyperfine run: on all cores, held to one core (taskset), and as one
# pak C per archive one after the other. Each run converts fresh copies,
# and the last run's archives are checked with pak T.
#
# usage: bench/pak_many.sh [BUILD_DIR] [ARCHIVES]   (default: build 300)
# Needs hyperfine, taskset, python3 and arc.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
archives=${2:-300}
pak="$build/pak"
[ -x "$pak" ] || { echo "$pak is not built" >&2; exit 1; }
for tool in hyperfine taskset python3 arc; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done
first_core=$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$repo/bench/make_collection.py" "$work/source" "$archives" 1
fresh="rm -rf '$work/run' && cp -r '$work/source/C/D01' '$work/run'"
echo "$(nproc) cores; $(du -sk "$work/source" | cut -f1) KiB of archives"

hyperfine --warmup 2 --runs 10 \
  --prepare "$fresh" \
  -n "one pak C, all cores" "'$pak' -q C '$work'/run/*.ARC" \
  --prepare "$fresh" \
  -n "one pak C, one core" \
  "taskset -c $first_core '$pak' -q C '$work'/run/*.ARC" \
  --prepare "$fresh" \
  -n "a pak C per archive" \
  "for f in '$work'/run/*.ARC; do '$pak' -q C \"\$f\"; done"

for archive in "$work"/run/*.ARC; do
  "$pak" -q T "$archive" || { echo "$archive did not convert" >&2; exit 1; }
done
cmp -s "$work/source/C/D01/A0000.ARC" "$work/run/A0000.ARC" &&
  { echo "pak C did not convert" >&2; exit 1; }
echo "every archive converted and tested"
