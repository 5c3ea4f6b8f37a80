"""pak on archives that Debian's arc makes (stored, packed, squeezed,
crunched and squashed members): pak C converts them, and pak T, pak E and
Debian's unar all read every member back byte for byte."""

import os
import random
import shutil
import subprocess

import e2e_support as s
from e2e_support import expect, expect_equal, test


def text_of(size, seed):
    """Text of `size` bytes: lines of words, as prose repeats itself."""
    rng = random.Random(seed)
    words = ('archive member header crunch squeeze pack store method '
             'distil window match length distance code tree').split()
    out = bytearray()
    while len(out) < size:
        out += (' '.join(rng.choice(words) for _ in range(rng.randint(3, 12)))
                + '\n').encode()
    return bytes(out[:size])


def licence_text():
    for name in ('GPL-3', 'GPL-2', 'Apache-2.0'):
        path = os.path.join('/usr/share/common-licenses', name)
        if os.path.exists(path):
            with open(path, 'rb') as f:
                return f.read()
    return text_of(30000, 1)


def inputs():
    """The files of the round trip: name (8.3) -> bytes."""
    rng = random.Random(1989)
    skewed = random.Random(2)
    block = bytes(rng.randrange(256) for _ in range(8192))
    with open('/bin/ls', 'rb') as f:
        binary = f.read(60 * 1024)
    return {
        'licence.txt': licence_text(),
        'binary.bin': binary,
        'random.bin': bytes(rng.randrange(256) for _ in range(20000)),
        'empty.txt': b'',
        'one.txt': b'x',
        'run.txt': b'A' * 100000,
        'runs.txt': b'A' * 300 + b'B' * 200 + b'xyz' * 5,
        # Squeezed by arc (other skewed bytes arc squeezes in a way that its
        # own extraction then fails on).
        'skew.bin': bytes(skewed.choice(b'aaaaaaaabbbbccd')
                          for _ in range(800)),
        'exact.txt': text_of(8192, 2),
        'over.txt': text_of(8193, 3),
        # The same 8 KB twice: every match reaches back exactly 8192 bytes.
        'far.bin': block + block,
    }


def write_inputs(folder, files):
    for name, data in files.items():
        path = os.path.join(folder, name)
        with open(path, 'wb') as f:
            f.write(data)
        s.set_stamp(path, s.STAMP_1989)


def make_arc(folder, archive, command, names):
    proc = subprocess.run(['arc', command, archive] + names, cwd=folder,
                          capture_output=True, timeout=60)
    expect(proc.returncode == 0, 'arc %s failed: %r' % (command, proc.stdout))
    with open(os.path.join(folder, archive), 'rb') as f:
        return f.read()


def unar_member(path, index):
    """Member `index` of the archive as unar extracts it. unar 1.10.1
    crashes now and then on crunched members, so one member is taken a run
    and a failed run tried again."""
    for _ in range(8):
        proc = subprocess.run(['unar', '-q', '-o', '-', '-i', path, str(index)],
                              capture_output=True, timeout=60)
        if proc.returncode == 0:
            return proc.stdout
    raise s.Failure('unar cannot extract member %d of %s: %r' %
                    (index, path, proc.stderr[-300:]))


