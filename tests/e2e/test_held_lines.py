"""A line whose interpreter is started ahead of its turn and held: the
interpreter waits on the descriptor KELVARO_HOLD_FD names and carries the
line out only when one byte comes; a hold that closes without it leaves the
line undone, and so does a hold named wrongly. Under --jobs the run holds
the REN of every archive started ahead that way: killed by SIGKILL while
they wait, it leaves no archive renamed."""

import os
import signal
import socket
import subprocess
import tempfile
import time

import e2e_support as s
from e2e_support import expect, expect_equal, test

INTERPRETER = os.path.join(s.build_dir(), 'kelvaro-command')
HOLD = 'KELVARO_HOLD_FD'
READ_SYSCALL = '0'  # x86-64; elsewhere the wait is told by the state alone


def waits_on(pid, descriptor):
    """Whether the process sleeps, reading the descriptor when the host
    says what it reads."""
    try:
        with open('/proc/%d/stat' % pid, 'rb') as f:
            state = f.read().rsplit(b')', 1)[1].split()[0]
        with open('/proc/%d/syscall' % pid) as f:
            call = f.read().split()
    except OSError:
        return False
    if state != b'S':
        return False
    if os.uname().machine != 'x86_64' or not call or call[0] == 'running':
        return os.uname().machine != 'x86_64'
    return call[0] == READ_SYSCALL and int(call[1], 16) == descriptor


def wait_until(condition, what, limit=30.0):
    deadline = time.monotonic() + limit
    while not condition():
        expect(time.monotonic() < deadline, 'still waiting: ' + what)
        time.sleep(0.002)


class HeldLine:
    """kelvaro-command /C line started held on drive C: at folder/C."""

    def __init__(self, folder, line, hold_entry=None):
        self.c = os.path.join(folder, 'C')
        os.makedirs(self.c, exist_ok=True)
        self.ours, theirs = socket.socketpair()
        self.out = tempfile.TemporaryFile()
        env = s.kelvaro_env({'C': self.c})
        env[HOLD] = hold_entry or str(theirs.fileno())
        self.proc = subprocess.Popen([INTERPRETER, '/C', line], env=env,
                                     stdin=subprocess.DEVNULL,
                                     stdout=self.out, stderr=self.out,
                                     pass_fds=(theirs.fileno(),))
        self.descriptor = theirs.fileno()
        theirs.close()

    def wait_held(self):
        wait_until(lambda: waits_on(self.proc.pid, self.descriptor),
                   'the interpreter to wait on its hold')

    def end(self):
        self.ours.close()
        code = self.proc.wait(timeout=30)
        self.out.seek(0)
        return code, self.out.read()


def put(c, name):
    path = os.path.join(c, name)
    with open(path, 'wb') as f:
        f.write(b'archive')
    return path


@test
def a_released_line_is_carried_out_and_hands_on_no_hold():
    with tempfile.TemporaryDirectory() as folder:
        held = HeldLine(folder, 'REN C:\\A.ARC A.PAK')
        put(held.c, 'A.ARC')
        held.wait_held()
        expect(os.path.exists(os.path.join(held.c, 'A.ARC')),
               'renamed before its release')
        held.ours.sendall(b'R')
        expect_equal(held.end(), (0, b''), 'the released REN')
        expect_equal(sorted(os.listdir(held.c)), ['A.PAK'], 'drive C:')

        # A program a released line starts sees neither the entry nor the
        # descriptor.
        script = os.path.join(folder, 'show-hold')
        with open(script, 'w') as f:
            f.write('#!/bin/sh\necho "${%s-none}"; ls /proc/self/fd\n' % HOLD)
        os.chmod(script, 0o755)
        held = HeldLine(folder, script)
        held.wait_held()
        held.ours.sendall(b'R')
        code, output = held.end()
        expect_equal(code, 0, 'the released program')
        lines = output.decode().split()
        expect_equal(lines[0], 'none', 'its %s entry' % HOLD)
        expect(str(held.descriptor) not in lines[1:],
               'the program inherited the hold: %r' % lines)


def told_status(held):
    """What the released line tells on its hold once done: its exit status
    in four bytes, or None when the hold closes without it."""
    told = b''
    while len(told) < 4:
        more = held.ours.recv(4 - len(told))
        if not more:
            return None
        told += more
    return int.from_bytes(told, 'little')


@test
def a_released_line_tells_its_status_once_its_work_is_done():
    with tempfile.TemporaryDirectory() as folder:
        # (line, files on C: before) for a line that works and for lines
        # that fail: the status told is the one the interpreter ends with,
        # and every effect and every line of output comes before it.
        for line, before in (('REN C:\\A.ARC A.PAK', ['A.ARC']),
                             ('REN C:\\GONE.ARC GONE.PAK', []),
                             ('REN C:\\A.ARC B.PAK', ['A.ARC', 'B.PAK'])):
            c = os.path.join(folder, 'C')
            if os.path.isdir(c):
                for name in os.listdir(c):
                    os.remove(os.path.join(c, name))
            held = HeldLine(folder, line)
            for name in before:
                put(held.c, name)
            held.wait_held()
            held.ours.sendall(b'R')
            status = told_status(held)
            after_told = sorted(os.listdir(held.c))
            held.out.seek(0)
            output_when_told = held.out.read()
            code, output = held.end()
            expect_equal(status, code, 'the status told by %r' % line)
            expect_equal(output_when_told, output,
                         'the output of %r when it told' % line)
            expect_equal(after_told, sorted(os.listdir(held.c)),
                         'drive C: when %r told' % line)
        expect(code != 0, 'the REN onto a taken name succeeded')

        # A line that ends by a signal tells nothing: the run waits for its
        # end instead.
        script = os.path.join(folder, 'ends-by-signal')
        with open(script, 'w') as f:
            f.write('#!/bin/sh\nkill -INT $$\nsleep 5\n')
        os.chmod(script, 0o755)
        held = HeldLine(folder, script)
        held.wait_held()
        held.ours.sendall(b'R')
        expect_equal(told_status(held), None, 'what a line ended by a signal '
                     'told')
        expect_equal(held.end()[0], -signal.SIGINT, 'how that line ended')


