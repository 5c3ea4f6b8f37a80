"""The archiver starts in the current directory of drive C:, entered name
by name from the drive's root: a C: tree deeper than the kernel resolves at
once does not keep the archiver from starting on D: afterwards, and a C:
root this user may not enter makes it start in the host's root instead, the
interpreter saying why, rather than failing every later line."""

import os
import tempfile

import e2e_support as s
from e2e_support import expect, expect_equal, test


def deep_tree(root, depth, name_length=200):
    """Directories one below the other, named by the long names DOS lists
    under aliases, to a host path far longer than PATH_MAX; made through
    descriptors, as no path could name the deepest of them."""
    fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for level in range(depth):
            name = 'level%03d' % level + 'x' * name_length
            os.mkdir(name, dir_fd=fd)
            below = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = below
    finally:
        os.close(fd)


def converted_on_d(d, original, result):
    expect(not os.path.exists(os.path.join(d, 'X.ARC')),
           'X.ARC still there; the run said:\n' + result.log)
    with open(os.path.join(d, 'X.PAK'), 'rb') as f:
        s.check_converted(f.read(), original, 'D:\\X.PAK')


@test
def a_c_tree_deeper_than_path_max_leaves_the_archiver_its_start():
    with tempfile.TemporaryDirectory() as ws:
        c, d = os.path.join(ws, 'c'), os.path.join(ws, 'd')
        os.makedirs(c)
        os.makedirs(d)
        deep_tree(c, 25)  # 25 names of over 200 bytes: past 4096
        original = s.put_archive(os.path.join(d, 'X.ARC'),
                                 s.distinct_archive(3))
        result = s.run_kelvaro({'C': c, 'D': d}, pak=s.pak_path())
        expect_equal(result.returncode, 0, 'exit code; the run said:\n' +
                     result.log)
        expect('Invalid directory' not in result.log, result.log)
        converted_on_d(d, original, result)


@test
def a_c_root_that_cannot_be_entered_gives_the_archiver_the_host_root():
    with tempfile.TemporaryDirectory() as ws:
        os.chmod(ws, 0o755)
        c, d = os.path.join(ws, 'c'), os.path.join(ws, 'd')
        os.makedirs(c)
        os.makedirs(d)
        original = s.put_archive(os.path.join(d, 'X.ARC'),
                                 s.distinct_archive(4))
        s.give_to_nobody(ws)
        os.chmod(c, 0)
        try:
            result = s.run_kelvaro({'C': c, 'D': d}, pak=s.pak_path(),
                                   as_nobody=True)
        finally:
            os.chmod(c, 0o755)
        lines = [line.rstrip() for line in result.log.splitlines()]
        expect('C:\\ cannot be entered (Permission denied); the program '
               'starts in /' in lines, result.log)
        converted_on_d(d, original, result)
        expect_equal(result.report(), [
            s.UNDONE_HEADING,
            'Drive C: search cut short by error 75 (Path/File access error) '
            'in ' + s.named('C:\\', c)
        ], 'report')
        expect_equal(result.returncode, 2, 'exit code')


if __name__ == '__main__':
    s.main()
