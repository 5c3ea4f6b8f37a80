#!/usr/bin/env python3
"""Makes sample drives for a demonstration run of kelvaro.

usage: make_sample_drives.py DEST

DEST/C holds ARC archives in its root and in subdirectories two and three
levels deep (among them a lower-case host name, a long host name, a file that
is no archive and a notes.arcx), DEST/E a few archives; there is no D. Every
file gets a chosen date and time stamp (local time), 30 June 1989 14:37:52 on
C:\\UTIL\\OLD.ARC. Prints nothing but errors.
"""
import os
import shutil
import sys
import time

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                        "tests", "fixtures")

# host path below DEST, content (a fixture name or literal bytes), stamp
SAMPLE_FILES = [
    ("C/OLD1.ARC", "MIXED.ARC", (1990, 3, 14, 9, 5, 30)),
    ("C/old.arc", "TEXTS.ARC", (1991, 11, 2, 18, 44, 10)),
    ("C/a_rather_long_host_name_for_an_archive.arc", "CRUNCHED.ARC",
     (1992, 1, 20, 7, 0, 0)),
    ("C/README.TXT", b"Not an archive: left alone.\r\n", (1990, 5, 5, 12, 0, 0)),
    ("C/notes.arcx", b"Ends in ARCX, so it is no archive.\r\n",
     (1990, 5, 6, 12, 0, 0)),
    ("C/UTIL/OLD.ARC", "SQUASHED.ARC", (1989, 6, 30, 14, 37, 52)),
    ("C/UTIL/TOOLS.ARC", "MIXED.ARC", (1988, 12, 24, 23, 59, 58)),
    ("C/UTIL/GAMES/CHESS.ARC", "TEXTS.ARC", (1990, 8, 1, 10, 10, 10)),
    ("C/UTIL/GAMES/SAVES/SAVE1.ARC", "CRUNCHED.ARC", (1993, 2, 28, 16, 20, 4)),
    ("C/UTIL/GAMES/SAVES/SAVE1.TXT", b"Level 3 save notes.\r\n",
     (1993, 2, 28, 16, 21, 0)),
    ("C/DOCS/MANUAL.ARC", "SQUASHED.ARC", (1991, 4, 9, 8, 30, 0)),
    ("C/DOCS/LETTER.DOC", b"Dear user,\r\n", (1991, 4, 10, 8, 30, 0)),
    ("E/BACKUP.ARC", "MIXED.ARC", (1992, 7, 4, 20, 15, 36)),
    ("E/ARCHIVE/OLDER.ARC", "TEXTS.ARC", (1987, 9, 9, 9, 9, 8)),
    ("E/ARCHIVE/YEARS/Y1990.ARC", "CRUNCHED.ARC", (1990, 12, 31, 23, 0, 0)),
]


def local_epoch(year, month, day, hour, minute, second):
    return time.mktime((year, month, day, hour, minute, second, 0, 0, -1))


def make_file(dest, relative, content, stamp):
    path = os.path.join(dest, *relative.split("/"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if isinstance(content, bytes):
        with open(path, "wb") as f:
            f.write(content)
    else:
        shutil.copyfile(os.path.join(FIXTURES, content), path)
    epoch = local_epoch(*stamp)
    os.utime(path, (epoch, epoch))


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: make_sample_drives.py DEST\n")
        return 2
    dest = argv[1]
    for drive in ("C", "E"):
        if os.path.lexists(os.path.join(dest, drive)):
            sys.stderr.write(f"make_sample_drives.py: {dest}/{drive} exists already\n")
            return 1
    os.makedirs(dest, exist_ok=True)
    for relative, content, stamp in SAMPLE_FILES:
        make_file(dest, relative, content, stamp)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
