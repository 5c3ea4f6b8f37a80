#!/usr/bin/env python3
"""End to end: DOS programs named by PAK or on a command line run under
DOSBox, through kelvaro and through kelvaro-command.

The DOS archiver stand-in DOSPAK.COM is assembled from tests/e2e/dos with
nasm: "DOSPAK C <path>" appends the marker DOSPAK to the file in place and
ends with errorlevel 0; a path holding "BAD" gives errorlevel 3. Tests that
need dosbox or nasm report themselves skipped where either is missing.
"""
import os
import shutil
import signal
import subprocess
import tempfile
import time

import e2e_support as s
from e2e_support import expect, expect_equal, test

HERE = os.path.dirname(os.path.abspath(__file__))
INTERPRETER = os.path.join(s.build_dir(), 'kelvaro-command')
MARKER = b'DOSPAK'
SYSTEM_PATH = '/usr/bin:/bin'

# Host path below C: -> the DOS-visible name of its conversion's result.
ARCHIVES = {
    'OLD.ARC': 'OLD.PAK',
    'lower.arc': 'lower.pak',
    'My Collection.arc': 'My Collection.pak',
    'SUB/DEEPER/Deep Name Here.arc': 'SUB/DEEPER/Deep Name Here.pak',
}
STAMPS = [(1989, 6, 30, 14, 37, 52), (1991, 1, 2, 3, 4, 6),
          (1985, 12, 31, 23, 59, 58), (1995, 10, 29, 2, 30, 0)]

_assembled = {}


def need_dosbox_and_nasm():
    for tool in ('dosbox', 'nasm'):
        if shutil.which(tool, path=SYSTEM_PATH) is None:
            s.skip('%s is not installed' % tool)


def dospak_bytes():
    """DOSPAK.COM, assembled once per run of this script."""
    need_dosbox_and_nasm()
    if 'DOSPAK' not in _assembled:
        with tempfile.TemporaryDirectory() as folder:
            target = os.path.join(folder, 'DOSPAK.COM')
            done = subprocess.run(
                ['nasm', '-f', 'bin', '-o', target,
                 os.path.join(HERE, 'dos', 'dospak.asm')],
                capture_output=True, timeout=60)
            expect(done.returncode == 0, 'nasm failed: %r' % done.stderr)
            with open(target, 'rb') as f:
                _assembled['DOSPAK'] = f.read()
    return _assembled['DOSPAK']


def put_program(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)
    return path


def read(path):
    with open(path, 'rb') as f:
        return f.read()


def logging_dosbox(directory):
    """A dosbox first on the PATH that counts its starts and then runs the
    real one. Returns the file that holds one line per start."""
    log = os.path.join(directory, 'dosbox-starts.log')
    script = os.path.join(directory, 'dosbox')
    real = shutil.which('dosbox', path=SYSTEM_PATH) or '/usr/bin/dosbox'
    with open(script, 'w') as f:
        f.write('#!/bin/sh\necho start >> \'%s\'\nexec \'%s\' "$@"\n' %
                (log, real))
    os.chmod(script, 0o755)
    return log


def dosbox_starts(log):
    if not os.path.exists(log):
        return 0
    with open(log) as f:
        return len(f.read().splitlines())


def made_below(root, name):
    """Whether a file of that name is anywhere below root."""
    return any(name in names for _, _, names in os.walk(root))


def scratch_left(*roots):
    """The DOS machine's scratch directories still anywhere below roots."""
    left = []
    for root in roots:
        for dirpath, dirnames, _ in os.walk(root):
            left += [os.path.join(dirpath, name) for name in dirnames
                     if name.startswith(('.kelvaro-dos-', 'kelvaro-dosbox-'))]
    return left


