"""The dry run foresees what a sticky directory refuses: in a directory of
mode 1777 only the owner of a file or of the directory may rename a new
file over it, so pak, run by another user, cannot put a converted archive
in the place of one that user does not own, even one it may write. Needs
root to hand the files to their owners; skipped otherwise."""

import os
import shutil
import stat

import e2e_support as s
from e2e_support import expect, expect_equal, test

STAMP = (1990, 5, 6, 7, 8, 10)
# An owner that is neither the user of the runs (nobody) nor root.
OTHER_USER = 1000


@test
def an_archive_of_another_user_in_a_sticky_directory_is_foreseen_refused():
    if os.geteuid() != 0:
        s.skip('needs root to give the archives their owners')
    if shutil.which('setpriv') is None:
        s.skip('no setpriv to run as nobody')
    with s.Workspace(mode=0o755) as ws:
        c = ws.mkdir('c')
        theirs = os.path.join(c, 'THEIRS.ARC')
        mine = os.path.join(c, 'MINE.ARC')
        theirs_data = s.put_archive(theirs, 'STORED.ARC', STAMP)
        s.put_archive(mine, 'MIXED.ARC', STAMP)
        os.chmod(theirs, 0o666)
        os.chown(theirs, OTHER_USER, OTHER_USER)
        os.chown(mine, s.NOBODY_ID, s.NOBODY_ID)
        os.chmod(c, 0o1777)
        expect(os.stat(c).st_mode & stat.S_ISVTX, 'the drive is not sticky')
        dry = s.run_kelvaro({'C': c}, s.pak_path(), as_nobody=True,
                            arguments=['--dry-run'])
        real = s.run_kelvaro({'C': c}, s.pak_path(), as_nobody=True)
        expect_equal(real.returncode, 2, 'exit code\n' + real.summary())
        expect_equal(dry.returncode, real.returncode,
                     'exit code of the dry run\n' + dry.summary())
        refused = [line for line in real.report() if 'THEIRS.ARC' in line]
        expect_equal(len(refused), 1, 'report\n' + real.summary())
        expect('not converted: the archiver ended with exit status 1' in
               refused[0], 'report\n' + real.summary())
        foreseen = [line for line in dry.report() if 'THEIRS.ARC' in line]
        expect_equal(len(foreseen), 1, 'dry report\n' + dry.summary())
        expect('not converted: the archiver ended with exit status 1' in
               foreseen[0], 'dry report\n' + dry.summary())
        expect('MINE' not in ''.join(real.report()),
               'MINE.ARC left undone\n' + real.summary())
        with open(theirs, 'rb') as f:
            expect(f.read() == theirs_data, 'THEIRS.ARC changed')
        expect(os.path.exists(os.path.join(c, 'MINE.PAK')),
               'MINE.ARC not converted\n' + real.summary())


if __name__ == '__main__':
    s.main()
