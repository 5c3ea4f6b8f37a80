#!/usr/bin/env python3
"""A collection of real ARC archives, made by Debian's arc from the text
this machine has: the files of /usr/share/doc and the manual pages of
/usr/share/man (those packed by gzip unpacked). Each archive holds 2 to 8 members; the
archives are spread evenly over directories of drive C: (ROOT/C/D01,
ROOT/C/D02, ...). The same arguments on the same machine give the same
collection.

usage: make_collection.py ROOT ARCHIVES DIRECTORIES [SEED]
"""

import gzip
import os
import random
import shutil
import subprocess
import sys
import tempfile

MOST_MEMBER = 1024 * 1024


def sources():
    """Plain text files of the documentation and the manual pages."""
    found = []
    for top in ('/usr/share/doc', '/usr/share/man'):
        for folder, _, names in os.walk(top):
            for name in names:
                path = os.path.join(folder, name)
                if os.path.islink(path):
                    continue
                unpack = name.endswith('.gz')
                try:
                    size = os.path.getsize(path)
                except OSError:
                    continue
                if 0 < size <= MOST_MEMBER:
                    found.append((path, unpack))
    found.sort()
    return found


def member_bytes(path, unpack):
    try:
        if unpack:
            with gzip.open(path, 'rb') as f:
                return f.read(MOST_MEMBER)
        with open(path, 'rb') as f:
            return f.read()
    except (OSError, EOFError):
        return None


def main():
    root, archives, directories = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 1989)
    pool = sources()
    if len(pool) < 8:
        sys.exit('make_collection.py: too little text on this machine')
    arc = shutil.which('arc')
    if arc is None:
        sys.exit("make_collection.py: Debian's arc is missing")
    stage = tempfile.mkdtemp(prefix='kelvaro-collection-')
    total = 0
    try:
        for index in range(archives):
            folder = os.path.join(root, 'C', 'D%02d' % (1 + index % directories))
            os.makedirs(folder, exist_ok=True)
            for name in os.listdir(stage):
                os.unlink(os.path.join(stage, name))
            members = []
            count = rng.randint(2, 8)
            while len(members) < count:
                data = member_bytes(*rng.choice(pool))
                if not data:
                    continue
                name = 'M%d.TXT' % (len(members) + 1)
                with open(os.path.join(stage, name), 'wb') as f:
                    f.write(data)
                members.append(name)
            archive = os.path.join(folder, 'A%04d.ARC' % index)
            subprocess.run([arc, 'a', archive] + members, cwd=stage, check=True,
                           stdout=subprocess.DEVNULL)
            total += os.path.getsize(archive)
    finally:
        shutil.rmtree(stage, ignore_errors=True)
    print('%d archives, %.1f MB, in %d directories' %
          (archives, total / 1e6, directories))


if __name__ == '__main__':
    main()
