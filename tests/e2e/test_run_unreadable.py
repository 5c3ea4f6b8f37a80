"""Runs over drives of which a part cannot be read: an entry whose status
fails, a directory that cannot be listed, a drive root that cannot be
opened or listed, and a mount whose daemon died, for the failures of a
remote or user-space file system (ENOTCONN, ESTALE, ETIMEDOUT, EOVERFLOW),
of access (EACCES) and of the device (EIO), through the fault-injecting
FUSE helper. Each row is a tree, a fault and a place, and the files, exit
code and report it must give; the dry run must give the same exit code and
report. Nothing may vanish from the run without a word: an entry that
cannot be described is named with its host path, a directory or root that
cannot be read gives up its drive with its error, and the exit code is 2."""

import errno
import os
import re
import signal
import subprocess
import time

import e2e_support as s
from e2e_support import expect, expect_equal, test

ERRNOS = ('ENOTCONN', 'ESTALE', 'ETIMEDOUT', 'EOVERFLOW', 'EACCES', 'EIO')
# A path naming "EIO" fails everywhere in the helper, so a directory whose
# listing alone fails cannot be made with it (BADDIR covers that case).
LISTING_ERRNOS = tuple(name for name in ERRNOS if name != 'EIO')


KEEP_GOING_DIRECTORY = ('A directory that cannot be entered or read gave up '
                        'its drive: kelvaro --keep-going passes over it and '
                        'goes on.')


def error_of(name):
    """The run-time error a directory that cannot be read for this errno
    raises, with its text as the report gives it."""
    if name == 'EACCES':
        return 'error 75 (Path/File access error)'
    return 'error 57 (Device I/O error)'


def number_of(name):
    return 75 if name == 'EACCES' else 57


def read(path):
    with open(path, 'rb') as f:
        return f.read()


def dry_and_real(drives):
    dry = s.run_kelvaro(drives, s.pak_path(), arguments=['--dry-run'])
    real = s.run_kelvaro(drives, s.pak_path())
    return dry, real


def expect_same_as_real(dry, real, what):
    expect_equal(dry.returncode, real.returncode,
                 what + ': exit code of the dry run\n' + dry.summary())
    # The dry run's report ends with its closing paragraph.
    expect_equal(dry.report()[:len(real.report())], real.report(),
                 what + ': report of the dry run\n' + dry.summary())


def expect_report(result, patterns, what):
    """The report's entries: each one the text given, or a line matching
    the compiled pattern given (an alias in a DOS path is the DOS view's
    to choose)."""
    if all(isinstance(entry, str) for entry in patterns):
        expect_equal(result.report(), s.report_of(patterns),
                     what + ': report\n' + result.summary())
        return
    lines = result.report()
    expect(lines and lines[0] == s.UNDONE_HEADING,
           what + ': no report\n' + result.summary())
    expect_equal(len(lines) - 1, len(patterns),
                 what + ': report lines\n' + result.summary())
    for line, pattern in zip(lines[1:], patterns):
        expect(pattern.fullmatch(line),
               '%s: report line %r is not %r\n%s' %
               (what, line, pattern, result.summary()))


class Tree:
    """One row's tree in the source of the FUSE mount: a converted-to-be
    archive A.ARC at the top and, at `faulty`, X.ARC that must stay as it
    is; plus drive D: with D.ARC, which shows the run going on."""

    def __init__(self, ws, source, top, faulty):
        self.top = os.path.join(source, top)
        os.makedirs(os.path.join(self.top, faulty))
        self.a = s.put_archive(os.path.join(self.top, 'A.ARC'), 'STORED.ARC')
        self.x_path = os.path.join(self.top, faulty, 'X.ARC')
        self.x = s.put_archive(self.x_path, 'MIXED.ARC')
        self.d = ws.mkdir('d-' + top.replace('EIO', 'eio'))
        self.d_original = s.put_archive(os.path.join(self.d, 'D.ARC'),
                                        'CRUNCHED.ARC')

    def expect_files(self, result, a_converted, what):
        expect_equal(read(self.x_path), self.x,
                     what + ': the archive that could not be reached')
        a_pak = os.path.join(self.top, 'A.PAK')
        expect_equal(os.path.exists(a_pak), a_converted,
                     what + ': A.ARC converted\n' + result.summary())
        if a_converted:
            s.check_converted(read(a_pak), self.a, what + ': A.PAK')
        s.check_converted(read(os.path.join(self.d, 'D.PAK')),
                          self.d_original, what + ': D.PAK')


def run_rows(place, errnos, make_tree, drive_of, expected):
    """Builds every row's tree in one source, mounts it, and runs the dry
    and the real run of each row."""
    with s.Workspace() as ws:
        source = ws.mkdir('source')
        trees = {name: make_tree(ws, source, name) for name in errnos}
        mount_point, daemon = s.mount_faulty(ws, source)
        try:
            for name, tree in trees.items():
                what = '%s, %s' % (place, name)
                drives = {'C': drive_of(mount_point, name), 'D': tree.d}
                dry, real = dry_and_real(drives)
                a_converted, numbers, patterns = expected(mount_point, name)
                expect_equal(real.returncode, 2,
                             what + ': exit code\n' + real.summary())
                expect(real.completed(), what + ': no completion screen\n' +
                       real.summary())
                expect_equal(real.error_number_lines(), numbers,
                             what + ': error lines\n' + real.summary())
                expect_report(real, patterns, what)
                tree.expect_files(real, a_converted, what)
                expect_same_as_real(dry, real, what)
        finally:
            s.unmount_faulty(mount_point, daemon)


