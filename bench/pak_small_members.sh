#!/usr/bin/env bash
# pak on an archive of many small members, all cores against one, side by
# side in one hyperfine run each: T and E (aim: no slower on all cores),
# and C of the same members as an ARC archive. The members are 200 bytes
# to 4 KB cut from /usr/share/doc and the manual pages, made on the fly;
# `pak A` makes the archive (the ARC copy for C is made by Debian's arc
# when it is there, from the first 2,000 members: arc rewrites the archive
# for every batch of files it is given).
#
# usage: bench/pak_small_members.sh [BUILD_DIR] [MEMBERS]
#        (defaults: build, 20000)
# Needs hyperfine, taskset and python3; arc for the C row.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
members=${2:-20000}
pak="$build/pak"
[ -x "$pak" ] || { echo "$pak is not built" >&2; exit 1; }
for tool in hyperfine taskset python3; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done
first_core=$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/files"
python3 - "$work/files" "$members" <<'PY'
import glob, gzip, os, random, sys
folder, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(7)
texts = []
for path in (sorted(glob.glob('/usr/share/doc/*/copyright'))[:400] +
             sorted(glob.glob('/usr/share/man/man1/*.gz'))[:400]):
    try:
        data = gzip.open(path).read() if path.endswith('.gz') else open(path, 'rb').read()
    except OSError:
        continue
    if len(data) > 300:
        texts.append(data)
for i in range(count):
    text = rng.choice(texts)
    size = rng.randint(200, 4000)
    start = rng.randint(0, max(0, len(text) - size))
    with open(os.path.join(folder, 'F%07d.TXT' % i), 'wb') as f:
        f.write(text[start:start + size])
PY
(cd "$work/files" && find . -name 'F*.TXT' | sort | xargs "$pak" A -q "$work/SMALL.PAK")
echo "$members members, $(stat -c %s "$work/SMALL.PAK") bytes; $(nproc) cores"

one="taskset -c $first_core"
hyperfine --warmup 1 --runs 7 -N \
  -n "T, all cores" "$pak T $work/SMALL.PAK" \
  -n "T, one core" "$one $pak T $work/SMALL.PAK"
hyperfine --warmup 1 --runs 7 \
  --prepare "rm -rf '$work/out'" \
  -n "E, all cores" "$pak E -q -d '$work/out' '$work/SMALL.PAK'" \
  -n "E, one core" "$one $pak E -q -d '$work/out' '$work/SMALL.PAK'"
if command -v arc >/dev/null; then
  (cd "$work/files" && ls | head -2000 | xargs arc a "$work/SMALL.ARC" >/dev/null)
  hyperfine --warmup 1 --runs 7 \
    --prepare "cp '$work/SMALL.ARC' '$work/C.ARC'" \
    -n "C, all cores" "$pak C '$work/C.ARC'" \
    -n "C, one core" "$one $pak C '$work/C.ARC'"
fi
