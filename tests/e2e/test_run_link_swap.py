"""A directory of drive C: swapped for a symbolic link to a copy of it
outside the drives, back and forth as fast as a small program can
(swap_loop.cc), while a run converts the archive in it: whichever moment
the swap meets, the archiver never works on the copy outside, which stays
byte for byte as it was, and no archive is renamed .PAK that the archiver
did not convert. Thirty runs each, with the host pak and with a DOS
archiver under DOSBox; a link above the drive's root (the drive named
through a link of the user's own) is followed as ever."""

import os
import subprocess
import tempfile

import e2e_support as s
from e2e_support import expect, expect_equal, test

RUNS = 30
MARKER = b'DOSPAK'
SYSTEM_PATH = '/usr/bin:/bin'
HERE = os.path.dirname(os.path.abspath(__file__))


def swapper():
    return os.path.join(s.build_dir(), 'tests', 'swap_loop')


def lay_out(ws, index):
    """Drive C: reached through a link of the user's own; C:\\SUB\\X.ARC and,
    beside SUB, SUBLINK, a link to a copy of SUB outside the drive. Returns
    (drive as named, its real root, the archive's bytes, the copy)."""
    real_root = os.path.join(ws, 'data', 'c')
    os.makedirs(os.path.join(real_root, 'SUB'))
    drive = os.path.join(ws, 'bbs')
    os.symlink(real_root, drive)
    original = s.put_archive(os.path.join(real_root, 'SUB', 'X.ARC'),
                             s.distinct_archive(index))
    outside = os.path.join(ws, 'outside', 'SUB')
    os.makedirs(outside)
    s.put_archive(os.path.join(outside, 'X.ARC'), s.distinct_archive(index))
    os.symlink(outside, os.path.join(real_root, 'SUBLINK'))
    return drive, real_root, original, outside


def check_outside_untouched(outside, original, what):
    expect_equal(sorted(os.listdir(outside)), ['X.ARC'],
                 '%s: files outside the drive' % what)
    with open(os.path.join(outside, 'X.ARC'), 'rb') as f:
        expect(f.read() == original,
               '%s: the copy outside the drive was changed' % what)


def check_inside(real_root, original, is_converted, what):
    """The archive is in the real SUB once, under whichever of its two names
    the swap left it: .PAK only when converted."""
    sub = os.path.join(real_root, 'SUB')
    if os.path.islink(sub):
        sub = os.path.join(real_root, 'SUBLINK')
    names = sorted(os.listdir(sub))
    expect(names in (['X.ARC'], ['X.PAK']), '%s: SUB holds %r' % (what,
                                                                  names))
    with open(os.path.join(sub, names[0]), 'rb') as f:
        data = f.read()
    if names[0] == 'X.PAK':
        expect(is_converted(data, original),
               '%s: renamed .PAK but not converted' % what)
    else:
        expect(data == original or is_converted(data, original),
               '%s: X.ARC damaged' % what)
    return names[0] == 'X.PAK'


def race(pak_for, is_converted, extra_env=None):
    renamed = 0
    for index in range(RUNS):
        what = 'run %d' % (index + 1)
        with tempfile.TemporaryDirectory() as ws:
            drive, real_root, original, outside = lay_out(ws, index)
            pak = pak_for(real_root)
            swapping = subprocess.Popen(
                [swapper(), 'SUB', 'SUBLINK'], cwd=real_root,
                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                expect_equal(swapping.stdout.readline(), b'ready\n',
                             'the swapper started')
                result = s.run_kelvaro({'C': drive}, pak=pak,
                                       extra_env=extra_env, timeout=120)
            finally:
                swapping.kill()
                swapping.communicate(timeout=30)
            expect(result.returncode in (0, 2), '%s: exit code %d\n%s' %
                   (what, result.returncode, result.log))
            check_outside_untouched(outside, original, what)
            renamed += check_inside(real_root, original, is_converted, what)
    return renamed


def converted_by_pak(data, original):
    try:
        s.check_converted(data, original)
        return True
    except s.Failure:
        return False


def converted_by_dospak(data, original):
    """DOSPAK appends its marker each time it converts; a run can meet the
    directory twice, under both its names, when the swap comes in the middle
    of a listing."""
    rest = data[len(original):]
    return (data.startswith(original) and len(rest) >= len(MARKER) and
            rest == MARKER * (len(rest) // len(MARKER)))


@test
def a_swapped_link_never_leads_the_host_pak_outside_the_drive():
    race(lambda root: s.pak_path(), converted_by_pak)


@test
def a_swapped_link_never_leads_a_dos_archiver_outside_the_drive():
    for tool in ('dosbox', 'nasm'):
        if subprocess.run(['sh', '-c', 'command -v ' + tool],
                          env={'PATH': SYSTEM_PATH},
                          capture_output=True).returncode != 0:
            s.skip('%s is not installed' % tool)
    with tempfile.TemporaryDirectory() as folder:
        program = os.path.join(folder, 'DOSPAK.COM')
        done = subprocess.run(['nasm', '-f', 'bin', '-o', program,
                               os.path.join(HERE, 'dos', 'dospak.asm')],
                              capture_output=True, timeout=60)
        expect(done.returncode == 0, 'nasm failed: %r' % done.stderr)
        # The archiver lies outside the drives, named by its host path.
        race(lambda root: program, converted_by_dospak,
             extra_env={'TMPDIR': folder, 'PATH': SYSTEM_PATH})


if __name__ == '__main__':
    s.main()
