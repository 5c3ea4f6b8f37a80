"""pak C of many archives named on one command line works on them side by
side, and says and leaves exactly what one after the other would: the same
messages, lines of sizes, reasons and exit code, in the order named; the
same archives; nothing left behind, also when it is broken off."""

import os
import shutil
import signal
import subprocess

import e2e_support as s
from e2e_support import expect, expect_equal, test


def text(seed, lines):
    return b''.join(b'line %d of text %d, repeated a little\n' %
                    ((i * seed) % 97, seed) for i in range(lines))


def put_collection(folder):
    """Archives of every outcome, large enough together to be worth
    several threads; the names to give pak, in order."""
    names = []
    for index in range(1, 9):
        name = 'A%d.ARC' % index
        s.put_archive(os.path.join(folder, name), s.make_stored_arc(
            [('ONE.TXT', text(index, 600 * index)),
             ('TWO.TXT', text(index + 11, 300))]))
        names.append(name)
    s.put_file(os.path.join(folder, 'BAD.ARC'))
    s.put_archive(os.path.join(folder, 'RO.ARC'), s.make_stored_arc(
        [('R.TXT', text(5, 900))]))
    os.chmod(os.path.join(folder, 'RO.ARC'), 0o444)
    # A killed pak's new file of A5, to be removed and said.
    s.put_file(os.path.join(folder, '.pak-A5.ARC.tmp'))
    return (names[:2] + ['BAD.ARC', 'A3.ARC', 'LINK.ARC', 'RO.ARC', 'A1.ARC',
                         'MISSING.ARC'] + names[2:] + ['./A2.ARC'])


def run_on_copy(ws, label, source, names, prefix=()):
    folder = ws.path(label)
    shutil.copytree(source, folder, symlinks=True)
    # A second name of A3 (a copy of the tree would make it a file apart).
    os.link(os.path.join(folder, 'A3.ARC'), os.path.join(folder, 'LINK.ARC'))
    reasons = ws.path(label + '.reasons')
    with open(reasons, 'wb') as f:
        done = subprocess.run(
            list(prefix) + [s.pak_path(), '-v', 'C'] + names,
            cwd=folder, capture_output=True, timeout=120, pass_fds=(f.fileno(),),
            env=dict(os.environ, KELVARO_REASON_FD=str(f.fileno())))
    with open(reasons, 'rb') as f:
        passed = f.read()
    files = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), 'rb') as f:
            files[name] = f.read()
    return done.returncode, done.stdout, done.stderr, passed, files


@test
def side_by_side_says_and_leaves_what_one_after_the_other_would():
    if shutil.which('taskset') is None:
        s.skip('taskset is needed')
    with s.Workspace() as ws:
        source = ws.mkdir('source')
        names = put_collection(source)
        first_core = str(min(os.sched_getaffinity(0)))
        alone = run_on_copy(ws, 'alone', source, names,
                            prefix=('taskset', '-c', first_core))
        if len(os.sched_getaffinity(0)) < 2:
            s.skip('one core only: no side by side to compare')
        code, out, err, passed, files = alone
        expect_equal(code, 1, 'exit one after the other (%r)' % err)
        expect(b'./A2.ARC: already converted' in out, out)
        expect(b'A3.ARC: note: 1 other name of the file keeps the old '
               b'archive' in err, err)
        expect(b'removed .pak-A5.ARC.tmp' in err, err)
        for run in range(3):
            side_by_side = run_on_copy(ws, 'all%d' % run, source, names)
            for what, seen, wanted in zip(
                    ('exit', 'output', 'errors', 'reasons', 'files'),
                    side_by_side, alone):
                expect_equal(seen, wanted, 'run %d: %s' % (run, what))


@test
def broken_off_it_leaves_every_archive_whole_and_nothing_beside_them():
    """SIGINT while archives are being converted side by side: each archive
    is its old or its new self, and no new file is left beside any."""
    with s.Workspace() as ws:
        folder = ws.mkdir('many')
        originals = {}
        for index in range(12):
            name = 'M%02d.ARC' % index
            originals[name] = s.make_stored_arc(
                [('PART%d.TXT' % part, text(index * 7 + part, 3000))
                 for part in range(4)])
            s.put_archive(os.path.join(folder, name), originals[name])
        # The first write-out is held back, so that the signal surely comes
        # while new files exist.
        proc = subprocess.Popen(
            ['strace', '-f', '-o', '/dev/null', '-e', 'trace=fsync', '-e',
             'inject=fsync:delay_enter=2000000:when=1', s.pak_path(), 'C'] +
            sorted(originals), cwd=folder, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        while proc.poll() is None and not any(
                s.is_pak_temporary(n) for n in os.listdir(folder)):
            os.sched_yield()
        expect(proc.poll() is None, 'pak ended before a new file appeared')
        with open('/proc/%d/task/%d/children' % (proc.pid, proc.pid)) as f:
            os.kill(int(f.read().split()[0]), signal.SIGINT)
        proc.wait(timeout=60)
        expect_equal(sorted(os.listdir(folder)), sorted(originals),
                     'entries after SIGINT')
        for name, original in originals.items():
            with open(os.path.join(folder, name), 'rb') as f:
                now = f.read()
            expect(now in (original, s.converted_form(original)),
                   '%s is neither old nor new' % name)


if __name__ == '__main__':
    s.main()
