"""pak under races, odd file systems and hostile names: a directory swapped
for a link during a run never leads it out of its drive; a rename that
fails on FUSE loses no archive; names never put a control byte into its
output; a killed pak's new file is removed by the next pak C, and a
second pak on an archive being rewritten is refused; what cannot
be kept (owner, other names) is said, and attributes that cannot be listed
are kept all the same."""

import os
import select
import signal
import struct
import subprocess
import time

import e2e_support as s
from e2e_support import expect, expect_equal, test

RACE_RUNS = 30
CONTROL_BYTES = (b'\x1b', b'\x07', b'\x9b')


def stored_arc(members):
    """An ARC archive of stored members [(name as bytes, data)], names of
    any bytes (up to 12)."""
    date, clock = s._dos_date_time(s.STAMP_1989)
    out = bytearray()
    for name, data in members:
        out += b'\x1a\x02' + name[:12].ljust(13, b'\0')
        out += struct.pack('<IHHHI', len(data), date, clock,
                           s._crc16_arc(data), len(data))
        out += data
    return bytes(out + s.END_MARKER)


def pak(args, env=None, prefix=(), **kwargs):
    full_env = dict(os.environ)
    full_env.update(env or {})
    return subprocess.run(list(prefix) + [s.pak_path()] + list(args),
                          capture_output=True, env=full_env, timeout=120,
                          **kwargs)


def read(path):
    with open(path, 'rb') as f:
        return f.read()


