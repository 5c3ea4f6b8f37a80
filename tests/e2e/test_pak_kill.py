"""pak C interrupted: killed with SIGKILL at random moments, the archive is
always either the old one or the new one, whole; ended by SIGINT, SIGTERM
or SIGHUP, pak also removes the new file it was writing."""

import os
import random
import shutil
import signal
import subprocess
import time

import e2e_support as s
from e2e_support import expect, expect_equal, test

# The kills: this many moments, drawn at random over the time a whole
# conversion takes and a little past it, every one of them tried.
KILLS = 24
SEED = 1990


def make_large_archive(folder):
    """An archive that Debian's arc crunched from 40 files of text, about
    8 MB in all; its bytes."""
    rng = random.Random(SEED)
    words = [('%x' % rng.getrandbits(24)).encode() for _ in range(3000)]
    names = []
    for index in range(40):
        lines = []
        for _ in range(5000):
            lines.append(b' '.join(rng.choice(words)
                                   for _ in range(rng.randint(4, 14))))
        name = 'text%02d.txt' % index
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(b'\n'.join(lines) + b'\n')
        names.append(name)
    subprocess.run(['arc', 'a', 'LARGE.ARC'] + names, cwd=folder, check=True,
                   capture_output=True, timeout=300)
    with open(os.path.join(folder, 'LARGE.ARC'), 'rb') as f:
        return f.read()


def wait_for_new_file(folder, proc):
    """Waits until pak has written into its new file beside the archive;
    False if pak ended first. (Between the creation of the file and the
    moment pak takes charge of removing it lie a few instructions, in which
    a signal leaves the empty file behind.)"""
    while proc.poll() is None:
        for name in os.listdir(folder):
            try:
                if (s.is_pak_temporary(name) and
                        os.lstat(os.path.join(folder, name)).st_size > 0):
                    return True
            except FileNotFoundError:
                pass
        os.sched_yield()
    return False


def traced_child(tracer):
    """The pid of the program that strace (pid `tracer`) runs."""
    with open('/proc/%d/task/%d/children' % (tracer, tracer)) as f:
        return int(f.read().split()[0])


@test
def sigkill_at_random_moments_leaves_the_old_or_the_new_archive():
    if not shutil.which('arc'):
        s.skip("Debian's arc is needed")
    rng = random.Random(SEED)
    with s.Workspace() as ws:
        source = ws.mkdir('source')
        original = make_large_archive(source)
        converted = s.converted_form(original)
        timed = ws.path('TIMED.ARC')
        s.put_archive(timed, original)
        started = time.monotonic()
        expect_equal(s.run_pak('C', timed).returncode, 0, 'a whole pak C')
        whole = time.monotonic() - started
        moments = sorted(rng.uniform(0.0, whole * 1.2) for _ in range(KILLS))
        outcomes = {'old': 0, 'new': 0}
        leftovers = 0
        for rounds, moment in enumerate(moments, 1):
            folder = ws.mkdir('round%02d' % rounds)
            path = os.path.join(folder, 'LARGE.ARC')
            s.put_archive(path, original)
            proc = subprocess.Popen([s.pak_path(), 'C', path],
                                    stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            time.sleep(moment)
            proc.kill()
            proc.wait()
            with open(path, 'rb') as f:
                now = f.read()
            expect(now in (original, converted),
                   'round %d: the archive is neither old nor new (%d bytes)' %
                   (rounds, len(now)))
            outcomes['old' if now == original else 'new'] += 1
            others = [n for n in os.listdir(folder) if n != 'LARGE.ARC']
            expect(all(s.is_pak_temporary(n) for n in others),
                   'round %d: stray files %r' % (rounds, others))
            leftovers += len(others)
        print('     %d kills, conversion %.2f s: %d old, %d new; %d hidden '
              'temporaries left by SIGKILL' %
              (KILLS, whole, outcomes['old'], outcomes['new'], leftovers))


@test
def sigint_sigterm_and_sighup_remove_the_new_file():
    if not shutil.which('arc'):
        s.skip("Debian's arc is needed")
    with s.Workspace() as ws:
        source = ws.mkdir('source')
        original = make_large_archive(source)
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            folder = ws.mkdir('sig%d' % number)
            path = os.path.join(folder, 'LARGE.ARC')
            s.put_archive(path, original)
            before = os.lstat(path)
            # The first write-out of the new file is held back, so that the
            # signal surely comes while the new file exists.
            proc = subprocess.Popen(
                ['strace', '-f', '-o', '/dev/null', '-e', 'trace=fsync', '-e',
                 'inject=fsync:delay_enter=2000000:when=1', s.pak_path(), 'C',
                 path], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            expect(wait_for_new_file(folder, proc),
                   'pak ended before its new file appeared')
            os.kill(traced_child(proc.pid), number)
            _, err = proc.communicate(timeout=60)
            expect_equal(proc.returncode, -number,
                         'end of pak by signal %d (%r)' % (number, err))
            expect_equal(os.listdir(folder), ['LARGE.ARC'],
                         'entries after signal %d' % number)
            with open(path, 'rb') as f:
                expect(f.read() == original, 'archive changed by signal %d' %
                       number)
            expect_equal(os.lstat(path).st_mtime_ns, before.st_mtime_ns,
                         'stamp after signal %d' % number)


if __name__ == '__main__':
    s.main()
