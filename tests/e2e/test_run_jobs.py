"""kelvaro --jobs N: the archivers of the archives ahead run side by side,
and what the run shows and leaves is that of the run one at a time. The log
of a -j 8 run equals the sequential run's byte for byte over a tree with
every kind of turn (archives the archiver refuses, names taken, a new name
that an earlier archive takes, aliases, twins, subdirectories on three
levels); a break or SIGTERM at random moments leaves every archive whole
and a second run finishes; a trapped error in the middle of a directory
leaves the archives after it as they were; and the dry run accepts -j."""

import os
import re
import random
import shutil
import signal
import subprocess
import tempfile
import time

import e2e_support as s
from e2e_support import expect, expect_equal, test

PROGRESS = b'Converting File:'


def stamp_of(index):
    return (1982 + index % 20, 1 + index % 12, 1 + index % 27, index % 24,
            (11 * index) % 60, (4 * index) % 60)


def make_mixed_tree(root):
    """Archives in the root and on three levels below it, with the turns a
    run can take: refused (damaged, read-only), new name taken, a new name
    an earlier archive of the directory takes (MYARC before MYARC.ARC),
    long names listed under aliases, letter-case twins, hidden files."""
    index = 0

    def put(*parts, content=None):
        nonlocal index
        path = os.path.join(root, *parts)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        s.put_archive(path, content or s.distinct_archive(index),
                      stamp_of(index))
        index += 1
        return path

    for n in range(6):
        put('ROOT%d.ARC' % n)
    put('MYARC')
    put('MYARC.ARC')
    put('DUP.ARC')
    s.put_file(os.path.join(root, 'DUP.PAK'))
    put('BROKEN.ARC', content=b'\x1a\x08 no archive at all')
    os.chmod(put('LOCKED.ARC'), 0o444)
    put('My Collection.arc')
    put('My Collection 2.arc')
    put('T.ARC')
    put('t.arc')
    s.put_file(os.path.join(root, '.hidden.arc'))
    for folder in ('ALPHA', 'beta', 'GAMMA', 'Long Folder Name'):
        for n in range(5):
            put(folder, 'f%d.arc' % n)
        for n in range(3):
            put(folder, 'SUB%d' % n, 'DEEP%d.ARC' % n)
    put('ALPHA', 'SUB0', 'INNER', 'LAST.ARC')
    s.put_file(os.path.join(root, 'beta', 'notes.txt'))


def file_tree(root):
    """Every file under root with its bytes and modification time, and
    every directory."""
    return s.snapshot(root)