class DosWorkspace(s.Workspace):
    """Drive C: (with its archives when asked), a private TMPDIR where the
    DOS machine makes its area, and a folder for host programs put first
    on the PATH."""

    def __init__(self):
        super().__init__()
        self.c = self.mkdir('c')
        self.tmp = self.mkdir('tmp')
        self.bin = self.mkdir('bin')
        self.starts = logging_dosbox(self.bin)

    def env(self, path_first=()):
        return {'TMPDIR': self.tmp,
                'PATH': ':'.join([self.bin, *path_first, SYSTEM_PATH])}

    def lay_out_archives(self):
        """The archives of ARCHIVES and BAD.ARC: {host path: (bytes, stamp)}."""
        placed = {}
        for index, (rel, stamp) in enumerate(zip(ARCHIVES, STAMPS)):
            host = os.path.join(self.c, *rel.split('/'))
            os.makedirs(os.path.dirname(host), exist_ok=True)
            placed[host] = (s.put_archive(host, s.distinct_archive(index),
                                          stamp), stamp)
        self.bad = os.path.join(self.c, 'BAD.ARC')
        self.bad_data = s.put_archive(self.bad, s.distinct_archive(9))
        return placed

    def line(self, command_line, path_first=(), cwd=None):
        env = {'KELVARO_DRIVE_C': self.c, **self.env(path_first)}
        return subprocess.run([INTERPRETER, '/C', command_line], env=env,
                              cwd=cwd or self.root, capture_output=True,
                              timeout=120)


def check_converted_by_dospak(ws, placed, result):
    for host, (original, stamp) in placed.items():
        rel = os.path.relpath(host, ws.c).replace(os.sep, '/')
        target = os.path.join(ws.c, *ARCHIVES[rel].split('/'))
        expect(not os.path.lexists(host),
               '%s kept its old name\n%s' % (rel, result.summary()))
        expect(os.path.exists(target),
               '%s missing\n%s' % (target, result.summary()))
        expect_equal(read(target), original + MARKER,
                     'bytes of %s (converted once, in place)' % target)
        expect_equal(s.describe_epoch(s.mtime(target)),
                     s.describe_epoch(s.local_epoch(stamp)),
                     'stamp of ' + target)


def run_with_dos_archiver(pak_for):
    """A whole run with DOSPAK as the archiver; pak_for(ws) gives PAK."""
    dospak = dospak_bytes()
    with DosWorkspace() as ws:
        placed = ws.lay_out_archives()
        pak = pak_for(ws, dospak)
        names_before = sorted(os.path.relpath(os.path.join(d, n), ws.c)
                              for d, _, ns in os.walk(ws.c) for n in ns)

        result = s.run_kelvaro({'C': ws.c}, pak=pak, extra_env=ws.env(),
                               timeout=180)

        expect_equal(result.returncode, 2, 'exit code\n' + result.summary())
        check_converted_by_dospak(ws, placed, result)
        expect_equal(read(ws.bad), ws.bad_data, 'BAD.ARC')
        expect_equal(s.mtime(ws.bad), s.local_epoch(s.STAMP_1989),
                     'stamp of BAD.ARC')
        expect('DOSPAK: refused' in result.log,
               "DOSPAK's refusal not shown\n" + result.summary())
        # One DOSBox start per archiver line, none for REN.
        expect_equal(dosbox_starts(ws.starts), len(placed) + 1,
                     'DOSBox starts')
        expect_equal(scratch_left(ws.root), [], 'scratch directories left')
        names_after = sorted(os.path.relpath(os.path.join(d, n), ws.c)
                             for d, _, ns in os.walk(ws.c) for n in ns)
        renamed = {os.path.relpath(host, ws.c): ARCHIVES[
            os.path.relpath(host, ws.c).replace(os.sep, '/')]
            for host in placed}
        expect_equal(names_after,
                     sorted(renamed.get(n, n).replace('/', os.sep)
                            for n in names_before),
                     'files on C: afterwards')