@test
def an_entry_whose_status_fails_is_named_and_the_rest_is_converted():
    # The top is named by number: a path naming "EIO" fails everywhere.
    def top(name):
        return 'entry-%d' % ERRNOS.index(name)

    def make_tree(ws, source, name):
        return Tree(ws, source, top(name), 'STAT-' + name)

    def expected(mount_point, name):
        host = os.path.join(mount_point, top(name), 'STAT-' + name)
        return True, [76], ['%s: not searched: %s' %
                            (host, os.strerror(getattr(errno, name)))]

    run_rows('an entry', ERRNOS, make_tree,
             lambda mount, name: os.path.join(mount, top(name)), expected)


@test
def a_directory_that_cannot_be_listed_gives_up_its_drive_with_its_error():
    def make_tree(ws, source, name):
        return Tree(ws, source, 'list-' + name, 'LIST-' + name)

    def expected(mount_point, name):
        return True, [number_of(name), 76], [re.compile(
            re.escape('Drive C: search cut short by %s in C:\\' %
                      error_of(name)) + r'[^\\]+\\ \(.*\)'),
            re.compile(re.escape(KEEP_GOING_DIRECTORY))]

    run_rows('a listing', LISTING_ERRNOS, make_tree,
             lambda mount, name: os.path.join(mount, 'list-' + name),
             expected)


@test
def a_root_that_cannot_be_opened_is_no_missing_drive():
    def make_tree(ws, source, name):
        return Tree(ws, source, 'STAT-' + name, 'SUB')

    def expected(mount_point, name):
        return False, [number_of(name), 76], [
            'Drive C: search cut short by %s in C:\\' % error_of(name)]

    run_rows('a root', ERRNOS, make_tree,
             lambda mount, name: os.path.join(mount, 'STAT-' + name),
             expected)


@test
def a_root_that_cannot_be_listed_gives_up_its_drive():
    def make_tree(ws, source, name):
        return Tree(ws, source, 'LIST-' + name, 'SUB')

    def expected(mount_point, name):
        return False, [number_of(name), 76], [
            'Drive C: search cut short by %s in ' % error_of(name) +
            s.named('C:\\', os.path.join(mount_point, 'LIST-' + name))]

    run_rows('a root listing', LISTING_ERRNOS, make_tree,
             lambda mount, name: os.path.join(mount, 'LIST-' + name),
             expected)


def dead_mount(ws, source, mount_point):
    """The source mounted through the FUSE helper at mount_point, its daemon
    then killed: the mount stays, and every look at it meets ENOTCONN.
    Returns the daemon, or skips where FUSE cannot be used."""
    mounted, daemon = s.mount_faulty(ws, source)
    s.unmount_faulty(mounted, daemon)
    os.makedirs(mount_point, exist_ok=True)
    daemon = subprocess.Popen([os.path.join(s.build_dir(), 'tests',
                                            'fault_fuse'), source, mount_point],
                              stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while not os.path.ismount(mount_point):
        expect(daemon.poll() is None and time.monotonic() < deadline,
               'the FUSE mount did not appear')
        time.sleep(0.02)
    daemon.send_signal(signal.SIGKILL)
    daemon.wait(timeout=10)
    try:
        os.stat(mount_point)
    except OSError as error:
        if error.errno == errno.ENOTCONN:
            return daemon
    s.unmount_faulty(mount_point, daemon)
    s.skip('the mount did not die with its daemon')


@test
def a_dead_mount_inside_a_drive_or_as_its_root_is_reported():
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        a = s.put_archive(os.path.join(c, 'A.ARC'), 'STORED.ARC')
        source = ws.mkdir('source')
        x = s.put_archive(os.path.join(source, 'X.ARC'), 'MIXED.ARC')
        inside = os.path.join(c, 'MNT')
        daemon = dead_mount(ws, source, inside)
        try:
            rows = [
                # The rest of the drive is converted; the mount is named.
                ('inside C:', {'C': c}, [76, 76],
                 ['%s: not searched: %s' % (inside,
                                            os.strerror(errno.ENOTCONN))]),
                # No missing drive (76): a drive that failed.
                ('as the root', {'C': inside}, [57, 76, 76],
                 ['Drive C: search cut short by error 57 (Device I/O '
                  'error) in ' + s.named('C:\\', inside)]),
            ]
            for what, drives, numbers, report in rows:
                dry, real = dry_and_real(drives)
                expect_equal(real.returncode, 2,
                             what + ': exit code\n' + real.summary())
                expect_equal(real.error_number_lines(), numbers,
                             what + ': error lines\n' + real.summary())
                expect_equal(real.report(), s.report_of(report),
                             what + ': report\n' + real.summary())
                expect_same_as_real(dry, real, what)
        finally:
            s.unmount_faulty(inside, daemon)
        s.check_converted(read(os.path.join(c, 'A.PAK')), a, 'A.PAK')
        expect_equal(read(os.path.join(source, 'X.ARC')), x, 'X.ARC')


if __name__ == '__main__':
    s.main()
