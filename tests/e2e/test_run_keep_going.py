"""Real collections past the DOS design's limits, as a table of trees run
both ways: by default the design's own ending, with a line naming
--keep-going; with --keep-going the whole tree converted and whatever was
passed over in the report by DOS name, host name and reason. Also the
report's reasons for archives pak refuses, the closing summary counted
against the tree, and the progress in the window title of a terminal."""

import os
import re
import shutil
import stat

import e2e_support as s
from e2e_support import expect, expect_equal, test
from tmux_harness import TmuxScreen

LEVEL_HINT = ("More than 100 directories on one level are past the design's "
              "limit: kelvaro --keep-going goes past it.")
LINE_HINT = ("A command line over 124 characters is past the design's "
             "limit: kelvaro --keep-going runs it for a host program.")


def read(path):
    with open(path, 'rb') as f:
        return f.read()


def wide_level(ws, count=150):
    """C: with `count` directories on its first level, an archive in each
    and one in the root; returns (drive, {host path: bytes})."""
    c = ws.mkdir('c')
    placed = {}
    root_archive = os.path.join(c, 'ROOT.ARC')
    placed[root_archive] = s.put_archive(root_archive, s.distinct_archive(0))
    for index in range(1, count + 1):
        directory = ws.mkdir('c', 'AREA%03d' % index)
        path = os.path.join(directory, 'FILES.ARC')
        placed[path] = s.put_archive(path, s.distinct_archive(index))
    return c, placed


def deep_line(ws, length):
    """C: with one archive whose archiver line "PAK C <path>" has `length`
    characters; returns (drive, host path, DOS path)."""
    c = ws.mkdir('c')
    names = []
    remaining = length - len('PAK C C:\\') - len('X.ARC')
    while remaining > 0:
        size = min(8, remaining - 1)
        if size < 1:
            # One character left: make the last name one longer.
            names[-1] += 'Z'
            remaining -= 1
            continue
        names.append('L' * size if len(names) % 2 else 'M' * size)
        remaining -= size + 1
    host = os.path.join(c, *names)
    os.makedirs(host)
    archive = os.path.join(host, 'X.ARC')
    s.put_archive(archive, 'MIXED.ARC')
    dos = 'C:\\' + ''.join(name + '\\' for name in names) + 'X.ARC'
    expect_equal(len('PAK C ' + dos), length, 'the archiver line')
    return c, archive, dos


@test
def a_level_of_150_directories_ends_the_design_run_and_converts_whole():
    with s.Workspace() as ws:
        c, placed = wide_level(ws)
        result = s.run_kelvaro({'C': c}, pak=s.pak_path())
        expect_equal(result.returncode, 1, 'exit code\n' + result.summary())
        expect(result.shows_fatal_screen(9), 'no " 9 " and fatal screen\n' +
               result.summary())
        # The fatal screen says it in one line below its own two.
        fatal = result.index_of(s.FATAL_LINES[1])
        expect_equal(result.lines[fatal + 1], LEVEL_HINT, 'the fatal hint')
        expect(LEVEL_HINT in result.report(), 'no hint in the report\n' +
               result.summary())
        expect_equal(result.index_of('Starting search, Drive D:\\'), -1,
                     'a pass after error 9')

        result = s.run_kelvaro({'C': c}, pak=s.pak_path(),
                               arguments=['--keep-going'])
        expect_equal(result.returncode, 0, 'exit code\n' + result.summary())
        expect(result.completed(), 'no completion screen\n' + result.summary())
        expect_equal(len(result.converted_paths()), 151, 'conversions')
        for host, original in placed.items():
            s.check_converted(read(s.renamed(host)), original, host)
        counts = result.summary_counts()
        expect_equal((counts['found'], counts['converted'], counts['undone']),
                     (151, 151, 0), 'the summary\n' + result.summary())