def run_to_log(drives, pak, arguments=(), merged=False, stdin=b''):
    """Runs kelvaro to its end; returns (exit code, stdout bytes, stderr
    bytes). With merged, standard error goes into the same file."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, \
            tempfile.TemporaryFile() as inp:
        inp.write(stdin)
        inp.seek(0)
        proc = s.start_kelvaro(drives, pak, out, stdin=inp,
                               stderr=out if merged else err,
                               arguments=arguments)
        try:
            proc.wait(timeout=180)
        except subprocess.TimeoutExpired:
            s.kill_group(proc)
            proc.wait()
            raise s.Failure('kelvaro %s did not end' % ' '.join(arguments))
        expect(s.wait_group_gone(proc.pid), 'children of the run still busy')
        out.seek(0)
        err.seek(0)
        return proc.returncode, out.read(), err.read()


def without_timing(log):
    """The log without the summary's time taken and its count of entries
    not listed, which two runs of the same work need not share: archivers
    at work ahead of the walk have their hidden scratch files in the
    directories it lists."""
    return re.sub(rb'\nTime taken: [^\n]*|\nEntries not listed: [^\n]*', b'',
                  log)


def expect_same_run(sequential, ahead, what):
    expect_equal(ahead[0], sequential[0], what + ': exit code')
    expect(without_timing(ahead[1]) == without_timing(sequential[1]), '%s: the logs differ\n--- one at a time '
           '---\n%s\n--- -j ---\n%s' % (what, sequential[1].decode('latin-1'),
                                        ahead[1].decode('latin-1')))
    expect(ahead[2] == sequential[2], '%s: the error output differs\n%r\n%r' %
           (what, sequential[2], ahead[2]))


@test
def the_log_of_a_run_with_eight_jobs_is_the_sequential_log_byte_for_byte():
    with s.Workspace() as ws:
        template = ws.mkdir('template')
        make_mixed_tree(template)
        d_template = ws.mkdir('d-template')
        for n in range(12):
            s.put_archive(os.path.join(d_template, 'D%02d.ARC' % n),
                          s.distinct_archive(100 + n), stamp_of(100 + n))
        # Every run on the same host paths, which the archiver's messages
        # name.
        c, d = ws.path('c'), ws.path('d')
        for merged in (False, True):
            runs = {}
            for name, arguments in (('one', ()), ('eight', ('-j', '8')),
                                    ('cores', ('--jobs',))):
                for copy, source in ((c, template), (d, d_template)):
                    shutil.rmtree(copy, ignore_errors=True)
                    shutil.copytree(source, copy, symlinks=True)
                runs[name] = (run_to_log({'C': c, 'D': d}, s.pak_path(),
                                         arguments, merged),
                              file_tree(c), file_tree(d))
            sequential, c_one, d_one = runs['one']
            expect(sequential[1].count(PROGRESS) > 40,
                   'the sequential run converted too little\n' +
                   sequential[1].decode('latin-1'))
            expect_equal(sequential[0], 2, 'exit of the sequential run')
            for name in ('eight', 'cores'):
                what = '%s (%s)' % (name, 'merged' if merged else 'apart')
                ahead, c_after, d_after = runs[name]
                expect_same_run(sequential, ahead, what)
                expect_equal(c_after, c_one, what + ': C:')
                expect_equal(d_after, d_one, what + ': D:')


@test
def an_interpreter_that_cannot_start_is_reported_as_one_at_a_time():
    with s.Workspace() as ws:
        c = ws.path('c')
        for comspec in (ws.path('missing-interpreter'), ws.path('not-a-program')):
            s.put_file(ws.path('not-a-program'), b'no program\n')
            runs = []
            for arguments in ((), ('-j', '8')):
                shutil.rmtree(c, ignore_errors=True)
                os.mkdir(c)
                for n in range(5):
                    s.put_archive(os.path.join(c, 'A%d.ARC' % n),
                                  s.distinct_archive(n))
                with tempfile.TemporaryFile() as out:
                    proc = subprocess.Popen(
                        [s.kelvaro_path()] + list(arguments),
                        stdin=subprocess.DEVNULL, stdout=out,
                        stderr=subprocess.STDOUT, start_new_session=True,
                        env=s.kelvaro_env({'C': c}, s.pak_path(),
                                          {'COMSPEC': comspec}))
                    proc.wait(timeout=60)
                    out.seek(0)
                    runs.append((proc.returncode, out.read(), b''))
            expect(b'A0.ARC' in runs[0][1], 'no archive was met\n%r' % runs[0][1])
            expect_same_run(runs[0], runs[1], os.path.basename(comspec))


@test
def the_dry_run_accepts_jobs_and_predicts_the_same():
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        make_mixed_tree(c)
        before = file_tree(c)
        plain = run_to_log({'C': c}, s.pak_path(), ('--dry-run',))
        for arguments in (('-j', '8', '--dry-run'), ('--dry-run', '-j4'),
                          ('--jobs=3', '--dry-run'), ('-j', '--dry-run')):
            expect_same_run(plain, run_to_log({'C': c}, s.pak_path(),
                                              arguments), ' '.join(arguments))
        expect_equal(file_tree(c), before, 'the drive after the dry runs')


@test
def a_bad_count_of_jobs_is_refused_before_anything_runs():
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        path = os.path.join(c, 'A.ARC')
        data = s.put_archive(path, s.distinct_archive(1))
        for arguments in (('-j0',), ('--jobs=x',), ('-j', '0'), ('-j300',),
                          ('--jobs=-1',)):
            code, out, err = run_to_log({'C': c}, s.pak_path(), arguments)
            expect_equal(code, 2, '%s: exit code' % (arguments,))
            expect_equal(out, b'', '%s: output' % (arguments,))
            expect(b'--jobs takes a number from 1 to 256' in err,
                   '%s: refusal %r' % (arguments, err))
        with open(path, 'rb') as f:
            expect_equal(f.read(), data, 'the archive after the refusals')


# --- a break or SIGTERM at random moments -----------------------------------

BREAK_ARCHIVES = 48
BREAK_ROUNDS = 16


def make_break_tree(root):
    placed = {}
    folders = ['', 'ONE', 'TWO', 'THREE', os.path.join('ONE', 'DEEP')]
    for index in range(BREAK_ARCHIVES):
        folder = os.path.join(root, folders[index % len(folders)])
        os.makedirs(folder, exist_ok=True)
        name = ('arch%02d.arc' if index % 2 else 'ARCH%02d.ARC') % index
        path = os.path.join(folder, name)
        data = s.put_archive(path, s.distinct_archive(index), stamp_of(index))
        placed[os.path.relpath(path, root)] = (data, s.mtime(path))
    return placed


def check_whole(drive, placed, where):
    """Every archive once, original or converted, with its stamp; no other
    files but the archiver's own work files. Returns (converted, renamed)."""
    converted = renamed = 0
    names = set()
    for rel, (original, stamp) in placed.items():
        old = os.path.join(drive, rel)
        new = s.renamed(old)
        present = [p for p in (old, new) if os.path.lexists(p)]
        expect(len(present) == 1, '%s: %s present as %r' % (where, rel,
                                                           present))
        with open(present[0], 'rb') as f:
            state = s.content_state(f.read(), original)
        expect(state != 'damaged', '%s: %s damaged' % (where, present[0]))
        expect(s.mtime(present[0]) == stamp, '%s: %s lost its stamp' %
               (where, present[0]))
        expect(not (present[0] == new and state == 'original'),
               '%s: %s renamed unconverted' % (where, rel))
        converted += state == 'converted'
        renamed += present[0] == new
        names.add(os.path.relpath(present[0], drive))
    for dirpath, _, filenames in os.walk(drive):
        for name in filenames:
            rel = os.path.relpath(os.path.join(dirpath, name), drive)
            expect(rel in names or s.is_pak_temporary(name),
                   '%s: stray file %s' % (where, rel))
    return converted, renamed