@test
def a_hold_that_closes_unreleased_or_is_named_wrongly_leaves_the_line_undone():
    with tempfile.TemporaryDirectory() as folder:
        held = HeldLine(folder, 'REN C:\\A.ARC A.PAK')
        put(held.c, 'A.ARC')
        held.wait_held()
        expect_equal(held.end(), (0, b''), 'the REN let go')
        expect_equal(os.listdir(held.c), ['A.ARC'], 'drive C:')
        for wrong in ('x', '-1', '7 ', '99999999999'):
            held = HeldLine(folder, 'REN C:\\A.ARC A.PAK', hold_entry=wrong)
            expect_equal(held.end(), (0, b''), 'held on %r' % wrong)
            expect_equal(os.listdir(held.c), ['A.ARC'], 'drive C: after %r'
                         % wrong)


def held_interpreters(pgid):
    """The interpreters of the group that wait on a hold."""
    found = []
    for pid in s.live_group_members(pgid):
        try:
            with open('/proc/%d/environ' % pid, 'rb') as f:
                entries = f.read().split(b'\0')
        except OSError:
            continue
        for entry in entries:
            if entry.startswith(HOLD.encode() + b'='):
                descriptor = int(entry.split(b'=', 1)[1])
                if waits_on(pid, descriptor):
                    found.append(pid)
    return found


def gone(pid):
    """Ended, a zombie that only waits to be reaped included."""
    try:
        with open('/proc/%d/stat' % pid, 'rb') as f:
            return f.read().rsplit(b')', 1)[1].split()[0] in (b'Z', b'X')
    except OSError:
        return True


@test
def kelvaro_killed_while_rens_are_held_leaves_nothing_renamed():
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        names = ['A.ARC', 'B.ARC', 'C.ARC', 'D.ARC']
        for index, name in enumerate(names):
            s.put_archive(os.path.join(c, name), s.distinct_archive(index))
        # The first archive's archiver waits for this pipe, which no one
        # writes: the run stays at A's turn while the others are done.
        fifo = ws.path('never')
        os.mkfifo(fifo)
        archiver = ws.path('slow-pak')
        with open(archiver, 'w') as f:
            f.write('#!/bin/sh\ncase "$2" in *A.ARC) read x < \'%s\';; esac\n'
                    'exec \'%s\' "$@"\n' % (fifo, s.pak_path()))
        os.chmod(archiver, 0o755)
        with tempfile.TemporaryFile() as log:
            proc = s.start_kelvaro({'C': c}, archiver, log,
                                   arguments=('-j', '4'))
            try:
                wait_until(lambda: len(held_interpreters(proc.pid)) == 4,
                           'four held RENs')
                held = held_interpreters(proc.pid)
                os.kill(proc.pid, signal.SIGKILL)
                proc.wait(timeout=30)
                wait_until(lambda: all(gone(pid) for pid in held),
                           'the held RENs to end by themselves')
            finally:
                s.kill_group(proc)
                s.wait_group_gone(proc.pid)
        left = sorted(os.listdir(c))
        expect_equal([n for n in left if not s.is_pak_temporary(n)], names,
                     'drive C: after the kill')


@test
def archivers_ahead_are_the_runs_own_children_with_only_their_descriptors():
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        for index in range(6):
            s.put_archive(os.path.join(c, 'A%d.ARC' % index),
                          s.distinct_archive(index))
        record = ws.path('record')
        archiver = ws.path('recording-pak')
        with open(archiver, 'w') as f:
            f.write('#!/usr/bin/env python3\n'
                    'import os, sys\n'
                    'opened = {}\n'
                    'for n in os.listdir("/proc/self/fd"):\n'
                    '    try:\n'
                    '        opened[n] = os.readlink("/proc/self/fd/" + n)\n'
                    '    except OSError:\n'
                    '        pass  # the listing\'s own, closed by now\n'
                    'with open(%r, "a") as out:\n'
                    '    out.write(repr((os.getppid(), opened)) + "\\n")\n'
                    'os.execv(%r, [%r] + sys.argv[1:])\n'
                    % (record, s.pak_path(), s.pak_path()))
        os.chmod(archiver, 0o755)
        with tempfile.TemporaryFile() as log:
            proc = s.start_kelvaro({'C': c}, archiver, log,
                                   arguments=('-j', '3'))
            code = proc.wait(timeout=120)
            log.seek(0)
            expect_equal(code, 0, 'exit of the run: ' + log.read().decode('latin-1')[-600:])
            expect(s.wait_group_gone(proc.pid), 'the run left a process')
        with open(record) as f:
            records = [eval(line) for line in f]
        expect_equal(len(records), 6, 'archivers recorded')
        for parent, opened in records:
            expect_equal(parent, proc.pid, 'parent of an archiver')
            # Standard input, output and error output and the reason's
            # file, nothing else.
            others = {n: target for n, target in opened.items()
                      if n not in ('0', '1', '2')
                      and 'kelvaro-reason' not in target}
            expect(not others and len(opened) <= 4,
                   'descriptors of an archiver: %r' % opened)


if __name__ == '__main__':
    s.main()
