"""Directory trees as the level traversal meets them: a subdirectory that
cannot be entered, symbolic links that loop or lead out of the drive, the
limit of 100 subdirectories per level, and a generated tree of a few
hundred directories over many levels."""

import os
import random
import string

import e2e_support as s
from e2e_support import expect, expect_equal, test


def read(path):
    with open(path, 'rb') as f:
        return f.read()


@test
def locked_subdirectory_gives_75_and_the_next_drive_follows():
    with s.Workspace(mode=0o755) as ws:
        c, d = ws.mkdir('c'), ws.mkdir('d')
        first = s.put_archive(os.path.join(c, 'A.ARC'), 'STORED.ARC')
        os.makedirs(os.path.join(c, 'AOPEN'))
        before = s.put_archive(os.path.join(c, 'AOPEN', 'B.ARC'), 'MIXED.ARC')
        os.makedirs(os.path.join(c, 'LOCKED'))
        inside = s.put_archive(os.path.join(c, 'LOCKED', 'IN.ARC'), 'MIXED.ARC')
        os.makedirs(os.path.join(c, 'ZLATER'))
        later = s.put_archive(os.path.join(c, 'ZLATER', 'Z.ARC'),
                              'CRUNCHED.ARC')
        on_d = s.put_archive(os.path.join(d, 'D.ARC'), 'SQUASHED.ARC')
        s.give_to_nobody(ws.root)
        os.chmod(os.path.join(c, 'LOCKED'), 0)
        result = s.run_kelvaro({'C': c, 'D': d}, pak=s.pak_path(),
                               as_nobody=True)
        os.chmod(os.path.join(c, 'LOCKED'), 0o755)
        # The drive was given up before its end: work left undone.
        expect_equal(result.returncode, 2, 'exit code\n' + result.summary())
        expect_equal(result.report(), s.report_of([
            'Drive C: search cut short by error 75 (Path/File access error) '
            'in ' + s.named('C:\\LOCKED\\', os.path.join(c, 'LOCKED')),
            'A directory that cannot be entered or read gave up its drive: '
            'kelvaro --keep-going passes over it and goes on.']),
            'report\n' + result.summary())
        at = [i for i, line in enumerate(result.lines) if line == ' 75']
        expect(len(at) == 1, 'no single " 75 " line\n' + result.summary())
        expect_equal(result.next_nonblank(at[0]), 'Starting search, Drive D:\\',
                     'line after " 75 "')
        expect_equal(result.converted_paths(),
                     ['C:\\A.ARC', 'C:\\AOPEN\\B.ARC', 'D:\\D.ARC'],
                     'conversions')
        s.check_converted(read(os.path.join(c, 'A.PAK')), first, 'A.PAK')
        s.check_converted(read(os.path.join(c, 'AOPEN', 'B.PAK')), before,
                          'B.PAK')
        s.check_converted(read(os.path.join(d, 'D.PAK')), on_d, 'D.PAK')
        expect_equal(read(os.path.join(c, 'LOCKED', 'IN.ARC')), inside,
                     'IN.ARC')
        expect_equal(read(os.path.join(c, 'ZLATER', 'Z.ARC')), later, 'Z.ARC')
        expect(result.completed(), 'no completion screen\n' + result.summary())