@test
def a_break_or_sigterm_at_random_moments_under_eight_jobs_loses_nothing():
    rng = random.Random(1990)
    with s.Workspace() as template_ws:
        template = template_ws.mkdir('template')
        placed = make_break_tree(template)
        moments = []
        for round_number in range(BREAK_ROUNDS):
            after = rng.randint(1, BREAK_ARCHIVES)
            delay = rng.random() * 0.02
            # Ctrl+C reaches the whole group, as from the terminal; SIGTERM
            # reaches kelvaro alone, which stops what it started.
            how = ('SIGINT to the group', 'SIGTERM to kelvaro')[round_number % 2]
            moments.append('%s after line %d' % (how, after))
            with s.Workspace() as ws:
                c = ws.path('c')
                shutil.copytree(template, c)
                log_path = ws.path('log')
                with open(log_path, 'wb') as log:
                    proc = s.start_kelvaro({'C': c}, s.pak_path(), log,
                                           arguments=('-j', '8'))
                    while proc.poll() is None:
                        with open(log_path, 'rb') as f:
                            if f.read().count(PROGRESS) >= after:
                                break
                        time.sleep(0.001)
                    time.sleep(delay)
                    if round_number % 2:
                        proc.send_signal(signal.SIGTERM)
                    else:
                        try:
                            os.killpg(proc.pid, signal.SIGINT)
                        except ProcessLookupError:
                            pass
                    proc.wait(timeout=60)
                    expect(s.wait_group_gone(proc.pid),
                           'children of the broken run still busy')
                where = 'round %d (%s)' % (round_number, moments[-1])
                check_whole(c, placed, where)
                result = s.run_kelvaro({'C': c}, pak=s.pak_path(),
                                       arguments=('-j', '8'), timeout=120)
                expect_equal(result.returncode, 0,
                             where + ': exit of the second run\n' +
                             result.summary())
                expect_equal(result.report(), [], where + ': its report')
                expect_equal(check_whole(c, placed, where),
                             (BREAK_ARCHIVES, BREAK_ARCHIVES),
                             where + ': converted and renamed at last')
        print('     %d rounds: %s' % (BREAK_ROUNDS, '; '.join(moments)))


