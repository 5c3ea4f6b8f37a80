"""pak on damaged archives, side by side with Debian's unar and arc: cut
short at several points, a byte flipped in a member or a header, names
without their NUL, empty or with control bytes, bytes after the end
records. pak E gives back at least every member that both of them give
back, byte for byte, and says that the archive was damaged. Also ARC 6
subdirectory entries, made here, read by pak and unar alike."""

import os
import random
import shutil
import struct
import subprocess
import tempfile

import e2e_support as s
from e2e_support import expect, expect_equal, test


def member_files():
    """Host name -> bytes, each distinct: text that arc crunches, random
    bytes it stores, skewed bytes it squeezes, runs it packs."""
    rng = random.Random(1984)
    words = ('archive member header crunch squeeze pack store method '
             'salvage damage truncated flipped byte record').split()
    files = {}
    for index in range(7):
        text = ' '.join(rng.choice(words)
                        for _ in range(rng.randint(300, 1500)))
        files['text%d.txt' % index] = ('file %d\n%s\n' % (index, text)).encode()
    files['noise.bin'] = bytes(rng.randrange(256) for _ in range(2500))
    files['skew.bin'] = bytes(rng.choice(b'aaaaaaaabbbbccd')
                              for _ in range(1500))
    files['runs.dat'] = b'R' * 700 + b'S' * 300 + b'tail of the runs'
    return files


def make_arc(folder, files):
    for name, data in files.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
    proc = subprocess.run(['arc', 'a', 'SOURCE.ARC'] + sorted(files),
                          cwd=folder, capture_output=True, timeout=60)
    expect(proc.returncode == 0, 'arc a failed: %r' % proc.stdout)
    with open(os.path.join(folder, 'SOURCE.ARC'), 'rb') as f:
        return f.read()


def header_offsets(data):
    """The offset of every member header of an intact archive."""
    offsets = []
    at = 0
    while data[at + 1] != 0:
        offsets.append(at)
        method = data[at + 1]
        size = struct.unpack_from('<I', data, at + 15)[0]
        at += (25 if method == 1 else 29) + size
    return offsets


def patched(data, at, new):
    return data[:at] + new + data[at + len(new):]


def flipped(data, at):
    return patched(data, at, bytes([data[at] ^ 0x55]))