@test
def links_that_loop_or_leave_the_drive_are_never_followed():
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        outside = ws.mkdir('outside')
        s.put_archive(os.path.join(outside, 'VICTIM.ARC'), 'MIXED.ARC')
        s.put_archive(os.path.join(outside, 'FILE.ARC'), 'STORED.ARC')
        os.makedirs(os.path.join(outside, 'SUB'))
        s.put_archive(os.path.join(outside, 'SUB', 'DEEP.ARC'), 'CRUNCHED.ARC')
        untouched = s.snapshot(outside)
        os.makedirs(os.path.join(c, 'REAL'))
        real = s.put_archive(os.path.join(c, 'REAL', 'R.ARC'), 'SQUASHED.ARC')
        os.symlink('..', os.path.join(c, 'REAL', 'UP'))
        os.symlink('.', os.path.join(c, 'HERE'))
        os.symlink('SELF', os.path.join(c, 'SELF'))
        os.symlink('LOOPB', os.path.join(c, 'LOOPA'))
        os.symlink('LOOPA', os.path.join(c, 'LOOPB'))
        os.symlink(outside, os.path.join(c, 'OUT'))
        os.symlink('../outside/SUB', os.path.join(c, 'OUTREL'))
        os.symlink(os.path.join(outside, 'FILE.ARC'),
                   os.path.join(c, 'LINK.ARC'))
        pak, calls_log = s.write_pak_logger(ws.root)
        result = s.run_kelvaro({'C': c}, pak=pak, timeout=60)
        expect(not result.timed_out, 'run hangs\n' + result.summary())
        expect_equal(s.snapshot(outside), untouched,
                     'the tree outside the drive')
        calls = [os.path.realpath(os.fsdecode(call[1]))
                 for call in s.read_pak_log(calls_log)]
        real_path = os.path.realpath(os.path.join(c, 'REAL', 'R.ARC'))
        expect_equal(calls.count(real_path), 1,
                     'archiver calls on R.ARC\n' + result.summary())
        outside_real = os.path.realpath(outside)
        expect(all(p == real_path or not p.startswith(outside_real)
                   for p in calls),
               'archiver ran outside the drive: %r' % calls)
        s.check_converted(read(os.path.join(c, 'REAL', 'R.PAK')), real, 'R.PAK')
        expect_equal(result.converted_paths().count('C:\\REAL\\R.ARC'), 1,
                     'conversions of R.ARC')
        expect(not any('OUT' in p or 'HERE' in p or 'UP' in p
                       for p in result.converted_paths()),
               'a link was followed: %r' % result.converted_paths())
        # Links are never listed: nothing was left undone.
        expect_equal(result.returncode, 0, 'exit code\n' + result.summary())
        expect(result.completed(), 'no completion screen\n' + result.summary())


def wide_level(ws, per_parent):
    """C:\\A and C:\\B, each with per_parent subdirectories D00, D01, ...;
    an archive in A and one in A\\D00."""
    c = ws.mkdir('c')
    for parent in ('A', 'B'):
        for index in range(per_parent):
            os.makedirs(os.path.join(c, parent, 'D%02d' % index))
    top = s.put_archive(os.path.join(c, 'A', 'TOP.ARC'), 'STORED.ARC')
    low = s.put_archive(os.path.join(c, 'A', 'D00', 'LOW.ARC'), 'MIXED.ARC')
    last = s.put_archive(os.path.join(c, 'B', 'D%02d' % (per_parent - 1),
                                      'LAST.ARC'), 'CRUNCHED.ARC')
    return c, top, low, last


@test
def level_of_2_times_60_directories_is_error_9_and_fatal():
    with s.Workspace() as ws:
        c, top, low, last = wide_level(ws, 60)
        result = s.run_kelvaro({'C': c}, pak=s.pak_path())
        expect_equal(result.returncode, 1, 'exit code\n' + result.summary())
        expect(result.shows_fatal_screen(9),
               'no " 9 " and fatal screen\n' + result.summary())
        expect(not result.completed(), 'completion screen after error 9')
        expect_equal(result.index_of('Starting search, Drive D:\\'), -1,
                     'a further pass after error 9')
        s.check_converted(read(os.path.join(c, 'A', 'TOP.PAK')), top, 'TOP.PAK')
        expect_equal(read(os.path.join(c, 'A', 'D00', 'LOW.ARC')), low,
                     'LOW.ARC')
        expect_equal(read(os.path.join(c, 'B', 'D59', 'LAST.ARC')), last,
                     'LAST.ARC')


@test
def level_of_exactly_100_directories_is_processed_whole():
    with s.Workspace() as ws:
        c, top, low, last = wide_level(ws, 50)
        result = s.run_kelvaro({'C': c}, pak=s.pak_path())
        expect_equal(result.returncode, 0, 'exit code\n' + result.summary())
        expect_equal(result.converted_paths(),
                     ['C:\\A\\TOP.ARC', 'C:\\A\\D00\\LOW.ARC',
                      'C:\\B\\D49\\LAST.ARC'], 'conversions')
        s.check_converted(read(os.path.join(c, 'A', 'D00', 'LOW.PAK')), low,
                          'LOW.PAK')
        s.check_converted(read(os.path.join(c, 'B', 'D49', 'LAST.PAK')), last,
                          'LAST.PAK')


NAME_CHARS = string.ascii_uppercase + string.digits + '_'


