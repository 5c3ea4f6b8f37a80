"""What pak keeps: a converted archive keeps its permissions, owner,
extended attributes and stamp; converting it again changes nothing; and
extraction never overwrites a file, never leaves the target directory, and
stamps every file with its member's date and time."""

import os
import stat
import struct
import subprocess

import e2e_support as s
from e2e_support import expect, expect_equal, test


def xattrs(path):
    return {name: os.getxattr(path, name) for name in os.listxattr(path)}


@test
def conversion_keeps_mode_owner_attributes_and_stamp():
    with s.Workspace() as ws:
        path = ws.path('KEEP.ARC')
        original = s.put_archive(path, 'MIXED.ARC', (1991, 4, 9, 8, 30, 0))
        os.chmod(path, 0o640)
        os.chown(path, 65534, 65534)
        subprocess.run(['setfattr', '-n', 'user.DOSATTRIB', '-v', '"0x21"',
                        path], check=True)
        subprocess.run(['setfattr', '-n', 'user.comment', '-v', 'kept',
                        path], check=True)
        before = os.lstat(path)
        done = s.run_pak('-q', 'C', path)
        expect_equal((done.returncode, done.stdout, done.stderr),
                     (0, b'', b''), 'pak -q C')
        after = os.lstat(path)
        expect(after.st_ino != before.st_ino, 'not replaced by a new file')
        with open(path, 'rb') as f:
            s.check_converted(f.read(), original, path)
        expect_equal(stat.S_IMODE(after.st_mode), 0o640, 'mode')
        expect_equal((after.st_uid, after.st_gid), (65534, 65534), 'owner')
        expect_equal(after.st_mtime_ns, before.st_mtime_ns, 'stamp')
        expect_equal(xattrs(path), {'user.DOSATTRIB': b'0x21',
                                    'user.comment': b'kept'}, 'xattrs')
        expect_equal(sorted(os.listdir(ws.root)), ['KEEP.ARC'], 'entries')


@test
def a_user_who_may_not_give_files_away_keeps_them_writable_to_himself():
    """Converted by uid 65534 in a directory of its own: the archive is its
    own and stays so, with its mode and stamp."""
    s.need_root('the archive is handed to uid 65534 first')
    with s.Workspace(mode=0o777) as ws:
        path = ws.path('MINE.ARC')
        original = s.put_archive(path, 'SQUASHED.ARC')
        os.chown(path, 65534, 65534)
        os.chmod(path, 0o600)
        before = os.lstat(path)
        done = subprocess.run(list(s.NOBODY) + [s.pak_path(), 'C', path],
                              capture_output=True, timeout=60)
        expect_equal((done.returncode, done.stderr), (0, b''), 'pak C')
        after = os.lstat(path)
        expect_equal((after.st_uid, stat.S_IMODE(after.st_mode),
                      after.st_mtime_ns),
                     (65534, 0o600, before.st_mtime_ns), 'owner, mode, stamp')
        with open(path, 'rb') as f:
            s.check_converted(f.read(), original, path)


@test
def a_converted_archive_is_left_exactly_as_it_is():
    with s.Workspace() as ws:
        paths = [ws.path(name) for name in s.FIXTURE_NAMES]
        for path, name in zip(paths, s.FIXTURE_NAMES):
            s.put_archive(path, name)
        expect_equal(s.run_pak('C', *paths).returncode, 0, 'first pak C')
        before = {path: os.lstat(path) for path in paths}
        contents = {}
        for path in paths:
            with open(path, 'rb') as f:
                contents[path] = f.read()
        # strace shows whether anything at all was created or renamed.
        trace = ws.path('trace')
        done = subprocess.run(
            ['strace', '-f', '-o', trace, '-e',
             'trace=openat,rename,renameat,renameat2,unlink,unlinkat',
             s.pak_path(), 'C', *paths], capture_output=True, timeout=60)
        expect_equal(done.returncode, 0, 'second pak C (%r)' % done.stderr)
        expect_equal(done.stdout.decode().splitlines(),
                     ['%s: already converted; left as it is' % p
                      for p in paths], 'messages')
        with open(trace) as f:
            calls = [line for line in f
                     if 'O_CREAT' in line or 'rename' in line or 'unlink' in line]
        expect_equal(calls, [], 'files made, renamed or removed')
        for path in paths:
            now = os.lstat(path)
            expect_equal((now.st_ino, now.st_mtime_ns, now.st_ctime_ns),
                         (before[path].st_ino, before[path].st_mtime_ns,
                          before[path].st_ctime_ns), 'untouched ' + path)
            with open(path, 'rb') as f:
                expect(f.read() == contents[path], path + ' changed')


def pak_archive(members, records):
    """A PAK archive of stored members [(name bytes, data)] and extended
    records [(type, member, bytes)], stamped 30 June 1989 14:37:52."""
    out = bytearray(s.make_stored_arc(
        [(name.decode('latin-1'), data) for name, data in members]))
    for kind, member, data in records:
        out += struct.pack('<BBHI', 0xfe, kind, member, len(data)) + data
    return bytes(out) + s.PAK_TRAILER


