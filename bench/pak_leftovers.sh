#!/usr/bin/env bash
# What pak C pays for looking for the new files of killed paks beside the
# archive: pak C of one archive alone in its directory against the same
# archive among ENTRIES other files (default 10000), side by side in one
# hyperfine run. Each run converts a fresh copy of an ARC archive, checked
# to have become a PAK archive.
#
# usage: bench/pak_leftovers.sh [BUILD_DIR] [ENTRIES]   (default: build 10000)
# Needs hyperfine and python3.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
entries=${2:-10000}
pak="$build/pak"
[ -x "$pak" ] || { echo "$pak is not built" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is needed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/alone" "$work/among"
cp "$repo/tests/fixtures/MIXED.ARC" "$work/MIXED.ARC"
python3 - "$work/among" "$entries" <<'PY'
import os, sys
for index in range(int(sys.argv[2])):
    open(os.path.join(sys.argv[1], 'a%05d.arc' % index), 'wb').close()
PY
for folder in alone among; do
  cp "$work/MIXED.ARC" "$work/$folder/X.ARC"
  "$pak" C "$work/$folder/X.ARC" >/dev/null
  cmp -s "$work/MIXED.ARC" "$work/$folder/X.ARC" &&
    { echo "pak C did not convert in $folder" >&2; exit 1; }
done
hyperfine -N --warmup 20 --runs 300 \
  --prepare "cp $work/MIXED.ARC $work/alone/X.ARC" \
  -n alone "$pak -q C $work/alone/X.ARC" \
  --prepare "cp $work/MIXED.ARC $work/among/X.ARC" \
  -n "among $entries" "$pak -q C $work/among/X.ARC"
