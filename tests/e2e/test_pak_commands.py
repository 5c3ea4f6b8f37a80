"""pak A, D and P, members picked by wildcards, E -d and -o: archives that
pak makes or changes read back the same through Debian's unar and pak E."""

import os
import random
import shutil
import subprocess

import e2e_support as s
from e2e_support import expect, expect_equal, test


def files_to_add():
    """Host name -> bytes: text, a run, random bytes, an empty file, and
    names that need making into DOS names."""
    rng = random.Random(22)
    text = b''.join(b'line %d of a text that repeats itself\n' % (i % 41)
                    for i in range(3000))
    return {
        'readme.txt': text,
        'Long Name.text': text[:5000] + b'tail',
        'runs.bin': b'\0' * 40000 + b'\xff' * 100,
        'noise.dat': bytes(rng.randrange(256) for _ in range(9000)),
        'empty': b'',
    }


DOS_NAMES = {'readme.txt': 'README.TXT', 'Long Name.text': 'LONG_NAM.TEX',
             'runs.bin': 'RUNS.BIN', 'noise.dat': 'NOISE.DAT',
             'empty': 'EMPTY'}


def write_files(folder, files):
    for name, data in files.items():
        path = os.path.join(folder, name)
        with open(path, 'wb') as f:
            f.write(data)
        s.set_stamp(path, s.STAMP_1989)


def unar_files(path, ws):
    """{name: bytes} of what unar extracts from the archive."""
    target = ws.mkdir('unar-' + os.path.basename(path))
    for _ in range(8):
        shutil.rmtree(target)
        os.mkdir(target)
        proc = subprocess.run(['unar', '-q', '-f', '-D', '-o', target, path],
                              capture_output=True, timeout=60)
        if proc.returncode == 0:
            break
    expect_equal(proc.returncode, 0, 'unar on %s: %r' % (path, proc.stderr))
    found = {}
    for name in os.listdir(target):
        with open(os.path.join(target, name), 'rb') as f:
            found[name] = f.read()
    return found


def pak_files(path, target):
    done = s.run_pak('E', '-d', target, path)
    expect_equal((done.returncode, done.stderr), (0, b''), 'pak E')
    found = {}
    for name in os.listdir(target):
        with open(os.path.join(target, name), 'rb') as f:
            found[name] = f.read()
    return found


@test
def added_files_read_back_through_unar_and_pak():
    if not shutil.which('unar'):
        s.skip("Debian's unar is needed")
    files = files_to_add()
    with s.Workspace() as ws:
        source = ws.mkdir('files')
        write_files(source, files)
        archive = ws.path('NEW.PAK')
        done = s.run_pak('-v', 'A', archive,
                         *[os.path.join(source, n) for n in sorted(files)])
        expect_equal((done.returncode, done.stderr), (0, b''), 'pak A')
        line = done.stdout.decode()
        expect(line.startswith('%s: 5 files added, %d -> ' %
                               (archive, sum(map(len, files.values())))),
               'the line of pak A: %r' % line)
        wanted = {DOS_NAMES[n]: d for n, d in files.items()}
        with open(archive, 'rb') as f:
            members, _, has_trailer = s.read_archive(f.read())
        expect(has_trailer, 'no PAK trailer')
        expect_equal({m.method for m in members} <= {2, 11}, True,
                     'methods %r' % [m.method for m in members])
        expect_equal(unar_files(archive, ws), wanted, 'unar')
        expect_equal(pak_files(archive, ws.mkdir('pak')), wanted, 'pak E')
        stamp = s.describe_epoch(s.local_epoch(s.STAMP_1989))
        expect_equal(s.describe_epoch(s.mtime(ws.path('pak', 'README.TXT'))),
                     stamp, 'stamp kept')
        # Adding again replaces a member in its place and adds one more.
        with open(os.path.join(source, 'readme.txt'), 'wb') as f:
            f.write(b'a new readme\n')
        with open(os.path.join(source, 'more.txt'), 'wb') as f:
            f.write(b'more\n')
        done = s.run_pak('a', '-v', archive, os.path.join(source, 'readme.txt'),
                         os.path.join(source, 'more.txt'))
        expect_equal((done.returncode, done.stderr), (0, b''), 'second pak A')
        expect(b'(1 replacing a member)' in done.stdout, done.stdout)
        with open(archive, 'rb') as f:
            names = [m.name for m in s.read_archive(f.read())[0]]
        expect_equal(names, [b'LONG_NAM.TEX', b'EMPTY', b'NOISE.DAT',
                             b'README.TXT', b'RUNS.BIN', b'MORE.TXT'],
                     'members after the second A')
        wanted.update({'README.TXT': b'a new readme\n', 'MORE.TXT': b'more\n'})
        expect_equal(unar_files(archive, ws), wanted, 'unar after A')


