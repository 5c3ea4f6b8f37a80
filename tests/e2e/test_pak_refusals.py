"""What pak refuses to convert, and how: exit 1, one line on standard error
naming the file and the reason, the file exactly as it was (bytes,
permissions, stamp), and nothing new beside it."""

import os
import stat
import struct
import subprocess
import threading

import e2e_support as s
from e2e_support import expect, expect_equal, test

# MIXED.ARC: rand.bin stored at 29..629, runs.txt crunched from 658.
MIXED = s.fixture_bytes('MIXED.ARC')


def flipped(data, at, bit=0x10):
    return data[:at] + bytes([data[at] ^ bit]) + data[at + 1:]


def with_sizes(data, packed=None, original=None):
    """The first member's packed and original sizes replaced."""
    out = bytearray(data)
    if packed is not None:
        struct.pack_into('<I', out, 15, packed)
    if original is not None:
        struct.pack_into('<I', out, 25, original)
    return bytes(out)


def second_member_original(data, size):
    out = bytearray(data)
    struct.pack_into('<I', out, 629 + 25, size)
    return bytes(out)


# name, bytes, what the message must say
CONTENT_CASES = [
    ('FLIPPED.ARC', flipped(MIXED, 29 + 300),
     'member rand.bin: CRC mismatch'),
    ('CRUNCHED.ARC', flipped(MIXED, 658 + 7, 0x01), 'member runs.txt: '),
    ('TRUNCATED.ARC', MIXED[:700], 'truncated'),
    ('NOEND.ARC', MIXED[:-2], 'truncated: no end marker'),
    ('TEXT.ARC', b'just some text\n', 'not an ARC or PAK archive'),
    ('EMPTY.ARC', b'', 'not an ARC or PAK archive (the file is empty)'),
    ('HUGE.ARC', with_sizes(MIXED, packed=0xFFFFFFF0, original=0xFFFFFFF0),
     'claims 4294967280 packed bytes'),
    ('BOMB.ARC', second_member_original(MIXED, 0xFFFFFFFF),
     'claims 4294967295 bytes, more than its packed bytes can hold'),
    ('METHOD.ARC', MIXED[:1] + b'\x14' + MIXED[2:], 'unknown method 20'),
    ('NONUL.ARC', MIXED[:2] + b'ABCDEFGHIJKLM' + MIXED[15:],
     'no proper name in the member header at offset 0'),
    ('SPARK.ARC', b'\x1a\x82RISCOS\0\0\0\0\0\0\0' +
     struct.pack('<IHHHI', 1, 0, 0, 0xC0C1, 1) + bytes(12) + b'A\x1a\x80',
     'has a Spark header'),
    ('ENVELOPE.ARC', MIXED + b'\xfe\x03\x00\x00\x01\x00\x00\x00x\xfe\x00',
     'security envelope'),
]


def state_of(path):
    """Bytes (of a regular file), permissions and stamp of an entry, not
    following a link."""
    info = os.lstat(path)
    data = None
    if stat.S_ISREG(info.st_mode):
        with open(path, 'rb') as f:
            data = f.read()
    return data, info.st_mode, info.st_mtime_ns, info.st_ino


def expect_refused(folder, path, reason, prefix=(), args=None):
    entries = sorted(os.listdir(folder))
    before = state_of(path) if os.path.lexists(path) else None
    argv = list(prefix) + [s.pak_path()] + (args or ['C', path])
    done = subprocess.run(argv, capture_output=True, timeout=60)
    expect_equal(done.returncode, 1, 'exit of pak on %s (%r)' %
                 (path, done.stderr))
    lines = done.stderr.decode(errors='replace').splitlines()
    expect(len(lines) == 1, 'not one line on stderr: %r' % lines)
    expect(lines[0].startswith('pak: %s: ' % path), 'message %r' % lines[0])
    expect(reason in lines[0], 'message %r lacks %r' % (lines[0], reason))
    expect_equal(done.stdout, b'', 'output')
    expect_equal(sorted(os.listdir(folder)), entries, 'entries beside it')
    if before is not None:
        expect_equal(state_of(path), before, 'state of ' + path)


