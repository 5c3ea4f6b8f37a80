"""kelvaro --dry-run against the real run: each case makes a tree, lists
it whole (names, kinds, sizes, modes, owners, modification and change
times to the nanosecond, extended attributes, link targets), makes a dry
run, lists it again, and then makes the real run on the very same tree.
The dry run must leave the listing exactly as it was, show the real run's
screens with its "Converting File:" lines, end with the real run's report
and exit code, and add its closing line."""

import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

import e2e_support as s
from e2e_support import expect, expect_equal, test
from tmux_harness import TmuxScreen

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE_DRIVES = os.path.normpath(
    os.path.join(HERE, '..', '..', 'tools', 'demo', 'make_sample_drives.py'))

STAMP_A = (1988, 3, 4, 5, 6, 8)
STAMP_B = (1990, 11, 12, 13, 14, 16)
PRECIOUS = b'an older PAK archive the user keeps\n'

NOTHING_CHANGED = 'No command was run and nothing on the drives was changed.'
CLOSING_LEFT_UNDONE = ('This was a dry run: the report above is what a real '
                       'run would leave undone. ' + NOTHING_CHANGED)
CLOSING_NOTHING_UNDONE = ('This was a dry run: a real run would leave '
                          'nothing undone. ' + NOTHING_CHANGED)
CLOSING_STOPPED = ('This was a dry run: no command was run and nothing on the '
                   'drives was changed.')
PROMPT_END = b'<ENTER> if it is in a PATHed directory =>'
KEEP_GOING_DIRECTORY = ('A directory that cannot be entered or read gave up '
                        'its drive: kelvaro --keep-going passes over it and '
                        'goes on.')


# --- the listing --------------------------------------------------------------


def extended_attributes(path):
    try:
        names = os.listxattr(path, follow_symlinks=False)
        return tuple(sorted((name, os.getxattr(path, name,
                                                follow_symlinks=False))
                            for name in names))
    except OSError as error:
        return ('unreadable', error.errno)


def describe(path):
    info = os.lstat(path)
    kind = ('link' if stat.S_ISLNK(info.st_mode) else
            'dir' if stat.S_ISDIR(info.st_mode) else
            'file' if stat.S_ISREG(info.st_mode) else 'other')
    return (kind, info.st_size, stat.S_IMODE(info.st_mode), info.st_uid,
            info.st_gid, info.st_mtime_ns, info.st_ctime_ns,
            extended_attributes(path),
            os.readlink(path) if kind == 'link' else None)


def full_listing(root):
    """Every entry under root, and root itself, by its path below root. A
    change time moves with any change of an entry's mode, owner, stamps,
    attributes or names, and a directory's times with any entry made or
    removed in it, even for a moment."""
    listing = {'.': describe(root)}
    for dirpath, dirnames, filenames in os.walk(root):
        for name in dirnames + filenames:
            full = os.path.join(dirpath, name)
            listing[os.path.relpath(full, root)] = describe(full)
    return listing


def expect_same_listing(after, before, what):
    changed = sorted(path for path in set(before) | set(after)
                     if before.get(path) != after.get(path))
    expect(not changed, '%s: %d entries differ, first %s: before %r, after '
           '%r' % (what, len(changed), changed[:1],
                   before.get(changed[0]) if changed else None,
                   after.get(changed[0]) if changed else None))


# --- the two runs -------------------------------------------------------------


def dry_then_real(tree, drives, pak, **options):
    """The dry run and then the real run over the drives, the whole `tree`
    (the folder that holds them) listed before and after the dry run.
    Returns (dry result, real result)."""
    before = full_listing(tree)
    dry = s.run_kelvaro(drives, pak, arguments=['--dry-run'], **options)
    expect(not dry.timed_out, 'the dry run timed out\n' + dry.summary())
    expect_same_listing(full_listing(tree), before, 'the tree after the dry '
                        'run\n' + dry.summary())
    real = s.run_kelvaro(drives, pak, **options)
    expect(not real.timed_out, 'the real run timed out\n' + real.summary())
    return dry, real


def closing_of(dry):
    return CLOSING_LEFT_UNDONE if dry.report() else CLOSING_NOTHING_UNDONE


def without_archiver_reasons(lines):
    """The report's lines without what the archiver said of its refusal,
    which only the real run hears: the dry run foresees the refusal, not
    the archiver's words."""
    return [re.sub(r'(exit status \d+): [^;]*', r'\1', line) for line in lines]


