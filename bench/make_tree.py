#!/usr/bin/env python3
"""Makes drive trees for the benchmarks.

  make_tree.py tree ROOT ENTRIES [DRIVES]
      ENTRIES entries (directories and plain files, no archives) spread over
      DRIVES drive folders ROOT/C, ROOT/D, ROOT/E (default 3). Each drive
      has many levels of at most 90 directories (the program takes at most
      100 subdirectories per level), each directory a few plain files.

  make_tree.py flat ROOT ARCHIVES
      ARCHIVES small ARC archives in the one folder ROOT/C, named so that
      their new names (A00001.PAK ...) stay unique.

  make_tree.py listing FOLDER ENTRIES
      One directory of ENTRIES entries for the listing benchmark: a
      subdirectory every 100, then 10% upper-case 8.3 names, 10% long names
      that get aliases (all sharing their first four characters), the rest
      lower-case 8.3 names.

Names are valid 8.3 names, some in small letters; the same arguments always
give the same tree.
"""

import os
import random
import sys

DIRS_PER_LEVEL = 90
FILES_PER_DIR = 7
DRIVE_LETTERS = 'CDE'

# The smallest PAK archive: the end marker and no extended records. The
# archiver of the runs does nothing, and only an archive that already is in
# the PAK format goes on to be renamed and stamped after such an archiver:
# each archive costs the run its whole work, as a real conversion's.
EMPTY_ARC = b'\x1a\x00\xfe\x00'


def name(rng, index, extension):
  stem = 'N%06d' % index
  text = stem + extension
  return text.lower() if rng.randrange(4) == 0 else text


def make_drive(root, entries, rng):
  """One drive of exactly `entries` entries: levels of DIRS_PER_LEVEL
  directories, each with FILES_PER_DIR plain files, until the count is
  reached."""
  made = 0
  counter = 0
  level = [root]
  while made < entries:
    next_level = []
    for parent_index in range(DIRS_PER_LEVEL):
      if made >= entries:
        break
      parent = rng.choice(level)
      counter += 1
      path = os.path.join(parent, name(rng, counter, ''))
      os.mkdir(path)
      made += 1
      next_level.append(path)
      for _ in range(FILES_PER_DIR):
        if made >= entries:
          break
        counter += 1
        with open(os.path.join(path, name(rng, counter, '.TXT')), 'wb') as f:
          f.write(b'x')
        made += 1
    level = next_level
  return made


def make_tree(root, entries, drives):
  rng = random.Random(entries)
  share, extra = divmod(entries, drives)
  for position, letter in enumerate(DRIVE_LETTERS[:drives]):
    folder = os.path.join(root, letter)
    os.makedirs(folder)
    make_drive(folder, share + (1 if position < extra else 0), rng)


def make_flat(root, archives):
  folder = os.path.join(root, 'C')
  os.makedirs(folder)
  for index in range(1, archives + 1):
    with open(os.path.join(folder, 'A%05d.ARC' % index), 'wb') as f:
      f.write(EMPTY_ARC)


def make_listing(folder, entries):
  os.makedirs(folder, exist_ok=True)
  for i in range(entries):
    if i % 100 == 0:
      os.mkdir(os.path.join(folder, 'dir%05d' % i))
    elif i % 10 == 1:
      open(os.path.join(folder, 'UP%06d.ARC' % i), 'w').close()
    elif i % 10 == 2:
      open(os.path.join(folder, 'a long name %05d.arc' % i), 'w').close()
    else:
      open(os.path.join(folder, 'f%07d.arc' % i), 'w').close()


def main(argv):
  if len(argv) >= 4 and argv[1] == 'tree':
    make_tree(argv[2], int(argv[3]), int(argv[4]) if len(argv) > 4 else 3)
  elif len(argv) == 4 and argv[1] == 'flat':
    make_flat(argv[2], int(argv[3]))
  elif len(argv) == 4 and argv[1] == 'listing':
    make_listing(argv[2], int(argv[3]))
  else:
    sys.exit(__doc__)


if __name__ == '__main__':
  main(sys.argv)
