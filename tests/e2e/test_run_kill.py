"""Runs over 50 archives killed with SIGKILL at random moments: afterwards
every archive is there exactly once, under its old or its new name, holding
either its original bytes or its converted form. Work files that the
archiver leaves when it is killed itself do not count as loss."""

import os
import random
import shutil
import signal
import time

import e2e_support as s
from e2e_support import expect, expect_equal, test

ARCHIVES = 50
ROUNDS = 30
TIME_BUDGET = 75.0  # seconds for all rounds together
SEED = 1989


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


@test
def kill_at_random_moments_loses_nothing():
    rng = random.Random(SEED)
    with s.Workspace() as template_ws:
        template = template_ws.mkdir('template')
        placed = make_template(template)
        whole = one_run_seconds(template)
        deadline = time.monotonic() + TIME_BUDGET
        outcomes = []
        for round_number in range(ROUNDS):
            if time.monotonic() > deadline:
                break
            with s.Workspace() as ws:
                c = ws.path('c')
                shutil.copytree(template, c)
                with open(ws.path('log'), 'wb') as log:
                    proc = s.start_kelvaro({'C': c}, s.pak_path(), log)
                    time.sleep(rng.uniform(0.0, whole * 1.05))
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
        expect(len(outcomes) >= 10,
               'only %d rounds in the time' % len(outcomes))
        print('     %d rounds, whole run %.2f s; converted at the kill: %s' %
              (len(outcomes), whole, sorted(c for c, _ in outcomes)))


if __name__ == '__main__':
    s.main()
