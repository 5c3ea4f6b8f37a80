#!/usr/bin/env bash
# Processor time of `pak C` on one core against `gzip -9` on the same
# members, side by side in one run.
#   bench/pak_cpu.sh [BUILD_DIR] [COUNT]
# The corpus of bench/pak_small.sh (COUNT text files of 200 B to 8 KB from
# /usr/share/doc and the man pages), made on the fly and crunched by
# Debian's `arc a` into one archive. `pak C` converts a fresh copy of it,
# pinned to one core with taskset; `gzip -9 -n -c` compresses the same
# files, each its own gzip member, in one process on the same core. User
# plus system time from GNU time, best of RUNS (default 5) each, the runs
# of the two alternating. Beside them, `pak T` of the old archive and of
# the new one: the decoding pak C cannot do without. Then the same for the
# 16 MiB of C headers of bench/pak_speed.sh's archive, when /usr/include is
# there.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$source_dir/build}" && pwd)
count=${2:-2000}
runs=${RUNS:-5}
pak="$build/pak"
[ -x "$pak" ] || { echo "$pak is not built" >&2; exit 1; }
for tool in arc gzip taskset /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done
# The first core this process may use.
core=$(taskset -cp $$ | sed 's/.*: //; s/[-,].*//')

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpu() {  # prints user + system seconds of the command
  /usr/bin/time -f "%U %S" "$@" 2>&1 >/dev/null | tail -1 |
    awk '{ printf "%.3f\n", $1 + $2 }'
}

least() { echo "if ($1 < $2) $1 else $2" | bc; }

# compare NAME ARCHIVE FILES...: pak C of ARCHIVE against gzip -9 of FILES.
compare() {
  local name=$1 archive=$2
  shift 2
  local bytes
  bytes=$(cat "$@" | wc -c)
  local pak_best=999 gzip_best=999 old_best=999 new_best=999 took
  for _ in $(seq "$runs"); do
    cp "$archive" "$work/RUN.ARC"
    took=$(cpu taskset -c "$core" "$pak" C "$work/RUN.ARC")
    pak_best=$(least "$took" "$pak_best")
    took=$(cpu taskset -c "$core" gzip -9 -n -c "$@")
    gzip_best=$(least "$took" "$gzip_best")
    # What pak C does besides encoding: decode the old archive, then the
    # new one to check it.
    took=$(cpu taskset -c "$core" "$pak" T "$archive")
    old_best=$(least "$took" "$old_best")
    took=$(cpu taskset -c "$core" "$pak" T "$work/RUN.ARC")
    new_best=$(least "$took" "$new_best")
  done
  local pak_size gzip_size
  pak_size=$(stat -c %s "$work/RUN.ARC")
  gzip_size=$(gzip -9 -n -c "$@" | wc -c)
  awk -v n="$name" -v m="$#" -v b="$bytes" -v p="$pak_best" \
    -v g="$gzip_best" -v ps="$pak_size" -v gs="$gzip_size" \
    -v t="$old_best" -v n2="$new_best" 'BEGIN {
    printf "%s: %d members, %d bytes\n", n, m, b
    printf "  pak C    %.3f s (%.1f ns/byte), archive %d bytes\n", p, p * 1e9 / b, ps
    printf "  gzip -9  %.3f s (%.1f ns/byte), %d bytes\n", g, g * 1e9 / b, gs
    printf "  pak T of the old archive %.3f s, of the new one %.3f s: %.2f of gzip -9\n", t, n2, (t + n2) / g
    printf "  pak C / gzip -9 processor time: %.2f (aim <= 1.0)\n", p / g }'
}

echo "machine: $(nproc) cores, $(uname -m), load $(cut -d' ' -f1-3 /proc/loadavg); core $core"
python3 "$source_dir/bench/make_small_corpus.py" "$work/small" "$count" >/dev/null
(cd "$work/small" && arc a ../SMALL.ARC S*.TXT >/dev/null)
compare "small members" "$work/SMALL.ARC" "$work/small"/S*.TXT

if [ -d /usr/include ]; then
  mkdir "$work/text"
  python3 - "$work/text" <<'PY'
import os, sys
out, limit, total, count = sys.argv[1], 16 << 20, 0, 0
for folder, dirs, files in os.walk('/usr/include'):
    dirs.sort()
    for name in sorted(files):
        path = os.path.join(folder, name)
        if os.path.islink(path) or not os.path.isfile(path):
            continue
        with open(path, 'rb') as f:
            data = f.read(limit - total)
        if not data or b'\0' in data:
            continue
        count += 1
        with open(os.path.join(out, 'T%05d.TXT' % count), 'wb') as f:
            f.write(data)
        total += len(data)
        if total >= limit:
            sys.exit(0)
PY
  (cd "$work/text" && arc a ../TEXT.ARC T*.TXT >/dev/null)
  compare "C headers" "$work/TEXT.ARC" "$work/text"/T*.TXT
fi