@test
def extraction_places_members_by_their_paths_and_overwrites_nothing():
    archive = pak_archive(
        [(b'TOP.TXT', b'top\n'), (b'DEEP.TXT', b'deep\n'),
         (b'TAKEN.TXT', b'new\n'), (b'UP.TXT', b'up\n'),
         (b'ABS.TXT', b'abs\n'), (b'LINKED.TXT', b'linked\n')],
        [(1, 0, b'an archive remark'), (2, 2, b'SUB\\DIR\\'),
         (2, 4, b'..\\..\\'), (2, 5, b'\\ETC\\'), (2, 6, b'LINK\\')])
    with s.Workspace() as ws:
        path = ws.path('PATHS.PAK')
        s.put_archive(path, archive)
        target = ws.mkdir('target')
        outside = ws.mkdir('outside')
        os.symlink(outside, os.path.join(target, 'LINK'))
        with open(os.path.join(target, 'TAKEN.TXT'), 'wb') as f:
            f.write(b'precious\n')
        done = s.run_pak('E', '-d', target, path)
        expect_equal(done.returncode, 1, 'exit')
        lines = done.stderr.decode().splitlines()
        expect_equal([line.split(': ')[2] for line in lines],
                     ['member TAKEN.TXT', 'member UP.TXT', 'member ABS.TXT',
                      'member LINKED.TXT'], 'refused members (%r)' % lines)
        expect('exists already; skipped' in lines[0], lines[0])
        expect('leads outside the target directory' in lines[1], lines[1])
        expect('LINK exists and is no directory' in lines[3], lines[3])
        snapshot = s.snapshot(ws.root)
        expect_equal(snapshot['target/TOP.TXT'][1], b'top\n', 'TOP.TXT')
        expect_equal(snapshot['target/SUB/DIR/DEEP.TXT'][1], b'deep\n',
                     'DEEP.TXT')
        expect_equal(snapshot['target/TAKEN.TXT'][1], b'precious\n',
                     'TAKEN.TXT')
        expect_equal(os.listdir(outside), [], 'written through the link')
        expect_equal(sorted(k for k in snapshot if k.startswith('target/')),
                     ['target/LINK', 'target/SUB', 'target/SUB/DIR',
                      'target/SUB/DIR/DEEP.TXT', 'target/TAKEN.TXT',
                      'target/TOP.TXT'], 'entries of the target')
        stamp = s.describe_epoch(s.local_epoch(s.STAMP_1989))
        for rel in ('target/TOP.TXT', 'target/SUB/DIR/DEEP.TXT'):
            expect_equal(s.describe_epoch(s.mtime(ws.path(rel))), stamp,
                         'stamp of ' + rel)


@test
def extraction_gives_names_that_are_no_plain_file_names_safe_ones():
    archive = pak_archive([(b'..', b'a'), (b'C:AUTOEXEC', b'b'),
                           (b'A\\B.TXT', b'c'), (b'OK.TXT', b'd'),
                           (b'TAB\tX', b'e')], [])
    with s.Workspace() as ws:
        path = ws.path('NAMES.PAK')
        s.put_archive(path, archive)
        target = ws.mkdir('target')
        done = s.run_pak('E', '-d', target, path)
        expect_equal(done.returncode, 1, 'exit')
        lines = done.stderr.splitlines()
        expect_equal(len(lines), 4, done.stderr)
        expect(b'member TAB\\x09X: its name is no plain file name; '
               b'extracted as TAB_X' in lines[3], lines[3])
        found = {}
        for name in os.listdir(target):
            with open(os.path.join(target, name), 'rb') as f:
                found[name] = f.read()
        expect_equal(found, {'__': b'a', 'C_AUTOEXEC': b'b', 'A_B.TXT': b'c',
                             'OK.TXT': b'd', 'TAB_X': b'e'}, 'extracted')
        expect_equal(sorted(os.listdir(ws.root)), ['NAMES.PAK', 'target'],
                     'entries beside the target')


@test
def remarks_and_paths_survive_a_conversion():
    archive = pak_archive([(b'A.TXT', b'a' * 5000), (b'B.TXT', b'b\n' * 900)],
                          [(1, 0, b'archive remark'), (2, 2, b'SUB\\')])
    with s.Workspace() as ws:
        path = ws.path('REM.PAK')
        s.put_archive(path, archive)
        expect_equal(s.run_pak('C', path).returncode, 0, 'pak C')
        with open(path, 'rb') as f:
            converted = f.read()
        s.check_converted(converted, archive, path,
                          {b'A.TXT': b'a' * 5000, b'B.TXT': b'b\n' * 900})
        listing = s.run_pak('L', path).stdout.decode().splitlines()
        expect_equal(listing[-2:], ['Archive remark: archive remark',
                                    'Member B.TXT path: SUB\\'], 'listing')


if __name__ == '__main__':
    s.main()