def screens(result):
    """The lines up to the report or, when there is none, the summary."""
    for index, line in enumerate(result.lines):
        if line == s.UNDONE_HEADING or line.startswith(s.SUMMARY_HEADINGS):
            return result.lines[:index]
    return result.lines


def expect_like_real_run(dry, real, closing=None):
    """Same exit code, conversions, report and counts; and the dry run's
    closing line after everything else."""
    expect_equal(dry.returncode, real.returncode,
                 'exit code\n--- dry\n%s\n--- real\n%s' %
                 (dry.summary(), real.summary()))
    expect_equal(dry.converted_paths(), real.converted_paths(),
                 'conversions')
    tail = ['', closing or closing_of(dry)]
    expect_equal(dry.lines[-len(tail):], tail, 'the closing of the dry run\n' +
                 dry.summary())
    expect_equal(without_archiver_reasons(dry.report()),
                 without_archiver_reasons(real.report()),
                 'report\n--- dry\n%s' % dry.summary())
    dry_counts, real_counts = dry.summary_counts(), real.summary_counts()
    for figure in ('found', 'converted', 'undone', 'passed', 'hidden', 'links',
                   'special'):
        expect_equal(dry_counts.get(figure), real_counts.get(figure),
                     'the summary\'s %s\n--- dry\n%s' % (figure,
                                                          dry.summary()))


def expect_same_screens(dry, real):
    """The dry run printed what the real run printed, line for line, up to
    the report: nothing of the run itself is left out."""
    expect_equal(screens(dry), screens(real), 'the screens')


# --- the cases ----------------------------------------------------------------


def mixed_tree(ws, as_nobody):
    """Ordinary archives on C: and D:, a taken name, two archives that come
    to the same new name, a long host name, a read-only archive and a
    denied subdirectory; run as nobody, also an unreadable archive, one
    that nobody may not write and a directory nobody may not write in.
    Returns (drives, the report a real run gives)."""
    c, d = ws.mkdir('c'), ws.mkdir('d')
    for name, content in (('A.ARC', 'MIXED.ARC'), ('DUP.ARC', 'STORED.ARC'),
                          ('MYARC', 'CRUNCHED.ARC'),
                          ('MYARC.ARC', 'SQUASHED.ARC'),
                          ('My Collection.arc', 'STORED.ARC'),
                          ('RO.ARC', 'MIXED.ARC'),
                          ('SECRET.ARC', 'STORED.ARC'),
                          ('THEIRS.ARC', 'CRUNCHED.ARC'),
                          ('DEEP/DEEP.ARC', 'MIXED.ARC'),
                          ('DEEP/INNER/FAR.ARC', 'STORED.ARC'),
                          ('BYROOT/IN.ARC', 'STORED.ARC'),
                          ('LOCKED/IN.ARC', 'MIXED.ARC')):
        os.makedirs(os.path.dirname(os.path.join(c, name)), exist_ok=True)
        s.put_archive(os.path.join(c, name), content, STAMP_A)
    s.put_archive(os.path.join(c, 'DUP.PAK'), PRECIOUS, STAMP_B)
    s.put_file(os.path.join(c, 'README.TXT'))
    os.setxattr(os.path.join(c, 'A.ARC'), 'user.DOSATTRIB', b'0x20')
    ws.mkdir('d', 'SUB')
    s.put_archive(os.path.join(d, 'D.ARC'), 'SQUASHED.ARC', STAMP_B)
    s.put_archive(os.path.join(d, 'SUB', 'lower.arc'), 'MIXED.ARC', STAMP_B)
    def on_c(dos, host):
        return s.named('C:\\' + dos, os.path.join(c, host))

    report = [
        on_c('DUP.ARC', 'DUP.ARC') +
        ': not converted: the name DUP.PAK is taken',
        on_c('MYARC.ARC', 'MYARC.ARC') +
        ': not converted: the name MYARC.PAK is taken',
        on_c('RO.ARC', 'RO.ARC') +
        ': not converted: the archiver ended with exit status 1: is read-only',
        on_c('SECRET.ARC', 'SECRET.ARC') +
        ': not converted: no file that can be read answers to this name',
    ]
    if as_nobody:
        s.give_to_nobody(ws.root)
        # Readable, but nobody may write it, nor anything in BYROOT.
        os.chown(os.path.join(c, 'THEIRS.ARC'), 0, 0)
        os.chown(os.path.join(c, 'BYROOT'), 0, 0)
        report += [
            on_c('THEIRS.ARC', 'THEIRS.ARC') +
            ': not converted: the archiver ended with exit status 1: is '
            'read-only to this user',
            on_c('BYROOT\\IN.ARC', 'BYROOT/IN.ARC') +
            ': not converted: the archiver ended with exit status 1: cannot '
            'create a new file beside it: Permission denied',
        ]
    os.chmod(os.path.join(c, 'RO.ARC'), 0o444)
    os.chmod(os.path.join(c, 'SECRET.ARC'), 0)
    os.chmod(os.path.join(c, 'LOCKED'), 0)
    report.append('Drive C: search cut short by error 75 (Path/File access '
                  'error) in ' + on_c('LOCKED\\', 'LOCKED'))
    report.append(KEEP_GOING_DIRECTORY)
    return {'C': c, 'D': d}, report


