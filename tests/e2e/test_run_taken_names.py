"""New names that are taken: each row is a drive of a few archives, the
archives that must be converted, and the one refused as taken, with its
report line; nothing is run on a refused archive, which keeps its bytes,
name and stamp. A long host name beside one differing only in letter case
is taken as a plain name beside any spelling of it is, and two archives
that come to the same new name (MYARC and MYARC.ARC) cannot both have it.
The dry run foresees the same."""

import os
import re

import e2e_support as s
from e2e_support import expect, expect_equal, test

STAMP = (1990, 5, 6, 7, 8, 10)
# The host path the report gives beside the DOS path.
HOST_PATH = r' \([^)]*\)'

# name -> the fixture it holds; the converted ones; the refused one; the
# pattern of its report line (aliases are the DOS view's to choose).
ROWS = [
    ('a plain name beside its twin in capitals',
     ['y.arc', 'Y.PAK'], [], 'y.arc',
     re.escape('C:\\Y.ARC') + HOST_PATH +
     re.escape(': not converted: the name Y.PAK is taken')),
    ('a long name beside its twin of another case',
     ['Doom shareware.arc', 'Doom shareware.PAK'], [], 'Doom shareware.arc',
     r'C:\\DOOM[^ ]*\.ARC' + HOST_PATH +
     r': not converted: the name DOOM[^ ]*\.PAK is taken'),
    ('a long name beside a twin differing in every letter\'s case',
     ['Doom Shareware.arc', 'dOOM sHAREWARE.pak'], [], 'Doom Shareware.arc',
     r'C:\\DOOM[^ ]*\.ARC' + HOST_PATH +
     r': not converted: the name DOOM[^ ]*\.PAK is taken'),
    ('a name without a dot and the same name with .ARC',
     ['MYARC', 'MYARC.ARC'], ['MYARC'], 'MYARC.ARC',
     re.escape('C:\\MYARC.ARC') + HOST_PATH +
     re.escape(': not converted: the name MYARC.PAK is taken')),
]


def run_row(what, names, converted, refused, pattern, arguments=()):
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        originals = {}
        for index, name in enumerate(names):
            originals[name] = s.put_archive(os.path.join(c, name),
                                            s.distinct_archive(index), STAMP)
        result = s.run_kelvaro({'C': c}, pak=s.pak_path(),
                               arguments=arguments)
        expect_equal(result.returncode, 2, what + ': exit code\n' +
                     result.summary())
        report = result.report()
        expect(len(report) >= 2 and re.fullmatch(pattern, report[1]),
               what + ': report\n' + result.summary())
        if not arguments:
            expect_equal(len(report), 2, what + ': report\n' +
                         result.summary())
            wanted = sorted(s.renamed(os.path.join(c, name))
                            if name in converted else os.path.join(c, name)
                            for name in names)
            expect_equal(sorted(os.path.join(c, name)
                                for name in os.listdir(c)), wanted,
                         what + ': names')
            for name in names:
                if name in converted:
                    continue
                path = os.path.join(c, name)
                with open(path, 'rb') as f:
                    expect(f.read() == originals[name],
                           what + ': ' + name + ' changed')
                expect_equal(s.mtime(path), s.local_epoch(STAMP),
                             what + ': stamp of ' + name)


@test
def a_taken_new_name_is_refused_before_anything_runs():
    for row in ROWS:
        run_row(*row)


@test
def the_dry_run_foresees_each_taken_name():
    for row in ROWS:
        run_row(*row, arguments=['--dry-run'])


if __name__ == '__main__':
    s.main()