@test
def dos_archiver_on_a_drive_converts_every_archive_in_place():
    def on_drive_c(ws, dospak):
        put_program(os.path.join(ws.c, 'TOOLS', 'DOSPAK.COM'), dospak)
        return 'C:\\TOOLS\\DOSPAK.COM'
    run_with_dos_archiver(on_drive_c)


@test
def dos_archiver_by_host_path_converts_every_archive_in_place():
    def outside_the_drives(ws, dospak):
        return put_program(ws.path('dos', 'DOSPAK.COM'), dospak)
    run_with_dos_archiver(outside_the_drives)


# Names by which DOS opens a device instead of a file, whatever the
# extension: handed over as they are, the program would write to the
# device, end with errorlevel 0, and the run would rename the archive
# unconverted.
DEVICE_NAMES = ('CON.ARC', 'NUL.ARC', 'PRN.ARC', 'AUX.ARC', 'LPT1.ARC',
                'LPT3.ARC', 'COM1.ARC', 'COM4.ARC', 'CLOCK$.ARC', 'con.arc')


@test
def archives_named_like_dos_devices_are_converted_not_written_to_devices():
    dospak = dospak_bytes()
    with DosWorkspace() as ws:
        put_program(os.path.join(ws.c, 'TOOLS', 'DOSPAK.COM'), dospak)
        placed = {}
        for index, name in enumerate(DEVICE_NAMES):
            folder = os.path.join(ws.c, 'D%d' % index)
            os.mkdir(folder)
            placed[name] = (folder, s.put_archive(
                os.path.join(folder, name), s.distinct_archive(index)))
        result = s.run_kelvaro({'C': ws.c}, pak='C:\\TOOLS\\DOSPAK.COM',
                               extra_env=ws.env(), timeout=300)
        expect_equal(result.returncode, 0, 'exit code\n' + result.summary())
        for name, (folder, original) in placed.items():
            new_name = name[:-3] + ('pak' if name.islower() else 'PAK')
            expect_equal(os.listdir(folder), [new_name], 'files beside ' + name)
            expect_equal(read(os.path.join(folder, new_name)),
                         original + MARKER, 'bytes of ' + new_name)
        expect_equal(scratch_left(ws.root), [], 'scratch directories left')


@test
def the_interpreter_gives_the_dos_programs_errorlevel_and_output():
    dospak = dospak_bytes()
    with DosWorkspace() as ws:
        put_program(os.path.join(ws.c, 'TOOLS', 'DOSPAK.COM'), dospak)
        tools = ws.path('dos')
        put_program(os.path.join(tools, 'DOSPAK.COM'), dospak)
        s.put_file(os.path.join(ws.c, 'OLD.ARC'), b'old')
        s.put_file(os.path.join(ws.c, 'BAD.ARC'), b'bad')
        cases = [
            ('C:\\TOOLS\\DOSPAK C C:\\OLD.ARC', 0,
             b'DOSPAK: converted X:\\OLD.ARC\n'),
            ('C:\\TOOLS\\DOSPAK.COM C C:\\BAD.ARC', 3,
             b'DOSPAK: refused X:\\BAD.ARC\n'),
            # The program's own directory is X:, the file's W:.
            ('dospak c c:\\old.arc', 0, b'DOSPAK: converted W:\\OLD.ARC\n'),
            ('C:\\TOOLS\\DOSPAK Q C:\\OLD.ARC', 2,
             b'usage: DOSPAK C|R|F|W <path>\n'),
        ]
        for command_line, errorlevel, output in cases:
            done = ws.line(command_line, path_first=[tools])
            expect_equal((done.returncode, done.stdout),
                         (errorlevel, output), command_line)
        expect_equal(read(os.path.join(ws.c, 'OLD.ARC')), b'old' + MARKER * 2,
                     'OLD.ARC')
        expect_equal(read(os.path.join(ws.c, 'BAD.ARC')), b'bad', 'BAD.ARC')
        expect_equal(dosbox_starts(ws.starts), len(cases), 'DOSBox starts')
        expect_equal(scratch_left(ws.root), [], 'scratch directories left')