@test
def a_dry_run_of_a_mixed_tree_foresees_the_real_run_and_changes_nothing():
    as_nobody = os.geteuid() == 0
    if as_nobody and shutil.which('setpriv') is None:
        s.skip('running as root, and no setpriv to run as nobody')
    with s.Workspace(mode=0o755) as ws:
        drives, report = mixed_tree(ws, as_nobody)
        dry, real = dry_then_real(ws.root, drives, s.pak_path(),
                                  as_nobody=as_nobody)
        expect_like_real_run(dry, real)
        expect_same_screens(dry, real)
        expect_equal(real.returncode, 2, 'exit code\n' + real.summary())
        expect_equal(real.report(), s.report_of(report),
                     'the real run\'s report\n' + real.summary())
        # The real run did convert what the dry run left alone.
        c = drives['C']
        for converted in ('A.PAK', 'MYARC.PAK', 'My Collection.pak',
                          'DEEP/DEEP.PAK'):
            expect(os.path.exists(os.path.join(c, converted)),
                   converted + ' not made by the real run')
        expect(os.path.exists(os.path.join(drives['D'], 'SUB', 'lower.pak')),
               'lower.pak not made by the real run')


@test
def a_line_too_long_ends_the_dry_run_on_error_5_as_the_real_run():
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        s.put_archive(os.path.join(c, 'FIRST.ARC'), 'STORED.ARC', STAMP_A)
        names = [chr(ord('A') + i) * 8 for i in range(11)]
        deep = os.path.join(c, *names)
        os.makedirs(deep)
        s.put_archive(os.path.join(deep, 'ARCHIVE1.ARC'), 'MIXED.ARC', STAMP_B)
        path = 'C:\\' + ''.join(n + '\\' for n in names) + 'ARCHIVE1.ARC'
        # Enter at the prompt: "PAK C " and the path fit, REN's line does not.
        env = {'PATH': s.build_dir() + ':' + os.environ.get('PATH', '')}
        dry, real = dry_then_real(ws.root, {'C': c}, None, stdin=b'\n',
                                  extra_env=env)
        expect_like_real_run(dry, real)
        expect_same_screens(dry, real)
        expect_equal(real.report(), s.report_of([
            s.named(path, os.path.join(deep, 'ARCHIVE1.ARC')) +
            ': not converted: the command line of REN would have 131 '
            'characters, 124 at most',
            'The run ended on error 5 (Illegal function call) in ' +
            path[:-len('ARCHIVE1.ARC')] + '; what lay after it was not '
            'searched',
            'A command line over 124 characters is past the design\'s limit: '
            'kelvaro --keep-going runs it for a host program.',
        ]), 'report\n' + real.summary())
        expect(dry.shows_fatal_screen(5),
               'no " 5 " and fatal screen\n' + dry.summary())


