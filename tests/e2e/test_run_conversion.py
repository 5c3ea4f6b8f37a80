"""Whole conversion runs over real ARC archives on drives C: and E:, with
drive D: absent: every archive converted exactly once, in breadth-first
order and by DOS name within a directory, its stamp put back, and the
renames that keep the host name's base and case."""

import os

import e2e_support as s
from e2e_support import expect, expect_equal, test

# (host path on C: relative to its root, fixture, stamp); the names are
# chosen so that the order of DOS names (upper case) differs from the order
# of the host names: '_' sorts after capitals but before small letters.
C_ARCHIVES = [
    ('ROOT1.ARC', 'MIXED.ARC', s.STAMP_1989),
    ('b.arc', 'STORED.ARC', (1991, 1, 2, 3, 4, 6)),
    ('_x.arc', 'CRUNCHED.ARC', (1985, 12, 31, 23, 59, 58)),
    ('ALPHA/CRUNCH.ARC', 'CRUNCHED.ARC', (1990, 2, 28, 0, 0, 0)),
    ('beta/squash.arc', 'SQUASHED.ARC', (1988, 8, 8, 8, 8, 8)),
    ('Gamma/g.arc', 'STORED.ARC', (1992, 3, 1, 12, 30, 10)),
    ('ALPHA/DEEP/x.arc', 'MIXED.ARC', (1989, 6, 30, 14, 37, 52)),
    ('beta/OLD/Y.ARC', 'SQUASHED.ARC', (1995, 10, 29, 2, 30, 0)),
    ('ALPHA/DEEP/MORE/last.arc', 'STORED.ARC', (1980, 1, 1, 0, 0, 0)),
]
E_ARCHIVES = [
    ('e1.arc', 'MIXED.ARC', (1993, 4, 5, 6, 7, 8)),
    ('SUB/E2.ARC', 'CRUNCHED.ARC', (1994, 7, 14, 21, 0, 2)),
]
C_ORDER = [
    'C:\\B.ARC', 'C:\\ROOT1.ARC', 'C:\\_X.ARC',
    'C:\\ALPHA\\CRUNCH.ARC', 'C:\\BETA\\SQUASH.ARC', 'C:\\GAMMA\\G.ARC',
    'C:\\ALPHA\\DEEP\\X.ARC', 'C:\\BETA\\OLD\\Y.ARC',
    'C:\\ALPHA\\DEEP\\MORE\\LAST.ARC',
]
E_ORDER = ['E:\\E1.ARC', 'E:\\SUB\\E2.ARC']


def lay_out(root, archives):
    placed = {}
    for rel, fixture, stamp in archives:
        host = os.path.join(root, *rel.split('/'))
        os.makedirs(os.path.dirname(host), exist_ok=True)
        placed[host] = (s.put_archive(host, fixture, stamp), stamp)
    return placed


def check_all_converted(placed):
    for host, (original, stamp) in placed.items():
        target = s.renamed(host)
        expect(not os.path.lexists(host), '%s still under its old name' % host)
        expect(os.path.exists(target), '%s missing' % target)
        with open(target, 'rb') as f:
            s.check_converted(f.read(), original, target)
        expect_equal(s.describe_epoch(s.mtime(target)),
                     s.describe_epoch(s.local_epoch(stamp)),
                     'stamp of ' + target)


@test
def whole_run_converts_every_archive_once_in_level_order():
    with s.Workspace() as ws:
        c, e = ws.mkdir('c'), ws.mkdir('e')
        placed = lay_out(c, C_ARCHIVES)
        placed.update(lay_out(e, E_ARCHIVES))
        s.put_file(os.path.join(c, 'README.TXT'))
        s.put_file(os.path.join(c, 'ALPHA', 'notes.doc'))
        os.makedirs(os.path.join(e, 'EMPTY'))
        pak, calls_log = s.write_pak_logger(ws.root)
        result = s.run_kelvaro({'C': c, 'E': e}, pak=pak)
        expect_equal(result.returncode, 0, 'exit code\n' + result.summary())
        expect_equal(result.converted_paths(), C_ORDER + E_ORDER,
                     'order of the "Converting File:" lines')
        calls = s.read_pak_log(calls_log)
        expect_equal(len(calls), len(placed), 'number of archiver calls')
        expect(all(call[0] == b'C' for call in calls),
               'archiver command letter')
        check_all_converted(placed)
        for rel in ('README.TXT', 'ALPHA/notes.doc'):
            with open(os.path.join(c, rel), 'rb') as f:
                expect_equal(f.read(), b'plain text, no archive\n', rel)
        expect(result.completed(), 'no completion screen\n' + result.summary())


@test
def missing_drive_d_shows_76_after_its_announcement_and_e_follows():
    with s.Workspace() as ws:
        c, e = ws.mkdir('c'), ws.mkdir('e')
        placed = lay_out(e, E_ARCHIVES[:1])
        result = s.run_kelvaro({'C': c, 'E': e}, pak=s.pak_path())
        expect_equal(result.returncode, 0, 'exit code\n' + result.summary())
        d_at = result.index_of('Starting search, Drive D:\\')
        expect(d_at >= 0, 'no D: announcement\n' + result.summary())
        expect_equal(result.next_nonblank(d_at), ' 76', 'line after D:')
        e_at = result.index_of('Starting search, Drive E:\\', d_at)
        expect(e_at > d_at, 'no E: pass after D:\n' + result.summary())
        expect(result.index_of('Starting search, Drive C:\\') < d_at,
               'C: pass not first')
        expect_equal(result.error_number_lines(), [76], 'error lines')
        check_all_converted(placed)