# --- a trapped error in the middle of a directory ---------------------------


def make_full_level(root):
    """The root records 101 subdirectories, which raises error 9 in the
    middle of its scan: the archives after them are never reached."""
    before, after = {}, {}
    for n in range(3):
        path = os.path.join(root, 'A%d.ARC' % n)
        before[path] = s.put_archive(path, s.distinct_archive(n))
    for n in range(101):
        os.mkdir(os.path.join(root, 'D%03d' % n))
        if n % 10 == 0:
            s.put_archive(os.path.join(root, 'D%03d' % n, 'IN.ARC'),
                          s.distinct_archive(200 + n))
    for n in range(8):
        path = os.path.join(root, 'Z%d.ARC' % n)
        after[path] = s.put_archive(path, s.distinct_archive(10 + n))
    return after


def make_line_too_long(root):
    """A deep directory in which the archiver's line for a long name is
    over 124 characters while the one for a short name fits: error 5 at
    that archive's turn ends the run in the middle of the directory."""
    base = len(s.pak_path()) + len(' C C:\\')
    room = 124 - base - len('A.ARC') - 3
    if room < 20:
        s.skip('the archiver path is too long for a tree under 124 characters')
    parts, used = [], 0
    while used < room:
        width = min(8, room - used - 1)
        if width < 1:
            break
        parts.append('D' * width)
        used += width + 1
    deep = os.path.join(root, *parts)
    os.makedirs(deep)
    after = {}
    for n, name in enumerate(('A.ARC', 'B.ARC', 'CCCCCCCC.ARC', 'D.ARC',
                              'E.ARC', 'F.ARC')):
        path = os.path.join(deep, name)
        data = s.put_archive(path, s.distinct_archive(n))
        if name >= 'CCCCCCCC.ARC':
            after[path] = data
    return after


@test
def a_trapped_error_mid_directory_leaves_the_archives_ahead_as_they_were():
    for label, make in (('101 subdirectories', make_full_level),
                        ('a line over 124 characters', make_line_too_long)):
        runs = {}
        with s.Workspace() as ws:
            c, d = ws.path('c'), ws.path('d')
            for name, arguments in (('one', ()), ('eight', ('-j', '8'))):
                for copy in (c, d):
                    shutil.rmtree(copy, ignore_errors=True)
                    os.mkdir(copy)
                s.put_archive(os.path.join(d, 'ON_D.ARC'),
                              s.distinct_archive(99))
                after = make(c)
                runs[name] = run_to_log({'C': c, 'D': d}, s.pak_path(),
                                        arguments)
                for path, data in after.items():
                    with open(path, 'rb') as f:
                        expect(f.read() == data, '%s, %s: %s was changed' %
                               (label, name, os.path.relpath(path, c)))
        expect(runs['one'][1].count(PROGRESS) >= 3,
               label + ': the sequential run did not get going\n' +
               runs['one'][1].decode('latin-1'))
        expect_same_run(runs['one'], runs['eight'], label)


# --- DOS programs under DOSBox ----------------------------------------------

SYSTEM_PATH = '/usr/local/bin:/usr/bin:/bin'
MARKER = b'DOSPAK'

# A dosbox first on the PATH that notes when each DOSBox starts and ends,
# then runs the real one.
NOTING_DOSBOX = '''#!/bin/sh
echo start >> '%(log)s'
'%(real)s' "$@"
status=$?
echo end >> '%(log)s'
exit $status
'''