@test
def arc_archives_convert_and_read_back_everywhere():
    if not shutil.which('arc') or not shutil.which('unar'):
        s.skip("Debian's arc and unar are needed")
    files = inputs()
    with s.Workspace() as ws:
        source = ws.mkdir('files')
        write_inputs(source, files)
        names = sorted(files)
        # 'a' picks stored, packed, squeezed or crunched for each file;
        # 'aq' squashes instead of crunching.
        archives = {'CRUNCH.ARC': make_arc(source, 'CRUNCH.ARC', 'a', names),
                    'SQUASH.ARC': make_arc(source, 'SQUASH.ARC', 'aq', names)}
        methods = set()
        for archive, before in archives.items():
            members, _, _ = s.read_archive(before)
            methods |= {m.method for m in members}
            expect_equal(sorted(m.name.decode() for m in members), names,
                         'members arc wrote into ' + archive)
            path = os.path.join(source, archive)
            done = s.run_pak('C', '-v', path)
            with open(path, 'rb') as f:
                after = f.read()
            saved = (len(before) - len(after)) * 100 // len(before)
            expect_equal((done.returncode, done.stderr), (0, b''),
                         'pak C ' + archive)
            expect(done.stdout.decode().startswith(
                '%s: %d members, %d -> %d bytes, ' %
                (path, len(names), len(before), len(after))) and
                   'saved' in done.stdout.decode(),
                   'the line of pak C: %r (%d%% saved)' % (done.stdout, saved))
            s.check_converted(after, before, archive,
                              {n.encode(): d for n, d in files.items()})
            expect(len(after) < len(before), '%s did not shrink: %d >= %d' %
                   (archive, len(after), len(before)))
            check_extracted_stamps(ws, path, files)
            converted, _, _ = s.read_archive(after)
            for index, member in enumerate(converted):
                expect_equal(unar_member(path, index),
                             files[member.name.decode()],
                             'unar on %s of %s' % (member.name, archive))
        expect({2, 3, 4, 8, 9} <= methods,
               'arc wrote only the methods %r' % sorted(methods))


def check_extracted_stamps(ws, path, files):
    """pak E gives every file its stamp back."""
    target = ws.mkdir('out-' + os.path.basename(path))
    done = s.run_pak('E', '-d', target, path)
    expect_equal((done.returncode, done.stderr), (0, b''), 'pak E')
    for name in files:
        extracted = os.path.join(target, name)
        expect_equal(s.describe_epoch(s.mtime(extracted)),
                     s.describe_epoch(s.local_epoch(s.STAMP_1989)),
                     'stamp of extracted ' + name)


@test
def lower_case_letters_relative_paths_and_the_current_directory():
    with s.Workspace() as ws:
        folder = ws.mkdir('here')
        data = s.put_archive(os.path.join(folder, 'old.arc'), 'MIXED.ARC')
        for letter in ('c', 't', 'l'):
            done = s.run_pak(letter, 'old.arc', cwd=folder)
            expect_equal((done.returncode, done.stderr), (0, b''),
                         'pak ' + letter)
        with open(os.path.join(folder, 'old.arc'), 'rb') as f:
            s.check_converted(f.read(), data, 'old.arc')
        out = ws.mkdir('here', 'out')
        done = s.run_pak('e', '../old.arc', cwd=out)
        expect_equal((done.returncode, done.stderr), (0, b''), 'pak e')
        expect_equal(sorted(os.listdir(out)),
                     ['rand.bin', 'runs.txt', 'skew.bin', 'tiny.txt'],
                     'extracted into the current directory')


@test
def listing_names_every_member_and_the_totals():
    with s.Workspace() as ws:
        path = ws.path('MIXED.ARC')
        s.put_archive(path, 'MIXED.ARC')
        expect_equal(s.run_pak('C', path).returncode, 0, 'pak C')
        done = s.run_pak('L', path)
        expect_equal(done.returncode, 0, 'pak L')
        lines = done.stdout.decode().splitlines()
        expect(all(len(line) <= 80 for line in lines), 'lines over 80')
        expect_equal(lines[0], 'Archive: ' + path, 'first line')
        rows = {line.split()[0]: line.split() for line in lines[3:7]}
        expect_equal(sorted(rows), ['rand.bin', 'runs.txt', 'skew.bin',
                                    'tiny.txt'], 'members listed')
        expect_equal(rows['rand.bin'][1:4], ['600', '600', 'Stored'],
                     'rand.bin')
        expect_equal(rows['skew.bin'][5:], ['1989-06-30', '14:37:52', 'C754'],
                     'date, time and CRC of skew.bin')
        expect(lines[-1].startswith('4 members') and ' 1916 ' in lines[-1],
               'totals line %r' % lines[-1])


if __name__ == '__main__':
    s.main()
