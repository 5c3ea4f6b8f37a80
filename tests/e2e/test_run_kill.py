"""Runs over 50 archives killed with SIGKILL at random moments: afterwards
every archive is there exactly once, under its old or its new name, holding
either its original bytes or its converted form; and a second run over what
the killed one left finishes the work: every archive ends as .PAK, in its
converted form, with its original stamp, and the second run exits 0 with
nothing to report. Work files that the archiver leaves when it is killed
itself do not count as loss.

Each moment is chosen by what the run has done, not by the clock: a random
archive and a random one of its steps (its progress line shown, the
archiver done with it, the rename done), and the kill follows the moment
the run is seen to have reached it."""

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
STEPS = ('progress line', 'archiver done', 'rename done')

# The archiver, noting each archive it has finished with.
NOTING_PAK = r'''#!/bin/sh
"%(pak)s" "$@"
status=$?
echo done >> "%(log)s"
exit $status
'''


def stamp_of(index):
    """A stamp of its own for every archive, so that a stamp put on the
    wrong file shows."""
    return (1981 + index % 25, 1 + index % 12, 1 + index % 28, index % 24,
            (7 * index) % 60, (2 * index) % 60)


def make_template(root):
    """50 distinct archives in the root and in two levels below it, with
    small and capital names; returns {host path relative to root: (bytes,
    modification time)}."""
    folders = ['', 'ONE', 'TWO', os.path.join('ONE', 'DEEP'), 'three']
    placed = {}
    for index in range(ARCHIVES):
        folder = os.path.join(root, folders[index % len(folders)])
        os.makedirs(folder, exist_ok=True)
        name = ('arch%02d.arc' if index % 2 else 'ARCH%02d.ARC') % index
        path = os.path.join(folder, name)
        data = s.put_archive(path, s.distinct_archive(index), stamp_of(index))
        placed[os.path.relpath(path, root)] = (data, s.mtime(path))
    s.put_file(os.path.join(root, 'ONE', 'keep.txt'))
    return placed


def check_nothing_lost(drive, placed):
    """Every archive once, intact, with its stamp; no other file but the
    archiver's work files. Returns how many were converted and how many
    renamed."""
    converted = renamed = 0
    expected_names = {'ONE/keep.txt'}
    for rel, (original, stamp) in placed.items():
        old = os.path.join(drive, rel)
        new = s.renamed(old)
        present = [p for p in (old, new) if os.path.lexists(p)]
        expect(len(present) == 1, '%s present as %r' % (rel, present))
        with open(present[0], 'rb') as f:
            state = s.content_state(f.read(), original)
        expect(state != 'damaged', '%s damaged' % present[0])
        expect(s.mtime(present[0]) == stamp, '%s stamped %s, not %s' %
               (present[0], s.describe_epoch(s.mtime(present[0])),
                s.describe_epoch(stamp)))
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


def count_in(path, text):
    try:
        with open(path, 'rb') as f:
            return f.read().count(text)
    except FileNotFoundError:
        return 0


def wait_for_step(proc, log, done_log, renamed_path, archive, step):
    """Waits until the run has reached the step of its archive-th archive
    (counted from 1), or has ended."""
    while proc.poll() is None:
        if step == 'progress line' and count_in(log, PROGRESS) >= archive:
            return
        if step == 'archiver done' and count_in(done_log, b'done') >= archive:
            return
        if step == 'rename done' and os.path.exists(renamed_path):
            return
        time.sleep(0.001)


@test
def kill_at_random_moments_loses_nothing_and_a_second_run_finishes():
    rng = random.Random(SEED)
    with s.Workspace() as template_ws:
        template = template_ws.mkdir('template')
        placed = make_template(template)
        visits = s.expected_visits(template, 'C')
        moments = []
        for round_number in range(ROUNDS):
            archive = rng.randint(1, ARCHIVES)
            step = rng.choice(STEPS)
            moments.append('%d/%s' % (archive, step))
            with s.Workspace() as ws:
                c = ws.path('c')
                shutil.copytree(template, c)
                pak = ws.path('noting-pak')
                with open(pak, 'w') as f:
                    f.write(NOTING_PAK % {'pak': s.pak_path(),
                                          'log': ws.path('done')})
                os.chmod(pak, 0o755)
                host = visits[archive - 1][1].replace(template, c, 1)
                with open(ws.path('log'), 'wb') as log:
                    proc = s.start_kelvaro({'C': c}, pak, log)
                    wait_for_step(proc, ws.path('log'), ws.path('done'),
                                  s.renamed(host), archive, step)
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
                where = 'round %d (kill at %s)' % (round_number, moments[-1])
                try:
                    check_nothing_lost(c, placed)
                    result = s.run_kelvaro({'C': c}, pak=s.pak_path(),
                                           timeout=120)
                    expect_equal(result.returncode, 0,
                                 'exit of the second run\n' + result.summary())
                    expect_equal(result.report(), [], 'report of the second run')
                    converted, renamed = check_nothing_lost(c, placed)
                    expect_equal((converted, renamed), (ARCHIVES, ARCHIVES),
                                 'converted and renamed after the second run')
                except s.Failure as failure:
                    raise s.Failure('%s: %s' % (where, failure))
        print('     %d rounds; kills at %s' % (ROUNDS, ', '.join(moments)))


if __name__ == '__main__':
    s.main()