def most_at_once(log):
    """The most DOSBoxes the noted starts and ends had running at once."""
    running = most = 0
    with open(log) as f:
        for line in f.read().split():
            running += 1 if line == 'start' else -1
            most = max(most, running)
    return most


@test
def dos_programs_run_each_in_its_own_dosbox_side_by_side():
    for tool in ('dosbox', 'nasm'):
        if shutil.which(tool, path=SYSTEM_PATH) is None:
            s.skip('%s is not installed' % tool)
    runs = {}
    with s.Workspace() as ws:
        dospak = ws.path('DOSPAK.COM')
        done = subprocess.run(['nasm', '-f', 'bin', '-o', dospak,
                               os.path.join(os.path.dirname(
                                   os.path.abspath(__file__)), 'dos',
                                   'dospak.asm')], capture_output=True)
        expect(done.returncode == 0, 'nasm failed: %r' % done.stderr)
        c, tmp, bin_dir = ws.path('c'), ws.mkdir('tmp'), ws.mkdir('bin')
        starts = ws.path('dosbox.log')
        with open(os.path.join(bin_dir, 'dosbox'), 'w') as f:
            f.write(NOTING_DOSBOX % {
                'log': starts,
                'real': shutil.which('dosbox', path=SYSTEM_PATH)})
        os.chmod(os.path.join(bin_dir, 'dosbox'), 0o755)
        env = {'TMPDIR': tmp, 'PATH': bin_dir + ':' + SYSTEM_PATH}
        for name, arguments in (('one', ()), ('eight', ('-j', '8'))):
            shutil.rmtree(c, ignore_errors=True)
            os.makedirs(os.path.join(c, 'TOOLS'))
            shutil.copy(dospak, os.path.join(c, 'TOOLS', 'DOSPAK.COM'))
            placed = {}
            for n, rel in enumerate(['A1.ARC', 'A2.ARC', 'BAD.ARC',
                                     'My Collection.arc', 'ONE/B1.ARC',
                                     'ONE/b2.arc', 'TWO/C1.ARC',
                                     'TWO/C2.ARC', 'TWO/C3.ARC']):
                host = os.path.join(c, *rel.split('/'))
                os.makedirs(os.path.dirname(host), exist_ok=True)
                placed[host] = s.put_archive(host, s.distinct_archive(n),
                                             stamp_of(n))
            if os.path.exists(starts):
                os.unlink(starts)
            with tempfile.TemporaryFile() as out:
                proc = subprocess.Popen(
                    [s.kelvaro_path()] + list(arguments), stdin=subprocess.DEVNULL,
                    stdout=out, stderr=out, start_new_session=True,
                    env=s.kelvaro_env({'C': c}, 'C:\\TOOLS\\DOSPAK.COM', env))
                try:
                    proc.wait(timeout=300)
                except subprocess.TimeoutExpired:
                    s.kill_group(proc)
                    proc.wait()
                    raise s.Failure(name + ': the run did not end')
                out.seek(0)
                runs[name] = (proc.returncode, out.read(), b'')
            for host, data in placed.items():
                bad = os.path.basename(host) == 'BAD.ARC'
                target = host if bad else s.renamed(host)
                with open(target, 'rb') as f:
                    expect_equal(f.read(), data if bad else data + MARKER,
                                 '%s: %s (converted once, in place)' %
                                 (name, os.path.relpath(target, c)))
            left = [d for d, _, _ in os.walk(ws.root)
                    if os.path.basename(d).startswith(('.kelvaro-dos-',
                                                       'kelvaro-dosbox-'))]
            expect_equal(left, [], name + ': scratch directories left')
            runs[name + ' at once'] = most_at_once(starts)
    expect_equal(runs['one at once'], 1, 'DOSBoxes at once, one at a time')
    expect(runs['eight at once'] > 1, 'with -j 8 no two DOSBoxes ran at once')
    expect_same_run(runs['one'], runs['eight'], 'DOSPAK under DOSBox')


if __name__ == '__main__':
    s.main()