@test
def damaged_and_foreign_contents_are_refused():
    with s.Workspace() as ws:
        for name, data, reason in CONTENT_CASES:
            path = ws.path(name)
            s.put_archive(path, data)
            expect_refused(ws.root, path, reason)


@test
def what_is_no_regular_file_is_refused_without_waiting_on_it():
    with s.Workspace() as ws:
        real = ws.path('REAL.ARC')
        s.put_archive(real, 'STORED.ARC')
        link = ws.path('LINK.ARC')
        os.symlink('REAL.ARC', link)
        expect_refused(ws.root, link, 'is a symbolic link')
        expect_equal(os.readlink(link), 'REAL.ARC', 'the link')
        directory = ws.mkdir('DIR.ARC')
        expect_refused(ws.root, directory, 'is a directory')
        # Opening a FIFO to read would wait for a writer; pak must not.
        fifo = ws.path('FIFO.ARC')
        os.mkfifo(fifo)
        for letter in ('C', 'T', 'L'):
            expect_refused(ws.root, fifo, 'is not a regular file',
                           args=[letter, fifo])
        expect_refused(ws.root, '/dev/null', 'is not a regular file')
        missing = ws.path('MISSING.ARC')
        expect_refused(ws.root, missing, 'cannot open: No such file')
        expect_equal(s.run_pak('T', real).returncode, 0, 'the link target')


@test
def read_only_archives_are_refused_even_to_root():
    with s.Workspace(mode=0o777) as ws:
        path = ws.path('RO.ARC')
        s.put_archive(path, 'MIXED.ARC')
        os.chmod(path, 0o444)
        expect_refused(ws.root, path, 'is read-only')


@test
def archives_read_only_to_this_user_are_refused():
    s.need_root('the archive is owned by root, then by uid 65534')
    with s.Workspace(mode=0o777) as ws:
        path = ws.path('RO.ARC')
        s.put_archive(path, 'MIXED.ARC')
        # Writable by its owner, root, but not by uid 65534.
        os.chmod(path, 0o644)
        expect_refused(ws.root, path, 'is read-only to this user',
                       prefix=s.NOBODY)
        # Owned by 65534 without the owner's write bit.
        os.chown(path, 65534, 65534)
        os.chmod(path, 0o464)
        expect_refused(ws.root, path, 'is read-only', prefix=s.NOBODY)


@test
def a_directory_without_room_for_the_new_file_or_an_unreadable_file():
    s.need_root('the directory is root\'s and the archive uid 65534\'s')
    with s.Workspace(mode=0o755) as ws:
        path = ws.path('X.ARC')
        s.put_archive(path, 'MIXED.ARC')
        os.chown(path, 65534, 65534)
        expect_refused(ws.root, path, 'cannot create a new file beside it',
                       prefix=s.NOBODY)
        secret = ws.path('SECRET.ARC')
        s.put_archive(secret, 'MIXED.ARC')
        os.chmod(secret, 0o600)
        for letter in ('C', 'T'):
            expect_refused(ws.root, secret, 'cannot open: Permission denied',
                           prefix=s.NOBODY, args=[letter, secret])


@test
def failures_while_writing_remove_the_new_file():
    with s.Workspace() as ws:
        path = ws.path('X.ARC')
        s.put_archive(path, 'SQUASHED.ARC')
        for syscall, error, reason in [
                ('write', 'ENOSPC', 'No space left on device'),
                ('fsync', 'EIO', 'Input/output error'),
                ('fchmod', 'EPERM', 'cannot keep its permissions'),
                ('fsetxattr', 'EOPNOTSUPP', 'cannot keep its attribute'),
                ('utimensat', 'EROFS', 'modification time'),
                ('rename,renameat,renameat2', 'EXDEV', 'cannot replace it')]:
            if syscall == 'fsetxattr':
                subprocess.run(['setfattr', '-n', 'user.DOSATTRIB', '-v',
                                '"0x20"', path], check=True)
            strace = ['strace', '-f', '-o', '/dev/null', '-e',
                      'trace=' + syscall, '-e',
                      'inject=%s:error=%s:when=1' % (syscall, error)]
            expect_refused(ws.root, path, reason, prefix=strace)