@test
def an_interpreter_that_cannot_start_is_reported_as_by_the_real_run():
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        s.put_archive(os.path.join(c, 'A.ARC'), 'MIXED.ARC', STAMP_A)
        alone = ws.mkdir('alone')
        lonely_kelvaro = os.path.join(alone, 'kelvaro')
        shutil.copy2(s.kelvaro_path(), lonely_kelvaro)
        text = ws.path('notes.txt')
        s.put_file(text)
        garbage = ws.path('garbage')
        s.put_file(garbage, b'no program of any kind\n')
        os.chmod(garbage, 0o755)
        cases = [
            ('kelvaro alone', {}, lonely_kelvaro,
             alone + '/kelvaro-command, looked for beside kelvaro, as '
             'COMSPEC is not set: No such file or directory'),
            ('not executable', {'COMSPEC': text}, None,
             text + ', looked for where COMSPEC names it: Permission denied'),
            ('no program', {'COMSPEC': garbage}, None,
             garbage + ', looked for where COMSPEC names it: Exec format '
             'error'),
            ('not on the drives', {'COMSPEC': 'C:\\DOS\\COMMAND.COM'}, None,
             'C:\\DOS\\COMMAND.COM, looked for on the drives, where COMSPEC '
             'names it: no such file on the drives'),
        ]
        for what, env, program, interpreter in cases:
            dry, real = dry_then_real(ws.root, {'C': c}, s.pak_path(),
                                      extra_env=env, program=program)
            expect_like_real_run(dry, real)
            expect_same_screens(dry, real)
            expect_equal(real.report(), s.report_of([
                'The command interpreter could not be started: ' +
                interpreter,
                'The run ended on error 5 (Illegal function call) in C:\\; '
                'what lay after it was not searched',
            ]), what + ': report\n' + real.summary())


@test
def an_archiver_that_cannot_run_leaves_the_same_archives_as_the_real_run():
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        ws.mkdir('c', 'TOOLS')
        for name in ('A.ARC', 'B.ARC'):
            s.put_archive(os.path.join(c, name), 'STORED.ARC', STAMP_A)
        s.put_file(os.path.join(c, 'TOOLS', 'PAK.COM'), b'\xcd\x20')
        not_executable = ws.path('pak-text')
        s.put_file(not_executable)
        no_dosbox = {'PATH': ws.mkdir('empty')}
        refused = [s.named('C:\\' + name, os.path.join(c, name)) +
                   ': not converted: the archiver ended with exit status 1'
                   for name in ('A.ARC', 'B.ARC')]
        cases = [
            ('no such program', 'C:\\TOOLS\\NOPE', {}),
            ('a DOS program without DOSBox', 'C:\\TOOLS\\PAK', no_dosbox),
            ('a host file that is no program', not_executable, {}),
        ]
        for what, pak, env in cases:
            dry, real = dry_then_real(ws.root, {'C': c}, pak, extra_env=env)
            # The interpreter's own message is the real run's alone.
            expect_like_real_run(dry, real)
            # Each with the interpreter's words for why.
            expect_equal(without_archiver_reasons(real.report()),
                         s.report_of(refused),
                         what + ': report\n' + real.summary())
            expect(all(': ' in line.split('exit status 1')[1]
                       for line in real.report()[1:]),
                   what + ': no reason\n' + real.summary())


@test
def a_dry_run_of_a_device_failure_gives_up_the_drive_as_the_real_run():
    with s.Workspace() as ws:
        source, d = ws.mkdir('source'), ws.mkdir('d')
        ws.mkdir('source', 'BADDIR')
        s.put_archive(os.path.join(source, 'BADDIR', 'X.ARC'), 'STORED.ARC')
        s.put_archive(os.path.join(d, 'D.ARC'), 'MIXED.ARC', STAMP_B)
        mount_point, daemon = s.mount_faulty(ws, source)
        try:
            dry, real = dry_then_real(ws.root, {'C': mount_point, 'D': d},
                                      s.pak_path())
        finally:
            s.unmount_faulty(mount_point, daemon)
        expect_like_real_run(dry, real)
        expect_same_screens(dry, real)
        expect_equal(real.report(), s.report_of([
            'Drive C: search cut short by error 57 (Device I/O error) in ' +
            s.named('C:\\BADDIR\\', os.path.join(mount_point, 'BADDIR')),
            KEEP_GOING_DIRECTORY,
        ]), 'report\n' + real.summary())
        expect_equal(dry.error_number_lines(), [57, 76],
                     'error lines\n' + dry.summary())


# Runs the rest of the command line in a mount namespace of its own, with
# the source directory mounted read-only on the mount point.
READ_ONLY_MOUNT = ('unshare', '-m', '--', 'sh', '-c',
                   'mount --bind -o ro "$0" "$1" && shift && exec "$@"')


