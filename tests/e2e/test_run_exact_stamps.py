"""Stamps put back exactly: the conversion reads an archive's 2-second DOS
stamp before the archiver runs and writes it back afterwards; a file whose
host time has an odd second, nanoseconds, or a year DOS cannot show (2150,
1975) must come out of the run with the very host time it went in with,
whether the archiver kept the time (pak) or moved it. DOS sees the same
stamp either way."""

import os

import e2e_support as s
from e2e_support import expect_equal, test

# A wrapper that runs pak and then gives the archive the present time, as
# an archiver that does not keep it would.
TOUCHING_PAK = r'''#!/bin/sh
"%(pak)s" "$@" || exit $?
touch "$2"
'''

NOON_1990 = s.local_epoch((1990, 6, 30, 12, 0, 4))
# Each row: the archive's name and its host time in nanoseconds.
ROWS = [
    ('ODD.ARC', (NOON_1990 + 1) * 10**9),
    ('NANO.ARC', (NOON_1990 + 1) * 10**9 + 700000000),
    ('EVEN.ARC', NOON_1990 * 10**9 + 1),
    ('Y2150.ARC', 5693371200 * 10**9 + 250),
    ('Y1975.ARC', 157766400 * 10**9),
]


def make_archiver(ws, kind):
    if kind == 'pak':
        return s.pak_path()
    path = ws.path('touching-pak')
    with open(path, 'w') as out:
        out.write(TOUCHING_PAK % {'pak': s.pak_path()})
    os.chmod(path, 0o755)
    return path


@test
def host_times_the_dos_stamp_cannot_show_come_back_exactly():
    for kind in ('pak', 'an archiver that moves the time'):
        with s.Workspace() as ws:
            c = ws.mkdir('c')
            originals = {}
            for name, nanoseconds in ROWS:
                path = os.path.join(c, name)
                originals[name] = s.put_archive(path, 'MIXED.ARC')
                os.utime(path, ns=(nanoseconds, nanoseconds))
            result = s.run_kelvaro({'C': c}, pak=make_archiver(ws, kind))
            expect_equal(result.returncode, 0,
                         kind + ': exit code\n' + result.summary())
            expect_equal(result.report(), [], kind + ': report')
            for name, nanoseconds in ROWS:
                converted = os.path.join(c, name[:-3] + 'PAK')
                with open(converted, 'rb') as f:
                    s.check_converted(f.read(), originals[name], name)
                expect_equal(os.stat(converted).st_mtime_ns, nanoseconds,
                             '%s, %s: host time' % (kind, name))


if __name__ == '__main__':
    s.main()
