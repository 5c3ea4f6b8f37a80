#!/usr/bin/env python3
"""Writes a corpus of small text members for bench/pak_small.sh and
bench/pak_cpu.sh: files of 200 B to 8 KB from /usr/share/doc and the man
pages (compressed ones uncompressed), no binaries, spread evenly over the
sorted list of all that qualify, named S00001.TXT on for arc's 8.3 names.

  make_small_corpus.py OUT_DIR [COUNT]     (COUNT default 2000)
"""
import gzip
import os
import sys

LOW, HIGH = 200, 8192
ROOTS = ['/usr/share/doc', '/usr/share/man']


def candidates():
    for root in ROOTS:
        for folder, dirs, files in os.walk(root):
            dirs.sort()
            for name in sorted(files):
                path = os.path.join(folder, name)
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                if os.path.getsize(path) > 64 << 10:
                    continue
                try:
                    with open(path, 'rb') as f:
                        data = f.read()
                    if name.endswith('.gz'):
                        data = gzip.decompress(data)
                except (OSError, EOFError):
                    continue
                if LOW <= len(data) <= HIGH and b'\0' not in data:
                    yield data


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    found = list(candidates())
    step = max(1, len(found) / count)
    chosen = [found[int(i * step)] for i in range(min(count, len(found)))]
    os.makedirs(out, exist_ok=True)
    for number, data in enumerate(chosen, 1):
        with open(os.path.join(out, 'S%05d.TXT' % number), 'wb') as f:
            f.write(data)
    print('%d members of %d found, %d bytes' %
          (len(chosen), len(found), sum(map(len, chosen))))


if __name__ == '__main__':
    main()
