#!/usr/bin/env bash
# kelvaro --jobs with a DOS archiver: the collection of make_collection.py
# converted by the DOS stand-in DOSPAK.COM (tests/e2e/dos, "DOSPAK C" in
# place) through the DOS machine, each line in a DOSBox of its own: -j 8
# against -j 1, side by side in one hyperfine call, each on a fresh copy
# and first checked to rename every archive.
#
# usage: bench/jobs_dosbox.sh [BUILD_DIR] [ARCHIVES] [DIRECTORIES] [RUNS]
#        (defaults: build 64 4 3)
# Needs dosbox, nasm, Debian's arc, hyperfine and python3.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
count=${2:-64}
directories=${3:-4}
runs=${4:-3}
for program in kelvaro kelvaro-command; do
  [ -x "$build/$program" ] || { echo "$build/$program is not built" >&2; exit 1; }
done
for tool in dosbox nasm arc hyperfine python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$repo/bench/make_collection.py" "$work/template" "$count" \
  "$directories" >&2
mkdir -p "$work/template/C/TOOLS" "$work/tmp"
nasm -f bin -o "$work/template/C/TOOLS/DOSPAK.COM" "$repo/tests/e2e/dos/dospak.asm"

prepare="rm -rf '$work/run' && cp -a '$work/template' '$work/run'"
run_with() {
  echo "TMPDIR='$work/tmp' KELVARO_DRIVE_C='$work/run/C' PAK='C:\\TOOLS\\DOSPAK.COM' '$build/kelvaro' -j $1 >/dev/null 2>&1 </dev/null"
}

check_converted() {
  eval "$prepare"
  (eval "$(run_with "$1")")
  local left renamed
  left=$(find "$work/run/C" -name '*.ARC' | wc -l)
  renamed=$(find "$work/run/C" -name '*.PAK' | wc -l)
  if [ "$left" -ne 0 ] || [ "$renamed" -ne "$count" ]; then
    echo "-j $1 left $left archives unrenamed, renamed $renamed" >&2
    exit 1
  fi
}
check_converted 8
check_converted 1

hyperfine --runs "$runs" --shell bash --prepare "$prepare" \
  --export-json "$work/times.json" \
  -n "kelvaro -j 8" "$(run_with 8)" -n "kelvaro -j 1" "$(run_with 1)" >&2
python3 - "$work/times.json" "$count" <<'PY'
import json, sys
results = {r['command']: r for r in json.load(open(sys.argv[1]))['results']}
eight, one = results['kelvaro -j 8']['median'], results['kelvaro -j 1']['median']
print('%s archives through DOSBox: -j 1 %.1f s, -j 8 %.1f s: %.1fx '
      '(aim >= 5x)' % (sys.argv[2], one, eight, one / eight))
PY