@test
def stamp_of_1989_is_restored_to_the_second():
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        archive = os.path.join(c, 'OLD.ARC')
        original = s.put_archive(archive, 'MIXED.ARC', s.STAMP_1989)
        result = s.run_kelvaro({'C': c}, pak=s.pak_path())
        expect_equal(result.returncode, 0, 'exit code\n' + result.summary())
        target = os.path.join(c, 'OLD.PAK')
        with open(target, 'rb') as f:
            s.check_converted(f.read(), original, target)
        expect_equal(s.mtime(target), s.local_epoch(s.STAMP_1989),
                     'mtime of OLD.PAK (%s)' %
                     s.describe_epoch(s.mtime(target)))


@test
def names_lower_case_and_long_are_converted_others_untouched():
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        placed = lay_out(c, [('old.arc', 'MIXED.ARC', s.STAMP_1989),
                             ('My Collection.arc', 'STORED.ARC', s.STAMP_1989),
                             ('UPPER.ARC', 'CRUNCHED.ARC', s.STAMP_1989)])
        bystanders = {}
        for name in ('notes.arcx', 'x.ar', 'readme.txt', 'ARC.TXT', 'arcade'):
            path = os.path.join(c, name)
            bystanders[path] = s.put_archive(path, 'SQUASHED.ARC', s.STAMP_1989)
        pak, calls_log = s.write_pak_logger(ws.root)
        result = s.run_kelvaro({'C': c}, pak=pak)
        expect_equal(result.returncode, 0, 'exit code\n' + result.summary())
        expect_equal(len(s.read_pak_log(calls_log)), 3, 'archiver calls')
        check_all_converted(placed)
        expect(os.path.exists(os.path.join(c, 'My Collection.pak')),
               'My Collection.pak missing: %r' % sorted(os.listdir(c)))
        for path, original in bystanders.items():
            with open(path, 'rb') as f:
                expect_equal(f.read(), original, 'content of ' + path)
            expect_equal(s.mtime(path), s.local_epoch(s.STAMP_1989),
                         'stamp of ' + path)
        expect_equal(len(os.listdir(c)), 8, 'entries of C: %r' %
                     sorted(os.listdir(c)))


@test
def many_long_names_with_one_prefix_are_each_converted():
    # Long names that agree in their first characters all get aliases of the
    # same start; every one of them must still be listed and converted.
    names = ['My Collection %02d.arc' % n for n in range(1, 61)]
    names += ['My Collection.arc', 'My Collection old.ARC']
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        placed = {}
        for index, name in enumerate(names):
            path = os.path.join(c, name)
            placed[path] = (s.put_archive(path, s.distinct_archive(index)),
                            s.STAMP_1989)
        result = s.run_kelvaro({'C': c}, pak=s.pak_path(), timeout=120)
        left = sorted(n for n in os.listdir(c) if n.lower().endswith('.arc'))
        expect(not left, '%d archives not converted, e.g. %r' % (len(left),
                                                                 left[:3]))
        expect_equal(len(result.converted_paths()), len(names), 'conversions')
        expect_equal(result.returncode, 0, 'exit code\n' + result.summary())
        check_all_converted(placed)


@test
def archiver_from_the_prompt_line_when_pak_is_unset():
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        placed = lay_out(c, [('OLD.ARC', 'STORED.ARC', s.STAMP_1989)])
        result = s.run_kelvaro({'C': c}, pak=None,
                               stdin=s.pak_path().encode() + b'\n')
        expect_equal(result.returncode, 0, 'exit code\n' + result.summary())
        check_all_converted(placed)
        # The log shows the answer after the prompt (wrapped at 80 columns
        # like any output).
        expect('<ENTER> if it is in a PATHed directory =>' + s.pak_path() in
               ''.join(result.log.splitlines()),
               'the typed answer is not in the log\n' + result.summary())


@test
def empty_input_at_the_prompt_is_untrapped_error_62():
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        placed = lay_out(c, [('OLD.ARC', 'STORED.ARC', s.STAMP_1989)])
        result = s.run_kelvaro({'C': c}, pak=None, stdin=b'')
        expect_equal(result.returncode, 1, 'exit code\n' + result.summary())
        expect('Input past end of file' in result.log,
               'no report of error 62\n' + result.summary())
        # No one could have typed the answer: the log says how to give it.
        expect('name it with PAK=PATH in the environment or with --archiver '
               'PATH.' in result.log, 'no hint\n' + result.summary())
        expect_equal(result.index_of('Starting search, Drive C:\\'), -1,
                     'a pass after error 62')
        for host, (original, _) in placed.items():
            with open(host, 'rb') as f:
                expect_equal(f.read(), original, 'content of ' + host)


if __name__ == '__main__':
    s.main()
