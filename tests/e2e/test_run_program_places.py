"""Where the programs of a run work: the archiver starts in the host
directory of drive C:'s current directory as the run has it, never where
kelvaro was started, and an archive that names nothing when its turn comes
never lets the archiver reach a file of that name outside the drives."""

import os

import e2e_support as s
from e2e_support import expect, expect_equal, test


def write_archiver(directory, lines):
    """A host archiver: the shell lines, then the real pak with the same
    arguments."""
    script = os.path.join(directory, 'archiver')
    with open(script, 'w') as f:
        f.write('#!/bin/sh\n%s\nexec \'%s\' "$@"\n' %
                ('\n'.join(lines), s.pak_path()))
    os.chmod(script, 0o755)
    return script


def read(path):
    with open(path, 'rb') as f:
        return f.read()


@test
def archiver_starts_in_the_current_directory_of_drive_c():
    # C: is the default drive, and its current directory is the one its pass
    # has reached; the pass over E: leaves C: where its own pass ended.
    with s.Workspace() as ws:
        c, e, start = ws.mkdir('c'), ws.mkdir('e'), ws.mkdir('start')
        ws.mkdir('c', 'SUB')
        placed = {
            'ROOT.PAK': s.put_archive(os.path.join(c, 'ROOT.ARC'), 'MIXED.ARC'),
            os.path.join('SUB', 'OLD.PAK'):
                s.put_archive(os.path.join(c, 'SUB', 'OLD.ARC'), 'MIXED.ARC'),
        }
        on_e = s.put_archive(os.path.join(e, 'ON_E.ARC'), 'STORED.ARC')
        places = ws.path('places.log')
        pak = write_archiver(ws.root, ['pwd -P >> \'%s\'' % places])
        result = s.run_kelvaro({'C': c, 'E': e}, pak=pak, cwd=start)
        expect_equal(result.returncode, 0, 'exit code\n' + result.summary())
        sub = os.path.realpath(os.path.join(c, 'SUB'))
        expect_equal(read(places).decode().splitlines(),
                     [os.path.realpath(c), sub, sub],
                     'where the archiver started')
        for name, original in placed.items():
            s.check_converted(read(os.path.join(c, name)), original, name)
        s.check_converted(read(os.path.join(e, 'ON_E.PAK')), on_e, 'ON_E.PAK')


@test
def an_archive_gone_before_its_turn_never_reaches_a_file_outside_the_drive():
    # The first archiver call takes B.ARC away. Its turn then names nothing
    # on C:; once, the archiver got that DOS path as a relative host path
    # and converted a file so named in kelvaro's start directory.
    with s.Workspace() as ws:
        c, start = ws.mkdir('c'), ws.mkdir('start')
        a_original = s.put_archive(os.path.join(c, 'A.ARC'), 'MIXED.ARC')
        gone = os.path.join(c, 'B.ARC')
        s.put_archive(gone, 'STORED.ARC')
        bystander = os.path.join(start, 'C:\\B.ARC')
        bystander_data = s.put_archive(bystander, 'CRUNCHED.ARC')
        flag = ws.path('first-call-done')
        pak = write_archiver(ws.root, [
            '[ -e \'%s\' ] || { : > \'%s\'; rm -f \'%s\'; }' %
            (flag, flag, gone)])

        result = s.run_kelvaro({'C': c}, pak=pak, cwd=start)

        expect_equal(result.returncode, 2, 'exit code\n' + result.summary())
        expect_equal(result.converted_paths(), ['C:\\A.ARC', 'C:\\B.ARC'],
                     'the conversions')
        expect_equal(read(bystander), bystander_data,
                     'the file in the start directory')
        expect_equal(s.mtime(bystander), s.local_epoch(s.STAMP_1989),
                     'its stamp')
        expect_equal(sorted(os.listdir(start)), ['C:\\B.ARC'],
                     'the start directory')
        expect_equal(sorted(os.listdir(c)), ['A.PAK'], 'drive C:')
        s.check_converted(read(os.path.join(c, 'A.PAK')), a_original, 'A.PAK')


if __name__ == '__main__':
    s.main()