def random_name(rng, taken, extension='', longest=8):
    """A valid 8.3 name, unique among `taken` in its upper-case form, in
    capitals, small letters or (without extension) Capitalized. A file name
    also claims its stem with ARC and PAK, so that no rename meets a name
    that is taken already."""
    while True:
        stem = ''.join(rng.choice(NAME_CHARS)
                       for _ in range(rng.randint(1, longest)))
        claims = {stem + extension}
        if extension:
            claims |= {stem + '.ARC', stem + '.PAK'}
        if claims & taken:
            continue
        taken |= claims
        name = stem + extension
        style = rng.randrange(3)
        if style == 1:
            return name.lower()
        if style == 2 and not extension:
            # Mixed case of the kind that keeps its plain name; a valid name
            # in an irregular mix ("oV6") is reached through its alias alone.
            return name[:1] + name[1:].lower()
        return name


def generate_tree(root, rng, levels=12, directories=320, archives=90):
    """Directories spread over `levels` depths (at most 60 at one depth),
    each under a random directory of the depth above; archives, plain files
    and directories whose names end in ARC scattered among them. Directory
    names are kept short so that the deepest archive's command line stays
    within the interpreter's 124 characters."""
    taken = {root: set()}
    by_depth = [[root]]
    per_level = [directories // levels] * levels
    for extra in range(directories - sum(per_level)):
        per_level[extra % levels] += 1
    for depth in range(levels):
        made = []
        for _ in range(per_level[depth]):
            parent = rng.choice(by_depth[depth])
            extension = '.ARC' if rng.randrange(25) == 0 else ''
            path = os.path.join(parent,
                                random_name(rng, taken[parent], extension, 4))
            os.mkdir(path)
            taken[path] = set()
            made.append(path)
        by_depth.append(made)
    every_dir = [d for level in by_depth for d in level]
    placed = {}
    for index in range(archives):
        folder = rng.choice(every_dir)
        name = random_name(rng, taken[folder], '.ARC')
        path = os.path.join(folder, name)
        placed[path] = s.put_archive(path, s.distinct_archive(index))
    for index in range(archives // 2):
        folder = rng.choice(every_dir)
        name = random_name(rng, taken[folder],
                           rng.choice(['.TXT', '.AR', '.PAK']))
        s.put_file(os.path.join(folder, name), b'plain file %d\n' % index)
    return placed


@test
def generated_tree_converts_each_archive_once_level_by_level():
    rng = random.Random(20240611)
    with s.Workspace() as ws:
        c, e = ws.mkdir('c'), ws.mkdir('e')
        placed = generate_tree(c, rng)
        placed.update(generate_tree(e, rng, levels=6, directories=150,
                                    archives=30))
        plain_before = {p: v for p, v in s.snapshot(ws.root).items()
                        if not p.upper().endswith('ARC')}
        expected = (s.expected_visits(c, 'C') + s.expected_visits(e, 'E'))
        expect_equal(len(expected), len(placed), 'archives in the model')
        pak, calls_log = s.write_pak_logger(ws.root)
        longest = max(len(pak) + len(' C ') + len(dos) for dos, _ in expected)
        expect(longest <= 124, 'generated tree too deep: a command line of %d'
               % longest)
        result = s.run_kelvaro({'C': c, 'E': e}, pak=pak, timeout=300)
        expect_equal(result.returncode, 0, 'exit code\n' + result.summary())
        got = result.converted_paths()
        wanted = [dos for dos, _ in expected]
        if got != wanted:
            first = next((i for i, (a, b) in enumerate(zip(got, wanted))
                          if a != b), min(len(got), len(wanted)))
            raise s.Failure(
                'order differs at %d: got %r, wanted %r (%d vs %d)' %
                (first, got[first:first + 3], wanted[first:first + 3],
                 len(got), len(wanted)))
        calls = [os.path.realpath(os.fsdecode(call[1]))
                 for call in s.read_pak_log(calls_log)]
        expect_equal(calls, [os.path.realpath(host) for _, host in expected],
                     'archiver calls')
        for host, original in placed.items():
            s.check_converted(read(s.renamed(host)), original, s.renamed(host))
        after = s.snapshot(ws.root)
        for rel, value in plain_before.items():
            if rel.startswith('pak-calls') or rel.startswith('logging-pak'):
                continue
            expect_equal(after.get(rel), value, 'plain entry ' + rel)


if __name__ == '__main__':
    s.main()