def damaged_variants(data):
    """(label, bytes, damaged): the table of damage."""
    heads = header_offsets(data)
    third, fifth = heads[2], heads[4]
    sizes = [struct.unpack_from('<I', data, h + 15)[0] for h in heads]
    rng = random.Random(7)
    junk = bytes(rng.randrange(256) for _ in range(90))
    return [
        ('cut at a quarter', data[:len(data) // 4], True),
        ('cut at a half', data[:len(data) // 2], True),
        ('cut at three quarters', data[:len(data) * 3 // 4], True),
        ('cut in a header', data[:fifth + 12], True),
        ('cut between members', data[:fifth], True),
        ('cut before the end marker', data[:-1], True),
        ('a byte flipped in a member', flipped(data, third + 29 + sizes[2] // 2),
         True),
        ('a header marker flipped', patched(data, third, b'\x1b'), True),
        ('a packed size grown', patched(data, third + 15,
                                        struct.pack('<I', sizes[2] + 999)),
         True),
        ('a name without NUL', patched(data, heads[1] + 2, b'ABCDEFGHIJKLM'),
         True),
        ('an empty name', patched(data, heads[3] + 2, b'\0'), True),
        ('a name with control bytes', patched(data, heads[5] + 2, b'\x1b[2J\0'),
         False),
        ('junk after the end marker', data + b'\xfe' + junk, False),
        ('records then junk', data + b'\xfe\x01\x00\x00\x02\x00\x00\x00hi'
         b'\xfe\x00' + junk, False),
    ]


def recovered(folder):
    """Every file under folder: bytes, whatever its name."""
    found = []
    for dirpath, _, names in os.walk(folder):
        for name in names:
            with open(os.path.join(dirpath, name), 'rb') as f:
                found.append(f.read())
    return found


def by_unar(path, target):
    # unar 1.10.1 crashes now and then on crunched members: a run it did
    # not finish is tried again in a fresh folder.
    for _ in range(10):
        shutil.rmtree(target, ignore_errors=True)
        os.mkdir(target)
        proc = subprocess.run(['unar', '-q', '-f', '-D', '-o', target, path],
                              capture_output=True, timeout=60)
        if proc.returncode >= 0:
            break
    return recovered(target)


def by_arc(path, target):
    os.mkdir(target)
    subprocess.run(['arc', 'x', path], cwd=target, capture_output=True,
                   stdin=subprocess.DEVNULL, timeout=60)
    return recovered(target)


@test
def damaged_archives_give_back_every_member_unar_and_arc_give_back():
    if not shutil.which('arc') or not shutil.which('unar'):
        s.skip("Debian's arc and unar are needed")
    files = member_files()
    with s.Workspace() as ws:
        original = make_arc(ws.mkdir('source'), files)
        expect(len({m.method for m in s.read_archive(original)[0]}) >= 3,
               'arc used too few methods')
        wanted = set(files.values())
        for number, (label, data, damaged) in enumerate(
                damaged_variants(original)):
            folder = ws.mkdir('case%d' % number)
            path = os.path.join(folder, 'DAMAGED.ARC')
            with open(path, 'wb') as f:
                f.write(data)
            unar = set(by_unar(path, os.path.join(folder, 'unar'))) & wanted
            arc = set(by_arc(path, os.path.join(folder, 'arc'))) & wanted
            target = os.path.join(folder, 'pak')
            done = s.run_pak('E', '-d', target, path)
            pak = recovered(target)
            # A member extracted under another name than its own is named,
            # and the exit says so, though nothing was damaged.
            renamed = 'control bytes' in label
            expect_equal(done.returncode, 1 if damaged or renamed else 0,
                         '%s: exit of pak E (%r)' % (label, done.stderr))
            expect(not (unar & arc) - set(pak),
                   '%s: pak E gave back %d of the %d members that unar and '
                   'arc both did' % (label, len((unar & arc) & set(pak)),
                                     len(unar & arc)))
            expect(set(pak) <= wanted | {b'hi'},
                   '%s: pak E gave back bytes no member had' % label)
            if damaged:
                expect(done.stderr, '%s: the damage went unnamed' % label)
            seen = s.run_pak('T', path)
            expect_equal(seen.returncode, 1 if damaged else 0,
                         '%s: exit of pak T' % label)
            # L reads headers only: damage inside a member's data shows
            # when it is decoded.
            seen = s.run_pak('L', path)
            expect_equal(seen.returncode,
                         1 if damaged and 'in a member' not in label else 0,
                         '%s: exit of pak L' % label)
            # C never converts a damaged archive, and leaves it as it is.
            converted = s.run_pak('C', path)
            with open(path, 'rb') as f:
                after = f.read()
            if damaged:
                expect_equal((converted.returncode, after), (1, data),
                             '%s: pak C' % label)


@test
def convert_drops_what_follows_the_end_marker_and_says_so():
    with s.Workspace() as ws:
        path = ws.path('LEFT.ARC')
        mixed = s.fixture_bytes('MIXED.ARC')
        # Left over from an older file that began with FE by chance.
        s.put_archive(path, mixed + b'\xfe\x41\x52\x43 old bytes')
        done = s.run_pak('-v', 'C', path)
        expect_equal((done.returncode, done.stderr), (0, b''), 'pak C')
        expect(b'dropped the 14 bytes after the end marker' in done.stdout,
               done.stdout)
        with open(path, 'rb') as f:
            s.check_converted(f.read(), mixed, path)


# --- ARC 6 subdirectory entries, written here for the test ---------------


def arc6_member(name, data, date=0x12DE, clock=0x74BA):
    """A stored member; the CRC as arc computes it."""
    field = name.encode()[:12].ljust(13, b'\0')
    return (b'\x1a\x02' + field +
            struct.pack('<IHHHI', len(data), date, clock, s._crc16_arc(data),
                        len(data)) + data)


def arc6_subdirectory(name, contents):
    """A subdirectory entry (method 0x1E) whose data is the archive of what
    it holds, closed by 1A 1F."""
    inside = contents + b'\x1a\x1f'
    field = name.encode()[:12].ljust(13, b'\0')
    return (b'\x1a\x1e' + field +
            struct.pack('<IHHHI', len(inside), 0x12DE, 0x74BA, 0,
                        len(inside)) + inside)


def tree_of(root):
    found = {}
    for dirpath, dirnames, names in os.walk(root):
        for name in dirnames:
            found[os.path.relpath(os.path.join(dirpath, name), root)] = None
        for name in names:
            full = os.path.join(dirpath, name)
            with open(full, 'rb') as f:
                found[os.path.relpath(full, root)] = f.read()
    return found


@test
def arc6_subdirectories_read_alike_by_pak_and_unar():
    if not shutil.which('unar'):
        s.skip("Debian's unar is needed")
    archive = (arc6_member('TOP.TXT', b'at the top\n') +
               arc6_subdirectory('SUB', arc6_member('ONE.TXT', b'one\n') +
                                 arc6_subdirectory(
                                     'DEEP', arc6_member('TWO.TXT', b'two\n')) +
                                 arc6_member('THREE.TXT', b'three\n')) +
               arc6_subdirectory('EMPTY', b'') +
               arc6_member('LAST.TXT', b'last\n') + b'\x1a\x00')
    with s.Workspace() as ws:
        path = ws.path('TREE.ARC')
        s.put_archive(path, archive)
        unar_target = ws.path('unar')
        proc = subprocess.run(['unar', '-q', '-f', '-D', '-o', unar_target,
                               path], capture_output=True, timeout=60)
        expect_equal(proc.returncode, 0, 'unar: %r' % proc.stderr)
        pak_target = ws.path('pak')
        done = s.run_pak('E', '-d', pak_target, path)
        expect_equal((done.returncode, done.stderr), (0, b''), 'pak E')
        wanted = {'TOP.TXT': b'at the top\n', 'SUB': None,
                  'SUB/ONE.TXT': b'one\n', 'SUB/DEEP': None,
                  'SUB/DEEP/TWO.TXT': b'two\n', 'SUB/THREE.TXT': b'three\n',
                  'EMPTY': None, 'LAST.TXT': b'last\n'}
        expect_equal(tree_of(pak_target), wanted, 'pak E')
        expect_equal(tree_of(unar_target), wanted, 'unar')
        expect_equal(s.run_pak('T', path).returncode, 0, 'pak T')
        listing = s.run_pak('L', path).stdout.decode()
        expect('Member TWO.TXT in subdirectory SUB\\DEEP\\' in listing,
               listing)
        # C cannot keep the empty subdirectory: refused, left as it is.
        done = s.run_pak('C', path)
        expect(done.returncode == 1 and b'holds no member' in done.stderr,
               done.stderr)
        without_empty = archive.replace(arc6_subdirectory('EMPTY', b''), b'')
        s.put_archive(path, without_empty)
        done = s.run_pak('C', path)
        expect_equal((done.returncode, done.stderr), (0, b''), 'pak C')
        with open(path, 'rb') as f:
            members, records, _ = s.read_archive(f.read())
        expect_equal(sorted((kind, number, text) for kind, number, text in
                            records),
                     [(2, 2, b'SUB\\'), (2, 3, b'SUB\\DEEP\\'),
                      (2, 4, b'SUB\\')], 'path records')
        converted = ws.path('converted')
        done = s.run_pak('E', '-d', converted, path)
        expect_equal((done.returncode, done.stderr), (0, b''), 'pak E after C')
        del wanted['EMPTY']
        expect_equal(tree_of(converted), wanted, 'pak E after C')


if __name__ == '__main__':
    s.main()
