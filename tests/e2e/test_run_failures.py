"""Runs in which an archive cannot be converted: a file that is no archive,
a name already taken by the new name, and a command line too long for the
command interpreter. Nothing may be lost or replaced in any of them."""

import os

import e2e_support as s
from e2e_support import expect, expect_equal, test


def read(path):
    with open(path, 'rb') as f:
        return f.read()


@test
def file_that_is_no_archive_is_left_untouched_and_exit_is_2():
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        bad = os.path.join(c, 'BAD.ARC')
        junk = b'this is no archive at all\n' * 20
        s.put_archive(bad, junk, s.STAMP_1989)
        good = os.path.join(c, 'GOOD.ARC')
        original = s.put_archive(good, 'MIXED.ARC', (1990, 5, 6, 7, 8, 10))
        result = s.run_kelvaro({'C': c}, pak=s.pak_path())
        expect_equal(result.returncode, 2, 'exit code\n' + result.summary())
        expect_equal(read(bad), junk, 'content of BAD.ARC')
        expect_equal(s.mtime(bad), s.local_epoch(s.STAMP_1989),
                     'stamp of BAD.ARC')
        expect(not os.path.exists(os.path.join(c, 'BAD.PAK')),
               'BAD.ARC was renamed')
        s.check_converted(read(os.path.join(c, 'GOOD.PAK')), original,
                          'GOOD.PAK')
        expect_equal(sorted(os.listdir(c)), ['BAD.ARC', 'GOOD.PAK'], 'entries')
        expect(result.completed(),
               'run did not reach its end\n' + result.summary())


@test
def truncated_archive_is_left_untouched():
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        cut = os.path.join(c, 'CUT.ARC')
        data = s.fixture_bytes('MIXED.ARC')[:700]
        s.put_archive(cut, data, s.STAMP_1989)
        result = s.run_kelvaro({'C': c}, pak=s.pak_path())
        expect_equal(result.returncode, 2, 'exit code\n' + result.summary())
        expect_equal(read(cut), data, 'content of CUT.ARC')
        expect_equal(sorted(os.listdir(c)), ['CUT.ARC'], 'entries')


@test
def existing_pak_beside_the_archive_is_never_replaced():
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        archive = os.path.join(c, 'OLD.ARC')
        original = s.put_archive(archive, 'MIXED.ARC', s.STAMP_1989)
        taken = os.path.join(c, 'OLD.PAK')
        precious = b'an older PAK archive the user keeps\n'
        taken_stamp = (1991, 9, 9, 9, 9, 10)
        s.put_archive(taken, precious, taken_stamp)
        result = s.run_kelvaro({'C': c}, pak=s.pak_path())
        expect_equal(result.returncode, 2, 'exit code\n' + result.summary())
        expect_equal(sorted(os.listdir(c)), ['OLD.ARC', 'OLD.PAK'], 'entries')
        expect_equal(read(taken), precious, 'content of OLD.PAK')
        expect_equal(s.mtime(taken), s.local_epoch(taken_stamp),
                     'stamp of OLD.PAK')
        # Nothing was run on it: not converted under its old name.
        expect_equal(read(archive), original, 'content of OLD.ARC')
        expect_equal(s.mtime(archive), s.local_epoch(s.STAMP_1989),
                     'stamp of OLD.ARC')
        expect_equal(result.report(), s.report_of([
            s.named('C:\\OLD.ARC', archive) +
            ': not converted: the name OLD.PAK is taken']),
            'report\n' + result.summary())


def deep_tree(ws, path_length):
    """A chain of directories on C: whose archive C:\\...\\X.ARC has a DOS
    path of exactly path_length characters; returns (drive, host path)."""
    c = ws.mkdir('c')
    names = []
    # "C:\" + n * "DDDDDDDD\" + "X.ARC" with the last directory shortened.
    remaining = path_length - len('C:\\') - len('X.ARC')
    index = 0
    while remaining > 0:
        size = min(8, remaining - 1)
        expect(size >= 1, 'cannot make a path of %d characters' % path_length)
        names.append(('%c' % (ord('A') + index % 26)) * size)
        remaining -= size + 1
        index += 1
    host = os.path.join(c, *names, 'X.ARC')
    os.makedirs(os.path.dirname(host))
    dos = 'C:\\' + ''.join(n + '\\' for n in names) + 'X.ARC'
    expect_equal(len(dos), path_length, 'DOS path length of ' + dos)
    return c, host


def archiver_of_length(ws, length):
    """A host path of exactly `length` characters naming the archiver."""
    base = ws.mkdir('bin')
    filler = length - len(base) - len('/') - len('/pak')
    expect(filler >= 1, 'workspace path too long for an archiver path of %d' %
           length)
    folder = ws.mkdir('bin', 'p' * filler)
    path = os.path.join(folder, 'pak')
    os.symlink(s.pak_path(), path)
    expect_equal(len(path), length, 'archiver path length')
    return path


@test
def command_line_of_124_characters_runs_and_125_is_error_5():
    archiver_length = 60
    # The archiver command is the archiver path, " C " and the DOS path.
    for total, wanted_error in ((124, None), (125, 5)):
        with s.Workspace() as ws:
            c, host = deep_tree(ws, total - archiver_length - 3)
            original = s.put_archive(host, 'STORED.ARC', s.STAMP_1989)
            pak = archiver_of_length(ws, archiver_length)
            result = s.run_kelvaro({'C': c}, pak=pak)
            if wanted_error is None:
                expect_equal(result.returncode, 0,
                             'exit code at %d\n%s' % (total, result.summary()))
                s.check_converted(read(s.renamed(host)), original, 'deep X.PAK')
            else:
                expect_equal(result.returncode, 1,
                             'exit code at %d\n%s' % (total, result.summary()))
                expect(result.shows_fatal_screen(5),
                       'no " 5 " and fatal screen\n' + result.summary())
                expect(not result.completed(),
                       'completion screen after error 5')
                expect_equal(read(host), original, 'the deep archive')
                expect_equal(s.mtime(host), s.local_epoch(s.STAMP_1989),
                             'stamp of the deep archive')
                expect_equal(os.listdir(os.path.dirname(host)), ['X.ARC'],
                             'entries beside the deep archive')


if __name__ == '__main__':
    s.main()