@test
def add_refuses_colliding_names_and_unreadable_files_whole():
    with s.Workspace() as ws:
        source = ws.mkdir('files')
        write_files(source, {'a.txt': b'one', 'A.TXT': b'two',
                             'b.txt': b'three'})
        archive = ws.path('X.PAK')
        for args, reason in (
                (['a.txt', 'A.TXT'], b'would both be the member A.TXT'),
                (['b.txt', 'missing.txt'], b'No such file'),
                (['b.txt', '.'], b'is a directory')):
            done = s.run_pak('A', archive, *args, cwd=source)
            expect_equal(done.returncode, 1, 'exit of %r' % args)
            expect(reason in done.stderr, done.stderr)
            expect(not os.path.exists(archive), 'archive made by %r' % args)
        expect_equal(sorted(os.listdir(ws.root)), ['files'],
                     'entries left behind')


@test
def delete_print_and_wildcards():
    with s.Workspace() as ws:
        source = ws.mkdir('files')
        files = files_to_add()
        write_files(source, files)
        archive = ws.path('W.PAK')
        done = s.run_pak('-q', '-v', 'A', archive, *sorted(files), cwd=source)
        expect_equal((done.returncode, done.stdout), (0, b''), 'pak -q -v A')
        listing = s.run_pak('L', archive, '*.T*', 'E?PTY').stdout.decode()
        listed = [line.split()[0] for line in listing.splitlines()[3:-2]]
        expect_equal(listed, ['LONG_NAM.TEX', 'EMPTY', 'README.TXT'],
                     'listed by wildcards')
        done = s.run_pak('P', archive, 'readme.*', 'runs.bin')
        expect_equal((done.returncode, done.stdout),
                     (0, files['readme.txt'] + files['runs.bin']), 'pak P')
        done = s.run_pak('T', archive, 'nothing.*')
        expect_equal(done.returncode, 1, 'T of a pattern matching nothing')
        expect(b'no member matches nothing.*' in done.stderr, done.stderr)
        done = s.run_pak('D', archive, '*.t*', 'noise.dat', '-v')
        expect_equal(done.returncode, 0, 'pak D: %r' % done.stderr)
        expect(done.stdout.startswith(b'%s: 3 members deleted, ' %
                                      archive.encode()), done.stdout)
        with open(archive, 'rb') as f:
            names = [m.name for m in s.read_archive(f.read())[0]]
        expect_equal(names, [b'EMPTY', b'RUNS.BIN'], 'members left')
        expect_equal(s.run_pak('T', archive).returncode, 0, 'pak T after D')
        with open(archive, 'rb') as f:
            before = f.read()
        done = s.run_pak('D', archive, 'NONE.TXT')
        expect_equal(done.returncode, 1, 'D of a name matching nothing')
        with open(archive, 'rb') as f:
            expect_equal(f.read(), before, 'archive after a refused D')
        expect_equal(sorted(os.listdir(ws.root)), ['W.PAK', 'files'],
                     'entries left behind')


@test
def extract_into_a_new_directory_and_overwrite_on_request():
    with s.Workspace() as ws:
        archive = ws.path('M.ARC')
        s.put_archive(archive, 'MIXED.ARC')
        target = ws.path('new', 'deeper')
        done = s.run_pak('E', archive, '-d', target)
        expect_equal((done.returncode, done.stderr), (0, b''), 'pak E -d')
        expect_equal(sorted(os.listdir(target)),
                     ['rand.bin', 'runs.txt', 'skew.bin', 'tiny.txt'],
                     'extracted')
        with open(os.path.join(target, 'tiny.txt'), 'wb') as f:
            f.write(b'changed')
        done = s.run_pak('E', archive, '-d', target, 'tiny.txt', 'runs.txt')
        expect_equal(done.returncode, 1, 'exit with files skipped')
        expect_equal(len(done.stderr.splitlines()), 2, done.stderr)
        expect(b'tiny.txt exists already; skipped' in done.stderr,
               done.stderr)
        with open(os.path.join(target, 'tiny.txt'), 'rb') as f:
            expect_equal(f.read(), b'changed', 'skipped file')
        done = s.run_pak('E', '-o', archive, '-d', target, 'tiny.txt')
        expect_equal((done.returncode, done.stderr), (0, b''), 'pak E -o')
        with open(os.path.join(target, 'tiny.txt'), 'rb') as f:
            expect_equal(f.read(), b'x', 'overwritten file')
        expect_equal(sorted(os.listdir(target)),
                     ['rand.bin', 'runs.txt', 'skew.bin', 'tiny.txt'],
                     'no file left beside them')


@test
def convert_says_the_other_names_of_a_file_keep_the_old_archive():
    with s.Workspace() as ws:
        path = ws.path('LINKED.ARC')
        original = s.put_archive(path, 'MIXED.ARC')
        other = ws.path('OTHER.ARC')
        os.link(path, other)
        done = s.run_pak('C', path)
        expect_equal(done.returncode, 0, 'pak C: %r' % done.stderr)
        expect_equal(done.stderr.decode(),
                     'pak: %s: note: 1 other name of the file keeps the old '
                     'archive\n' % path, 'the note')
        with open(other, 'rb') as f:
            expect_equal(f.read(), original, 'the other name')
        with open(path, 'rb') as f:
            s.check_converted(f.read(), original, path)


if __name__ == '__main__':
    s.main()