def start_swapper(folder, first, second):
    """swap_loop exchanging two names of `folder`, once it has begun."""
    program = os.path.join(s.build_dir(), 'tests', 'swap_loop')
    expect(os.access(program, os.X_OK), 'swap_loop is not built')
    proc = subprocess.Popen([program, first, second], cwd=folder,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    ready, _, _ = select.select([proc.stdout], [], [], 10)
    if not ready or proc.stdout.readline() != b'ready\n':
        proc.kill()
        expect(False, 'swap_loop did not start: %r' % proc.stderr.read())
    return proc


def race_a_swapped_directory(convert):
    """SUB is exchanged with a link to a copy outside the drive, in a
    loop, while `convert` (given the drive's root) converts C:\\SUB\\X.ARC:
    the copy stays byte for byte, and nothing new appears beside it."""
    original = s.fixture_bytes('MIXED.ARC')
    with s.Workspace() as ws:
        drive = ws.mkdir('c')
        outside = ws.mkdir('outside')
        env = {'KELVARO_DRIVE_C': drive}
        converted = refused = 0
        for run in range(RACE_RUNS):
            sub = os.path.join(drive, 'SUB')
            if os.path.islink(sub):
                os.rename(sub, os.path.join(drive, 'TMP'))
                os.rename(os.path.join(drive, 'LINK'), sub)
                os.rename(os.path.join(drive, 'TMP'),
                          os.path.join(drive, 'LINK'))
            os.makedirs(sub, exist_ok=True)
            if not os.path.lexists(os.path.join(drive, 'LINK')):
                os.symlink(outside, os.path.join(drive, 'LINK'))
            s.put_archive(os.path.join(sub, 'X.ARC'), original)
            s.put_archive(os.path.join(outside, 'X.ARC'), original)
            swapper = start_swapper(drive, 'SUB', 'LINK')
            try:
                done = convert(drive, env)
            finally:
                swapper.kill()
                swapper.wait()
            expect(read(os.path.join(outside, 'X.ARC')) == original,
                   'run %d: pak changed the copy outside the drive (%r)' %
                   (run, done.stderr))
            expect_equal(os.listdir(outside), ['X.ARC'],
                         'run %d: entries outside the drive' % run)
            if done.returncode == 0:
                converted += 1
            else:
                refused += 1
                said = done.stdout + done.stderr
                expect(b'symbolic link' in said or b'cannot open' in said or
                       b'File not found' in said,
                       'run %d: refusal %r' % (run, said))
        print('     %d runs: %d converted inside the drive, %d refused' %
              (RACE_RUNS, converted, refused))


@test
def a_directory_swapped_for_a_link_never_leads_pak_out_of_its_drive():
    race_a_swapped_directory(lambda drive, env: pak(
        ['C', os.path.join(drive, 'SUB', 'X.ARC')], env))


@test
def nor_when_the_interpreter_hands_pak_the_path():
    """The way a run starts pak: the interpreter resolves C:\\SUB\\X.ARC
    without following links and hands pak the host path; the swap may come
    between the two."""
    interpreter = os.path.join(s.build_dir(), 'kelvaro-command')

    def convert(drive, env):
        full_env = dict(os.environ)
        full_env.update(env)
        return subprocess.run(
            [interpreter, '/C', s.pak_path() + ' C C:\\SUB\\X.ARC'],
            capture_output=True, env=full_env, cwd=drive, timeout=120)

    race_a_swapped_directory(convert)


@test
def links_inside_a_drive_are_refused_and_a_link_above_its_root_works():
    original = s.fixture_bytes('MIXED.ARC')
    with s.Workspace() as ws:
        data = ws.mkdir('data')
        os.symlink(data, ws.path('bbs'))  # the user's own ~/bbs -> /data/bbs
        root = ws.path('bbs', 'c')
        real = os.path.join(data, 'c', 'REAL')
        os.makedirs(real)
        os.symlink('REAL', os.path.join(data, 'c', 'SUB'))
        s.put_archive(os.path.join(real, 'X.ARC'), original)
        env = {'KELVARO_DRIVE_C': root}
        refused = [
            (os.path.join(root, 'SUB', 'X.ARC'),
             'lies beyond a symbolic link inside the drive at ' + root +
             ', which is not followed'),
            (os.path.join(root, 'REAL', '..', '..', 'c', 'REAL', 'X.ARC'),
             'its path leads out of the drive at ' + root),
        ]
        for letter in ('C', 'T'):
            for path, reason in refused:
                done = pak([letter, path], env)
                expect_equal(done.returncode, 1, '%s %s' % (letter, path))
                expect_equal(done.stderr.decode(),
                             'pak: %s: %s\n' % (path, reason),
                             'message of %s %s' % (letter, path))
        # Where the kernel has no openat2, the same walk one name at a time.
        if s.shutil.which('strace'):
            strace = ['strace', '-f', '-o', '/dev/null', '-e',
                      'inject=openat2:error=ENOSYS']
            done = pak(['T', refused[0][0]], env, prefix=strace)
            expect_equal(done.stderr.decode(),
                         'pak: %s: %s\n' % refused[0], 'without openat2')
            done = pak(['T', os.path.join(root, 'REAL', 'X.ARC')], env,
                       prefix=strace)
            expect_equal(done.returncode, 0, 'without openat2, no link')
        expect_equal(read(os.path.join(real, 'X.ARC')), original, 'archive')
        # Through the link above the root, and outside any drive as ever.
        done = pak(['C', os.path.join(root, 'REAL', 'X.ARC')], env)
        expect_equal((done.returncode, done.stderr), (0, b''), 'above root')
        s.check_converted(read(os.path.join(real, 'X.ARC')), original)
        s.put_archive(os.path.join(real, 'X.ARC'), original)
        done = pak(['C', os.path.join(root, 'SUB', 'X.ARC')])
        expect_equal((done.returncode, done.stderr), (0, b''), 'no drive')


@test
def control_bytes_of_names_never_reach_redirected_output():
    osc = b'\x1b]0;owned\x07'
    csi = b'\x1b[2J\x9b2J'
    with s.Workspace() as ws:
        folder = ws.mkdir(os.fsdecode(b'dir' + osc))
        good = os.path.join(os.fsencode(folder), b'ok' + csi + b'.arc')
        with open(good, 'wb') as f:
            f.write(stored_arc([(b'A\x1b[2J', b'one'), (b'B\x9b2J', b'two'),
                                (b'C\x07\x1b]0;x', b'three')]))
        bad = os.path.join(os.fsencode(folder), b'bad' + osc + b'.arc')
        with open(bad, 'wb') as f:
            f.write(b'no archive')
        missing = os.path.join(os.fsencode(folder), b'gone' + csi)
        target = os.fsencode(ws.mkdir('out'))
        runs = [[b'C', good], [b'C', good], [b'C', bad, missing],
                [b'T', good, bad], [b'L', good], [b'E', good, target],
                [b'E', good, target], [b'E', good, missing], [csi, good]]
        seen = b''
        for run in runs:
            with open(ws.path('out.log'), 'wb') as out, \
                    open(ws.path('err.log'), 'wb') as err:
                subprocess.run([os.fsencode(s.pak_path())] + run, stdout=out,
                               stderr=err, timeout=60)
            logged = read(ws.path('out.log')) + read(ws.path('err.log'))
            for control in CONTROL_BYTES:
                expect(control not in logged, '%r in the output of %r: %r' %
                       (control, run, logged))
            seen += logged
        for shown in (b'ok\\x1B[2J\\x9B2J.arc: already converted',
                      b'bad\\x1B]0;owned\\x07.arc: not an ARC',
                      b'B\\x9B2J', b'dir\\x1B]0;owned\\x07/gone'):
            expect(shown in seen, '%r not shown in %r' % (shown, seen))


def wait_for_written_temporary(folder, proc):
    while proc.poll() is None:
        for name in os.listdir(folder):
            try:
                if (s.is_pak_temporary(name) and
                        os.lstat(os.path.join(folder, name)).st_size > 0):
                    return name
            except FileNotFoundError:
                pass
        os.sched_yield()
    return None


def dead_pid():
    """The PID of a process that has ended."""
    proc = subprocess.Popen(['true'])
    proc.wait()
    return proc.pid


def start_held_conversion(path):
    """pak C of `path` with its first write-out held back for 3 s; returns
    the process (strace) and the name of its new file, once written to."""
    proc = subprocess.Popen(
        ['strace', '-f', '-o', '/dev/null', '-e', 'trace=fsync', '-e',
         'inject=fsync:delay_enter=3000000:when=1', s.pak_path(), 'C', path],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    left = wait_for_written_temporary(os.path.dirname(path), proc)
    expect(left is not None, 'pak ended before its new file appeared')
    return proc, left


def many_member_arc():
    return s.make_stored_arc(
        [('part%d.txt' % i, b''.join(b'line %d of %d\n' % (j, i)
                                     for j in range(4000)))
         for i in range(6)])


@test
def a_later_pak_c_removes_what_a_killed_pak_left():
    """kill -9 and SIGQUIT leave pak's new file, named after the archive;
    the next pak C of that archive removes it and says so, and leaves alone
    what is no leftover of its own: another archive's, a numbered one."""
    original = many_member_arc()
    with s.Workspace() as ws:
        for number in (signal.SIGKILL, signal.SIGQUIT):
            folder = ws.mkdir('sig%d' % number)
            path = os.path.join(folder, 'X.ARC')
            s.put_archive(path, original)
            proc, left = start_held_conversion(path)
            expect_equal(left, '.pak-X.ARC.tmp', 'the new file')
            with open('/proc/%d/task/%d/children' % (proc.pid, proc.pid)) as f:
                os.kill(int(f.read().split()[0]), number)
            proc.wait(timeout=60)
            expect(left in os.listdir(folder), 'nothing left to remove')
            kept = ['.pak-Y.ARC.tmp',                 # another archive's
                    '.pak-%d-7.tmp' % dead_pid()]     # of an extraction
            for name in kept:
                s.put_file(os.path.join(folder, name))
            done = pak(['C', path])
            expect_equal(done.returncode, 0, 'pak C again (%r)' % done.stderr)
            expect_equal(
                done.stderr.decode(),
                'pak: %s: note: removed %s, left beside it by a pak that was '
                'killed\n' % (path, left), 'notes')
            expect_equal(sorted(os.listdir(folder)), sorted(['X.ARC'] + kept),
                         'entries after pak C')
            s.check_converted(read(path), original)


@test
def a_second_pak_on_an_archive_being_rewritten_is_refused():
    """While one pak C works on an archive, a second pak C, A or D of it is
    refused at once and changes nothing; the first one finishes."""
    original = many_member_arc()
    with s.Workspace() as ws:
        path = ws.path('X.ARC')
        s.put_archive(path, original)
        addition = ws.path('NEW.TXT')
        s.put_file(addition, b'added\n')
        proc, _ = start_held_conversion(path)
        for args in (['C', path], ['A', path, addition],
                     ['D', path, 'PART1.TXT']):
            done = pak(args)
            expect_equal((done.returncode, done.stderr),
                         (1, b'pak: %s: is being rewritten by another pak; '
                          b'left as it is\n' % path.encode()),
                         'pak %s meanwhile' % args[0])
            expect_equal(read(path), original, 'after pak %s' % args[0])
        expect_equal(proc.wait(timeout=60), 0, 'the first pak C')
        s.check_converted(read(path), original)
        expect_equal(sorted(os.listdir(ws.root)), ['NEW.TXT', 'X.ARC'],
                     'entries after both')


@test
def what_stands_in_the_new_files_way_is_left_and_said():
    """A link or a directory under the new file's name is no leftover: the
    archive is refused, and both are left as they were."""
    original = s.fixture_bytes('MIXED.ARC')
    with s.Workspace() as ws:
        path = ws.path('X.ARC')
        s.put_archive(path, original)
        hidden = ws.path('.pak-X.ARC.tmp')
        for make, undo in ((lambda: os.symlink('X.ARC', hidden), os.unlink),
                           (lambda: os.mkdir(hidden), os.rmdir)):
            make()
            done = pak(['C', path])
            expect_equal(done.returncode, 1, 'exit (%r)' % done.stderr)
            expect(b'.pak-X.ARC.tmp is in the way' in done.stderr,
                   'refusal %r' % done.stderr)
            expect_equal(read(path), original, 'archive')
            expect(os.path.lexists(hidden), 'the thing in the way removed')
            undo(hidden)


@test
def a_rename_that_fails_on_fuse_keeps_the_archive():
    """FUSE by default hides a rename's target that is still open and
    deletes it when it is closed; the rename then fails. pak has closed
    the archive before, so it stays, unchanged."""
    original = s.fixture_bytes('MIXED.ARC')
    with s.Workspace() as ws:
        source = ws.mkdir('source')
        s.put_archive(os.path.join(source, 'RENFAIL.ARC'), original)
        s.put_archive(os.path.join(source, 'GOOD.ARC'), original)
        mount_point, daemon = s.mount_faulty(ws, source)
        try:
            for run in range(5):
                path = os.path.join(mount_point, 'RENFAIL.ARC')
                done = pak(['C', path])
                expect_equal(done.returncode, 1, 'run %d: exit' % run)
                expect(b'cannot replace it: Input/output error' in
                       done.stderr, 'run %d: %r' % (run, done.stderr))
                expect_equal(read(path), original, 'run %d: archive' % run)
            done = pak(['C', os.path.join(mount_point, 'GOOD.ARC')])
            expect_equal((done.returncode, done.stderr), (0, b''),
                         'a rename that works')
        finally:
            s.unmount_faulty(mount_point, daemon)
        expect_equal(sorted(os.listdir(source)), ['GOOD.ARC', 'RENFAIL.ARC'],
                     'entries of the source')
        expect_equal(read(os.path.join(source, 'RENFAIL.ARC')), original,
                     'the archive in the source')
        s.check_converted(read(os.path.join(source, 'GOOD.ARC')), original)


@test
def attributes_that_cannot_be_listed_are_kept_by_name():
    if not s.shutil.which('strace') or not s.shutil.which('setfattr'):
        s.skip('strace and setfattr are needed')
    with s.Workspace() as ws:
        path = ws.path('X.ARC')
        original = s.put_archive(path, 'MIXED.ARC')
        set_attr = subprocess.run(['setfattr', '-n', 'user.DOSATTRIB', '-v',
                                   '"0x21"', path], capture_output=True)
        if set_attr.returncode != 0:
            s.skip('no user attributes here: %r' % set_attr.stderr)
        strace = ['strace', '-f', '-o', '/dev/null', '-e',
                  'inject=flistxattr:error=EOPNOTSUPP']
        done = pak(['C', path], prefix=strace)
        expect_equal((done.returncode, done.stderr), (0, b''), 'pak C')
        s.check_converted(read(path), original)
        expect_equal(os.getxattr(path, 'user.DOSATTRIB'), b'0x21',
                     'the attribute')


@test
def an_owner_that_cannot_be_kept_is_said():
    s.need_root('to give an archive to uid 1000 and convert it as another')
    with s.Workspace(mode=0o777) as ws:
        path = ws.path('X.ARC')
        original = s.put_archive(path, 'MIXED.ARC')
        os.chmod(path, 0o666)
        os.chown(path, 1000, 1000)
        done = pak(['C', path], prefix=s.NOBODY)
        expect_equal(done.returncode, 0, 'exit (%r)' % done.stderr)
        expect_equal(done.stderr.decode().splitlines(), [
            'pak: %s: note: its owner uid 1000 could not be kept; it now belongs '
            'to uid %d' % (path, s.NOBODY_ID),
            'pak: %s: note: its group gid 1000 could not be kept; it is now '
            'gid %d' % (path, s.NOBODY_ID)], 'notes')
        s.check_converted(read(path), original)
        # Kept where it can be: as root, nothing to say.
        s.put_archive(path, original)
        os.chown(path, 1000, 1000)
        done = pak(['C', path])
        expect_equal((done.returncode, done.stderr), (0, b''), 'as root')
        expect_equal(os.stat(path).st_uid, 1000, 'owner kept by root')


@test
def a_file_with_several_names_is_converted_under_one_and_says_so():
    with s.Workspace() as ws:
        path = ws.path('X.ARC')
        original = s.put_archive(path, 'MIXED.ARC')
        os.link(path, ws.path('OTHER.ARC'))
        done = pak(['C', path])
        expect_equal(done.returncode, 0, 'exit')
        expect_equal(done.stderr.decode(),
                     'pak: %s: note: 1 other name of the file keeps the old '
                     'archive\n' % path,
                     'note')
        s.check_converted(read(path), original)
        expect_equal(read(ws.path('OTHER.ARC')), original, 'the other name')
        os.link(ws.path('OTHER.ARC'), ws.path('THIRD.ARC'))
        os.link(ws.path('OTHER.ARC'), ws.path('FOURTH.ARC'))
        done = pak(['C', ws.path('OTHER.ARC')])
        expect(b'note: 2 other names of the file keep the old archive' in
               done.stderr, done.stderr)


if __name__ == '__main__':
    s.main()