@test
def a_dos_program_makes_a_new_file_in_the_directory_named():
    need_dosbox_and_nasm()
    with DosWorkspace() as ws:
        put_program(os.path.join(ws.c, 'TOOLS', 'MAKE.BAT'),
                    b'@ECHO made>%1\r\n')
        # SUB is reached by its DOS path, A%B as a drive of its own.
        for directory in ('SUB', 'A%B'):
            os.mkdir(os.path.join(ws.c, directory))
            done = ws.line('C:\\TOOLS\\MAKE.BAT C:\\%s\\new.txt' % directory)
            expect_equal(done.returncode, 0, 'exit code: %r' % (done,))
            expect_equal(os.listdir(os.path.join(ws.c, directory)),
                         ['NEW.TXT'], 'files in ' + directory)
        expect_equal(scratch_left(ws.root), [], 'scratch directories left')


@test
def ctrl_c_ends_dosbox_and_the_interpreter_as_a_break():
    dospak = dospak_bytes()
    with DosWorkspace() as ws:
        put_program(os.path.join(ws.c, 'TOOLS', 'DOSPAK.COM'), dospak)
        s.put_file(os.path.join(ws.c, 'lower.arc'), b'lower')
        # "W" makes its file and then never ends; lower.arc is handed over.
        # The file it makes stays in the scratch directory beside C:\ until
        # the program succeeds.
        proc = subprocess.Popen(
            [INTERPRETER, '/C',
             'C:\\TOOLS\\DOSPAK.COM W C:\\READY.TXT C:\\lower.arc'],
            env={'KELVARO_DRIVE_C': ws.c, **ws.env()}, cwd=ws.root,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        try:
            deadline = time.monotonic() + 60
            while not made_below(ws.c, 'READY.TXT') and proc.poll() is None:
                expect(time.monotonic() < deadline, 'the program never ran')
                time.sleep(0.02)
            expect(proc.poll() is None, 'the interpreter ended by itself')
            os.killpg(proc.pid, signal.SIGINT)
            proc.wait(timeout=60)
        finally:
            s.kill_group(proc)
            proc.wait()
        expect_equal(proc.returncode, -signal.SIGINT, 'how it ended')
        expect(s.wait_group_gone(proc.pid), 'DOSBox still runs')
        expect_equal(read(os.path.join(ws.c, 'lower.arc')), b'lower',
                     'lower.arc')
        expect(not made_below(ws.c, 'READY.TXT'),
               'the file of a program broken off was kept')
        expect_equal(scratch_left(ws.root), [], 'scratch directories left')


@test
def ctrl_c_during_a_dos_archiver_breaks_off_the_whole_run():
    dospak = dospak_bytes()
    if shutil.which('tmux', path=SYSTEM_PATH) is None:
        s.skip('tmux is not installed')
    from tmux_harness import TmuxScreen
    with DosWorkspace() as ws:
        put_program(os.path.join(ws.c, 'TOOLS', 'DOSPAK.COM'), dospak)
        # The archiver makes READY.TXT and then never ends.
        put_program(os.path.join(ws.c, 'TOOLS', 'HANG.BAT'),
                    b'@C:\\TOOLS\\DOSPAK.COM W C:\\READY.TXT\r\n')
        for name in ('A.ARC', 'B.ARC'):
            s.put_archive(os.path.join(ws.c, name), s.distinct_archive(1))
        before = s.snapshot(ws.c)
        env = dict(ws.env(), KELVARO_DRIVE_C=ws.c, PAK='C:\\TOOLS\\HANG.BAT',
                   TZ=s.TEST_TZ)
        ready = os.path.join(ws.c, 'READY.TXT')
        with TmuxScreen([os.path.join(s.build_dir(), 'kelvaro')], env=env,
                        cwd=ws.root) as screen:
            screen.start()
            screen.wait_for('Converting File: C:\\A.ARC')
            deadline = time.monotonic() + 60
            while not os.path.exists(ready):
                expect(time.monotonic() < deadline, 'the archiver never ran')
                time.sleep(0.02)
            screen.send_keys('C-c')
            text = '\n'.join(screen.wait_for('Hit any key to return to system'))
            expect('*Break*' in text and 'B.ARC' not in text, text)
            time.sleep(0.5)  # past the pause that drops keys typed ahead
            screen.send_text('k')
            expect_equal(screen.wait_exit(10), 130, 'exit status')
        os.remove(ready)
        expect_equal(s.snapshot(ws.c), before, 'drive C: afterwards')
        expect_equal(dosbox_starts(ws.starts), 1, 'DOSBox starts')
        expect_equal(scratch_left(ws.root), [], 'scratch directories left')


@test
def without_dosbox_a_dos_program_fails_and_changes_nothing():
    with DosWorkspace() as ws:
        os.remove(os.path.join(ws.bin, 'dosbox'))
        put_program(os.path.join(ws.c, 'TOOLS', 'X.COM'), b'\xcd\x20')
        s.put_file(os.path.join(ws.c, 'OLD.ARC'), b'old')
        env = {'KELVARO_DRIVE_C': ws.c, 'TMPDIR': ws.tmp, 'PATH': ws.bin}
        done = subprocess.run([INTERPRETER, '/C', 'C:\\TOOLS\\X C:\\OLD.ARC'],
                              env=env, cwd=ws.root, capture_output=True,
                              timeout=60)
        expect_equal(done.returncode, 1, 'exit code')
        expect(b'DOSBox' in done.stdout and b'C:\\TOOLS\\X.COM' in done.stdout,
               'message: %r' % done.stdout)
        expect_equal(read(os.path.join(ws.c, 'OLD.ARC')), b'old', 'OLD.ARC')
        expect_equal(os.listdir(ws.tmp), [], 'scratch area')


@test
def host_archiver_and_ren_never_start_dosbox():
    with s.Workspace() as plain:
        c = plain.mkdir('c')
        placed = {}
        for name in ('OLD.ARC', 'My Collection.arc'):
            host = os.path.join(c, name)
            placed[host] = s.put_archive(host, 'MIXED.ARC')
        with DosWorkspace() as ws:
            result = s.run_kelvaro({'C': c}, pak=s.pak_path(),
                                   extra_env=ws.env())
            expect_equal(result.returncode, 0, 'exit code\n' + result.summary())
            expect_equal(dosbox_starts(ws.starts), 0, 'DOSBox starts')
        for host, original in placed.items():
            s.check_converted(read(s.renamed(host)), original, host)


@test
def pak_exe_finds_the_host_pak_as_typed_and_as_set():
    # The prompt's own example names PAK.EXE in a directory that holds the
    # host program pak; PAK=PAK.EXE finds it along the PATH.
    for typed, pak in (('D:\\PATH\\PAK.EXE\n', None), ('', 'PAK.EXE')):
        with s.Workspace() as ws:
            c, d = ws.mkdir('c'), ws.mkdir('d')
            shutil.copy(s.pak_path(), ws.mkdir('d', 'PATH'))
            host = os.path.join(c, 'OLD.ARC')
            original = s.put_archive(host, 'MIXED.ARC')
            result = s.run_kelvaro(
                {'C': c, 'D': d}, pak=pak, stdin=typed.encode(),
                extra_env={'PATH': s.build_dir() + ':' + SYSTEM_PATH})
            expect_equal(result.returncode, 0,
                         'exit code with %r\n%s' % (typed or pak,
                                                     result.summary()))
            s.check_converted(read(os.path.join(c, 'OLD.PAK')), original,
                              'OLD.PAK')


if __name__ == '__main__':
    s.main()