@test
def an_archive_changed_while_being_converted_is_left_alone():
    """The first fsync of the new file is held back three seconds; as soon
    as the new file appears, the archive is written to by someone else."""
    with s.Workspace() as ws:
        path = ws.path('BIG.ARC')
        s.put_archive(path, s.make_stored_arc(
            [('part%d.txt' % i,
              b''.join(b'line %d of part %d\n' % (j, i) for j in range(8000)))
             for i in range(10)]))
        strace = ['strace', '-f', '-o', '/dev/null', '-e', 'trace=fsync',
                  '-e', 'inject=fsync:delay_enter=3000000:when=1']
        proc = subprocess.Popen(strace + [s.pak_path(), 'C', path],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        appeared = threading.Event()

        def watch():
            while proc.poll() is None:
                if any(s.is_pak_temporary(n) for n in os.listdir(ws.root)):
                    appeared.set()
                    return
                os.sched_yield()

        watcher = threading.Thread(target=watch)
        watcher.start()
        watcher.join(30)
        expect(appeared.is_set(), 'the new file never appeared')
        with open(path, 'ab') as f:
            f.write(b'more')
        changed = state_of(path)
        out, err = proc.communicate(timeout=60)
        expect_equal(proc.returncode, 1, 'exit (%r)' % err)
        expect(b'changed while being converted' in err, err)
        expect_equal(state_of(path), changed, 'the archive as it was changed')
        expect_equal(sorted(os.listdir(ws.root)), ['BIG.ARC'], 'entries')


@test
def one_refused_archive_does_not_stop_the_others():
    with s.Workspace() as ws:
        good = [ws.path('A.ARC'), ws.path('C.ARC')]
        originals = [s.put_archive(good[0], 'MIXED.ARC'),
                     s.put_archive(good[1], 'CRUNCHED.ARC')]
        bad = ws.path('B.ARC')
        s.put_archive(bad, b'no archive')
        done = s.run_pak('C', good[0], bad, good[1])
        expect_equal(done.returncode, 1, 'exit')
        expect_equal(done.stderr.decode(),
                     'pak: %s: not an ARC or PAK archive (no member header at '
                     'offset 0)\n' % bad, 'message')
        for path, original in zip(good, originals):
            with open(path, 'rb') as f:
                s.check_converted(f.read(), original, path)


@test
def wrong_command_lines_are_exit_2():
    with s.Workspace() as ws:
        path = ws.path('X.ARC')
        data = s.put_archive(path, 'STORED.ARC')
        for args in (['X', path], ['CC', path], ['A', path], [], ['C'],
                     ['L', path, '-o'], ['E', path, '-d'], ['--bogus']):
            done = s.run_pak(*args)
            expect_equal(done.returncode, 2, 'exit of %r' % args)
            expect_equal(len(done.stderr.splitlines()), 1,
                         'stderr of %r' % args)
            expect(b'usage: pak' in done.stderr, done.stderr)
        with open(path, 'rb') as f:
            expect_equal(f.read(), data, 'the archive')
        version = b'pak ' + s.project_version().encode()
        for args, wanted in ((['--help'], b'pak C ARCHIVE'),
                             (['-h'], b'pak C ARCHIVE'),
                             (['help'], b'pak C ARCHIVE'),
                             (['C', path, '--help'], b'pak C ARCHIVE'),
                             (['--version', 'x'], version),
                             (['L', '--version'], version)):
            done = s.run_pak(*args)
            expect_equal(done.returncode, 0, 'exit of %r' % args)
            expect(wanted in done.stdout, done.stdout)


if __name__ == '__main__':
    s.main()