@test
def a_read_only_drive_is_foreseen_as_the_archiver_refuses_it():
    if shutil.which('unshare') is None:
        s.skip('no unshare for a mount namespace')
    with s.Workspace() as ws:
        source, mount_point = ws.mkdir('source'), ws.mkdir('mnt')
        ws.mkdir('source', 'SUB')
        s.put_archive(os.path.join(source, 'A.ARC'), 'MIXED.ARC', STAMP_A)
        s.put_archive(os.path.join(source, 'SUB', 'B.ARC'), 'STORED.ARC')
        probe = subprocess.run(list(READ_ONLY_MOUNT) + [source, mount_point,
                                                        'true'],
                               capture_output=True, timeout=10)
        if probe.returncode != 0:
            s.skip('no read-only bind mount here: %s' %
                   probe.stderr.decode(errors='replace').strip())
        dry, real = dry_then_real(ws.root, {'C': mount_point}, s.pak_path(),
                                  prefix=READ_ONLY_MOUNT + (source,
                                                            mount_point))
        expect_like_real_run(dry, real)
        expect_same_screens(dry, real)
        read_only = ': not converted: the archiver ended with exit status 1: ' \
            'is on a read-only file system'
        expect_equal(real.report(), s.report_of([
            s.named('C:\\A.ARC', os.path.join(mount_point, 'A.ARC')) +
            read_only,
            s.named('C:\\SUB\\B.ARC', os.path.join(mount_point, 'SUB',
                                                   'B.ARC')) + read_only,
        ]), 'report\n' + real.summary())


def broken_off_at_the_prompt(drives, arguments=()):
    """Runs kelvaro with PAK unset and presses Ctrl+C once its prompt
    shows; returns (exit code, log lines)."""

    def log_text():
        with open(out.name, 'rb') as log:
            return log.read()

    with tempfile.NamedTemporaryFile() as out:
        proc = s.start_kelvaro(drives, None, out, stdin=subprocess.PIPE,
                               arguments=arguments)
        try:
            deadline = time.monotonic() + 10
            while PROMPT_END not in log_text():
                expect(time.monotonic() < deadline and proc.poll() is None,
                       'no prompt: %r' % log_text())
                time.sleep(0.01)
            proc.send_signal(signal.SIGINT)
            code = proc.wait(timeout=10)
        finally:
            s.kill_group(proc)
            proc.wait()
        return code, [line.rstrip() for line in
                      log_text().decode('latin-1').splitlines()]


@test
def ctrl_c_ends_a_dry_run_as_it_ends_the_real_run():
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        s.put_archive(os.path.join(c, 'A.ARC'), 'MIXED.ARC', STAMP_A)
        before = full_listing(ws.root)
        dry_code, dry_lines = broken_off_at_the_prompt({'C': c},
                                                       ['--dry-run'])
        expect_same_listing(full_listing(ws.root), before,
                            'the tree after the dry run')
        real_code, real_lines = broken_off_at_the_prompt({'C': c})
        expect_equal((dry_code, real_code), (130, 130), 'exit codes')
        expect_equal(dry_lines, real_lines + ['', CLOSING_STOPPED],
                     'the dry run\'s log')


@test
def a_dry_run_in_a_terminal_ends_with_its_closing_line_below_the_screen():
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        for name in ('A.ARC', 'B.ARC'):
            s.put_archive(os.path.join(c, name), 'STORED.ARC', STAMP_A)
        before = full_listing(ws.root)
        env = s.kelvaro_env({'C': c}, s.pak_path())
        with TmuxScreen([s.kelvaro_path(), '--dry-run'], env=env,
                        cwd=tempfile.gettempdir()) as screen:
            expect_equal(screen.wait_exit(30), 0, 'exit status')
            lines = [line for line in screen.capture() if line]
            expect(screen.terminal_mode_restored(), 'terminal mode')
        expect_equal(lines[-2:], s.paragraph_lines(CLOSING_NOTHING_UNDONE),
                     'the last lines of the screen')
        expect('If you liked KELVARO, please pass it on to others!' in
               lines[-3], 'the closing line of the run: %r' % lines[-3])
        expect_same_listing(full_listing(ws.root), before,
                            'the tree after the dry run')


@test
def the_sample_drives_are_left_as_they_are_by_a_dry_run():
    with s.Workspace() as ws:
        made = subprocess.run([sys.executable, SAMPLE_DRIVES, ws.root],
                              capture_output=True, timeout=60)
        expect(made.returncode == 0, 'sample drives: %r' % made.stderr)
        drives = {'C': ws.path('C'), 'E': ws.path('E')}
        dry, real = dry_then_real(ws.root, drives, s.pak_path())
        expect_like_real_run(dry, real, CLOSING_NOTHING_UNDONE)
        expect_same_screens(dry, real)
        expect_equal(real.returncode, 0, 'exit code\n' + real.summary())
        expect(len(dry.converted_paths()) == 11,
               'conversions: %r' % dry.converted_paths())


if __name__ == '__main__':
    s.main()
