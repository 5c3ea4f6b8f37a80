#!/usr/bin/env bash
# pak C on a 16 MB archive of text against gzip -9 on the same uncompressed
# bytes, side by side in one hyperfine run; then the peak resident size of
# pak C against the largest member, on that archive and on one of four
# large members.
#
# usage: bench/pak_speed.sh [BUILD_DIR]   (default: build)
# Needs Debian's arc, hyperfine, gzip and GNU time (/usr/bin/time).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
pak="$build/pak"
[ -x "$pak" ] || { echo "$pak is not built" >&2; exit 1; }
for tool in arc hyperfine gzip /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/text" "$work/large"

# 16 MB of C headers from /usr/include (or any text found), in path order,
# as 8.3 names for arc; ALL.TXT holds the same bytes in one piece.
python3 - "$work/text" <<'PY'
import os, sys
out, limit, total, count = sys.argv[1], 16 << 20, 0, 0
roots = ['/usr/include', '/usr/share/common-licenses', '/usr/lib/python3']
with open(os.path.join(out, '..', 'ALL.TXT'), 'wb') as whole:
    for root in roots:
        for folder, dirs, files in os.walk(root):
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
                whole.write(data)
                total += len(data)
                if total >= limit:
                    sys.exit(0)
PY
(cd "$work/text" && arc a ../TEXT.ARC T*.TXT >/dev/null)

# Four members of 16 MB each: the memory bound when members are large.
for i in 1 2 3 4; do
  cat "$work"/text/T*.TXT | head -c $((16 << 20)) >"$work/large/BIG$i.TXT"
done
(cd "$work/large" && arc a ../LARGE.ARC BIG*.TXT >/dev/null)

members=$(ls "$work/text" | wc -l)
text_bytes=$(stat -c %s "$work/ALL.TXT")
echo "machine: $(nproc) cores, $(uname -m), $(uname -r)"
echo "archive: $members members, $text_bytes bytes of text, TEXT.ARC" \
  "$(stat -c %s "$work/TEXT.ARC") bytes as arc made it"

hyperfine --warmup 1 --runs 10 \
  --prepare "cp '$work/TEXT.ARC' '$work/RUN.ARC'" \
  --export-json "$work/speed.json" \
  -n "pak C" "'$pak' C '$work/RUN.ARC'" \
  -n "gzip -9" "gzip -9 -c '$work/ALL.TXT' >/dev/null" >&2

cp "$work/TEXT.ARC" "$work/RUN.ARC"
"$pak" C "$work/RUN.ARC"
gzip -9 -c "$work/ALL.TXT" >"$work/ALL.TXT.gz"

peak_rss() {  # kilobytes
  cp "$1" "$work/RSS.ARC"
  /usr/bin/time -v "$pak" C "$work/RSS.ARC" 2>&1 >/dev/null |
    awk -F': ' '/Maximum resident set size/ { print $2 }'
}
largest_member() {  # bytes: the largest original size pak L lists
  "$pak" L "$1" | awk 'NR > 3 && $2 ~ /^[0-9]+$/ && NF >= 8 { if ($2 > m) m = $2 }
    END { print m }'
}
text_rss=$(peak_rss "$work/TEXT.ARC")
text_largest=$(largest_member "$work/TEXT.ARC")
large_rss=$(peak_rss "$work/LARGE.ARC")
large_largest=$(largest_member "$work/LARGE.ARC")
empty_rss=$(cd "$work" && printf '\032\000' >EMPTY.ARC && peak_rss EMPTY.ARC)

python3 - "$work/speed.json" "$(stat -c %s "$work/RUN.ARC")" \
  "$(stat -c %s "$work/ALL.TXT.gz")" "$text_rss" "$text_largest" \
  "$large_rss" "$large_largest" "$empty_rss" <<'PY'
import json, sys
runs = {r['command']: r for r in json.load(open(sys.argv[1]))['results']}
pak, gz = runs['pak C']['mean'], runs['gzip -9']['mean']
pak_size, gz_size = int(sys.argv[2]), int(sys.argv[3])
text_rss, text_largest = int(sys.argv[4]) * 1024, int(sys.argv[5])
large_rss, large_largest = int(sys.argv[6]) * 1024, int(sys.argv[7])
empty_rss = int(sys.argv[8]) * 1024
mb = 1 << 20
print(f"pak C:   {pak:.3f} s ± {runs['pak C']['stddev']:.3f}, "
      f"{pak_size} bytes")
print(f"gzip -9: {gz:.3f} s ± {runs['gzip -9']['stddev']:.3f}, "
      f"{gz_size} bytes")
print(f"time ratio pak C / gzip -9: {pak / gz:.2f} (aim: at most 1.00)")
print(f"peak RSS of pak C on nothing (a bare end marker): "
      f"{empty_rss / mb:.1f} MiB")
for what, rss, largest in (("TEXT.ARC", text_rss, text_largest),
                           ("LARGE.ARC (4 x 16 MiB)", large_rss,
                            large_largest)):
    print(f"peak RSS of pak C on {what}: {rss / mb:.1f} MiB; largest member "
          f"{largest / mb:.2f} MiB; ratio {rss / largest:.1f} "
          f"({(rss - empty_rss) / largest:.1f} above the bare program)")
PY