@test
def an_unreadable_lost_and_found_is_passed_over_and_level_2_converted():
    if os.geteuid() != 0:
        s.skip('needs root to make a root-owned lost+found')
    if shutil.which('setpriv') is None:
        s.skip('no setpriv to run as uid 65534')
    with s.Workspace(mode=0o755) as ws:
        c = ws.mkdir('c')
        placed = {}
        for relative in ('A/X.ARC', 'B/C/Y.ARC', 'Z/Q/R.ARC'):
            path = os.path.join(c, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            placed[path] = s.put_archive(path, 'MIXED.ARC')
        lost = ws.mkdir('c', 'lost+found')
        kept = s.put_archive(os.path.join(lost, 'OLD.ARC'), 'STORED.ARC')
        s.give_to_nobody(ws.root)
        os.chown(lost, 0, 0)
        os.chmod(lost, 0o700)
        design = s.run_kelvaro({'C': c}, pak=s.pak_path(), as_nobody=True)
        result = s.run_kelvaro({'C': c}, pak=s.pak_path(), as_nobody=True,
                               arguments=['-k'])
        os.chmod(lost, 0o755)
        # By design the drive is given up from that level down.
        expect_equal(design.returncode, 2, 'exit code\n' + design.summary())
        expect(any('--keep-going passes over it' in line
                   for line in design.report()),
                   'no hint\n' + design.summary())
        expect_equal(design.converted_paths(), ['C:\\A\\X.ARC'],
                     'the design run\'s conversions\n' + design.summary())
        # Passed over, named, and the rest converted.
        expect_equal(result.returncode, 2, 'exit code\n' + result.summary())
        report = result.report()
        expect_equal(len(report), 2, 'report\n' + result.summary())
        expect(re.fullmatch(
            r'C:\\LOST[^\\]*\\ \(%s\): passed over: error 75 \(Path/File '
            r'access error\); what lies below it was not searched' %
            re.escape(lost), report[1]), 'report line %r' % report[1])
        for host, original in placed.items():
            s.check_converted(read(s.renamed(host)), original, host)
        expect_equal(read(os.path.join(lost, 'OLD.ARC')), kept, 'OLD.ARC')
        expect_equal(result.summary_counts()['passed'], 1, 'passed over')


@test
def a_146_character_host_archiver_line_runs_past_the_design():
    with s.Workspace() as ws:
        c, archive, dos = deep_line(ws, 146)
        original = read(archive)
        design = s.run_kelvaro({'C': c}, arguments=['--archiver', 'PAK'],
                               extra_env={'PATH': s.build_dir() + ':' +
                                          os.environ.get('PATH', '')})
        expect_equal(design.returncode, 1, 'exit code\n' + design.summary())
        expect(design.shows_fatal_screen(5), 'no fatal screen\n' +
               design.summary())
        expect_equal(design.report()[1],
                     s.named(dos, archive) + ': not converted: the command '
                     'line of the archiver would have 146 characters, 124 at '
                     'most', 'report\n' + design.summary())
        expect(LINE_HINT in design.report(), 'no hint\n' + design.summary())
        expect_equal(read(archive), original, 'X.ARC after the design run')

        path = {'PATH': s.build_dir() + ':' + os.environ.get('PATH', '')}
        # The dry run follows the same rules.
        dry = s.run_kelvaro({'C': c}, extra_env=path,
                            arguments=['-k', '--dry-run', '--archiver', 'PAK'])
        expect_equal(dry.returncode, 0, 'dry exit code\n' + dry.summary())
        expect_equal(dry.converted_paths(), [dos], 'dry run')
        expect_equal(read(archive), original, 'X.ARC after the dry run')
        result = s.run_kelvaro({'C': c}, extra_env=path,
                               arguments=['-k', '--archiver', 'PAK'])
        expect_equal(result.returncode, 0, 'exit code\n' + result.summary())
        s.check_converted(read(s.renamed(archive)), original, 'X.PAK')


@test
def a_long_line_for_a_dos_program_is_left_undone_and_reported():
    with s.Workspace() as ws:
        c, archive, dos = deep_line(ws, 146)
        original = read(archive)
        # A DOS program by its bytes (INT 20h); its line is never started.
        s.put_file(os.path.join(c, 'PAK.COM'), b'\xcd\x20')
        result = s.run_kelvaro({'C': c}, pak='C:\\PAK.COM',
                               arguments=['--keep-going'])
        expect_equal(result.returncode, 2, 'exit code\n' + result.summary())
        expect_equal(result.report(), s.report_of([
            s.named(dos, archive) +
            ': not converted: the archiver ended with exit status 1: Command '
            'line too long for a DOS program: %d characters, 124 at most' %
            len('C:\\PAK.COM C ' + dos)]), 'report\n' + result.summary())
        expect_equal(read(archive), original, 'X.ARC')


@test
def the_report_gives_pak_reasons_and_host_names():
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        area = ws.mkdir('c', 'Best Games')
        good = s.fixture_bytes('MIXED.ARC')
        damaged = bytearray(good)
        damaged[len(damaged) // 2] ^= 0xFF
        rows = [
            # host name, bytes, what the entry says after the DOS name
            ('Damaged Archive.arc', bytes(damaged),
             r'not converted: the archiver ended with exit status 1: member '
             r'\S+: CRC mismatch .*'),
            ('Cut Short.arc', good[:300],
             r'not converted: the archiver ended with exit status 1: '
             r'truncated: .*'),
            ('Read Only.arc', good,
             r'not converted: the archiver ended with exit status 1: is '
             r'read-only'),
            ('TAKEN.ARC', good,
             r'not converted: the name TAKEN.PAK is taken'),
        ]
        for name, data, _ in rows:
            s.put_archive(os.path.join(area, name), data)
        s.put_file(os.path.join(area, 'TAKEN.PAK'), b'kept\n')
        os.chmod(os.path.join(area, 'Read Only.arc'), 0o444)
        result = s.run_kelvaro({'C': c}, pak=s.pak_path())
        expect_equal(result.returncode, 2, 'exit code\n' + result.summary())
        entries = result.report()[1:]
        expect_equal(len(entries), len(rows), 'report\n' + result.summary())
        for name, _, says in rows:
            host = os.path.join(area, name)
            pattern = (r'C:\\BEST~[^\\]+\\[^ ]+ \(%s\): %s' %
                       (re.escape(host), says))
            expect(any(re.fullmatch(pattern, entry) for entry in entries),
                   'no entry for %s like %r in\n%s' % (name, pattern,
                                                       '\n'.join(entries)))


@test
def the_summary_counts_what_the_tree_holds():
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        sub = ws.mkdir('c', 'SUB')
        sizes = 0
        for path, content in ((os.path.join(c, 'A.ARC'), 'MIXED.ARC'),
                              (os.path.join(sub, 'B.ARC'), 'STORED.ARC'),
                              (os.path.join(sub, 'C.ARC'), 'CRUNCHED.ARC')):
            sizes += len(s.put_archive(path, content))
        s.put_file(os.path.join(c, 'BAD.ARC'), b'no archive at all\n')
        s.put_file(os.path.join(c, '.hidden.arc'))
        s.put_file(os.path.join(sub, '.profile'))
        os.symlink('A.ARC', os.path.join(c, 'LINK.ARC'))
        os.symlink('/nonexistent', os.path.join(sub, 'DANGLING'))
        os.mkfifo(os.path.join(sub, 'PIPE'))
        result = s.run_kelvaro({'C': c}, pak=s.pak_path())
        expect_equal(result.returncode, 2, 'exit code\n' + result.summary())
        after = sum(os.path.getsize(path) for path in (
            os.path.join(c, 'A.PAK'), os.path.join(sub, 'B.PAK'),
            os.path.join(sub, 'C.PAK')))
        expect_equal(result.summary_counts(), {
            'found': 4, 'converted': 3, 'undone': 1, 'passed': 0,
            'hidden': 2, 'links': 2, 'special': 1, 'before': sizes,
            'after': after}, 'the summary\n' + result.summary())
        expect(re.fullmatch(r'Time taken: \d+\.\d s',
                            result.summary_lines()[-1]),
               'time taken: %r' % result.summary_lines()[-1])


@test
def progress_shows_in_a_terminal_title_and_never_in_a_log():
    if shutil.which('tmux') is None:
        s.skip('no tmux')
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        ws.mkdir('c', 'SUB')
        s.put_archive(os.path.join(c, 'SUB', 'A.ARC'), 'MIXED.ARC')
        s.put_archive(os.path.join(c, 'B.ARC'), 'STORED.ARC')
        log = ws.path('run.log')
        env = s.kelvaro_env({'C': c}, s.pak_path())
        with TmuxScreen([s.kelvaro_path(), '--log', log], env=env,
                        cwd=ws.root) as screen:
            status = screen.wait_exit(timeout=30)
            raw = screen.raw_output().decode('latin-1')
        expect_equal(status, 0, 'exit status')
        expect('\x1b[22;0t' in raw, 'the title is not kept: %r' % raw[:200])
        titles = re.findall(r'\x1b\]2;([^\x1b\x07]*)\x1b\\', raw)
        expect('kelvaro C: level 1 - 1 converted, 0 left undone' in titles,
               'titles: %r' % titles)
        expect('kelvaro E: root - 2 converted, 0 left undone' in titles,
               'titles: %r' % titles)
        expect(raw.rfind('\x1b[23;0t') > raw.rfind('\x1b]2;'),
               'the title is not put back after the last one set')
        text = read(log).decode('latin-1')
        expect('\x1b' not in text and '\x07' not in text,
               'control bytes in the log: %r' % text[-300:])
        expect('Converting File: C:\\SUB\\A.ARC' in text, 'the log: ' + text)
        # The summary a terminal does not show is the log's.
        expect('Summary of this run:' in text, 'no summary in the log')
        redirected = s.run_kelvaro({'C': c}, pak=s.pak_path())
        expect('\x1b' not in redirected.log, 'control bytes in a redirected '
               'log: %r' % redirected.log[:200])


if __name__ == '__main__':
    s.main()
