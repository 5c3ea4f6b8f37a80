"""Runs over 50 archives killed with SIGKILL at random moments: afterwards
every archive is there exactly once, under its old or its new name, holding
either its original bytes or its converted form. Work files that the
archiver leaves when it is killed itself do not count as loss.

Each moment is chosen by what the run has done, not by the clock: the kill
comes once the run has shown the progress line of a chosen archive, a
random part of one archive's time after it, so that a slow machine shifts
nothing and every round runs."""

import os
import random
import shutil
import signal
import time

import e2e_support as s
from e2e_support import expect, expect_equal, test

ARCHIVES = 50
ROUNDS = 30
SEED = 1989
PROGRESS = b'Converting File:'


def make_template(root):
    """50 distinct archives in the root and in two levels below it, with
    small and capital names; returns {host path relative to root: bytes}."""
    folders = ['', 'ONE', 'TWO', os.path.join('ONE', 'DEEP'), 'three']
    placed = {}
    for index in range(ARCHIVES):
        folder = os.path.join(root, folders[index % len(folders)])
        os.makedirs(folder, exist_ok=True)
        name = ('arch%02d.arc' if index % 2 else 'ARCH%02d.ARC') % index
        data = s.put_archive(os.path.join(folder, name),
                             s.distinct_archive(index))
        placed[os.path.relpath(os.path.join(folder, name), root)] = data
    s.put_file(os.path.join(root, 'ONE', 'keep.txt'))
    return placed


def check_nothing_lost(drive, placed):
    """Every archive once, intact; no other file but the archiver's work
    files. Returns how many were converted and how many renamed."""
    converted = renamed = 0
    expected_names = {'ONE/keep.txt'}
    for rel, original in placed.items():
        old = os.path.join(drive, rel)
        new = s.renamed(old)
        present = [p for p in (old, new) if os.path.lexists(p)]
        expect(len(present) == 1, '%s present as %r' % (rel, present))
        with open(present[0], 'rb') as f:
            state = s.content_state(f.read(), original)
        expect(state != 'damaged', '%s damaged' % present[0])
        converted += state == 'converted'
        renamed += present[0] == new
        expect(not (present[0] == new and state == 'original'),
               '%s renamed but not converted' % rel)
        expected_names.add(os.path.relpath(present[0], drive))
    for dirpath, _, filenames in os.walk(drive):
        for name in filenames:
            rel = os.path.relpath(os.path.join(dirpath, name), drive)
            expect(rel in expected_names or s.is_pak_temporary(name),
                   'stray file %s' % rel)
    return converted, renamed


def one_run_seconds(template):
    with s.Workspace() as ws:
        c = ws.path('c')
        shutil.copytree(template, c)
        result = s.run_kelvaro({'C': c}, pak=s.pak_path(), timeout=120)
        expect_equal(result.returncode, 0, 'exit of the whole run\n' +
                     result.summary())
        return result.seconds


def wait_for_progress(log_path, proc, archives):
    """Waits until the run's log shows the progress line of `archives`
    archives, or the run has ended."""
    while proc.poll() is None:
        with open(log_path, 'rb') as log:
            if log.read().count(PROGRESS) >= archives:
                return
        time.sleep(0.001)


@test
def kill_at_random_moments_loses_nothing():
    rng = random.Random(SEED)
    with s.Workspace() as template_ws:
        template = template_ws.mkdir('template')
        placed = make_template(template)
        whole = one_run_seconds(template)
        per_archive = whole / ARCHIVES
        outcomes = []
        for round_number in range(ROUNDS):
            with s.Workspace() as ws:
                c = ws.path('c')
                shutil.copytree(template, c)
                with open(ws.path('log'), 'wb') as log:
                    proc = s.start_kelvaro({'C': c}, s.pak_path(), log)
                    wait_for_progress(ws.path('log'), proc,
                                      rng.randint(1, ARCHIVES))
                    # Somewhere in that archive's steps: the archiver, the
                    # rename or the stamp.
                    time.sleep(rng.uniform(0.0, per_archive))
                    # Odd rounds take the interpreter and the archiver down
                    # too, as a power failure would; even rounds kill
                    # kelvaro alone.
                    if round_number % 2:
                        s.kill_group(proc)
                    else:
                        proc.send_signal(signal.SIGKILL)
                    proc.wait()
                    expect(s.wait_group_gone(proc.pid),
                           'children of the killed run still busy')
                try:
                    outcomes.append(check_nothing_lost(c, placed))
                except s.Failure as failure:
                    raise s.Failure('round %d: %s' % (round_number, failure))
                if round_number % 6 == 5:
                    # A second, complete run over what the killed one left.
                    result = s.run_kelvaro({'C': c}, pak=s.pak_path(),
                                           timeout=120)
                    expect(result.returncode in (0, 2),
                           'exit of the run after a kill\n' + result.summary())
                    converted, _ = check_nothing_lost(c, placed)
                    expect_equal(converted, ARCHIVES,
                                 'converted after the second run')
        expect_equal(len(outcomes), ROUNDS, 'rounds checked')
        print('     %d rounds, whole run %.2f s; converted at the kill: %s' %
              (len(outcomes), whole, sorted(c for c, _ in outcomes)))


if __name__ == '__main__':
    s.main()
