"""Runs that cannot do all their work: each case is a tree, the files it
must hold afterwards (names, bytes, stamps, nothing else), the exit code
and the report of what was left undone that follows the last screen. No
case may leave an archive converted under its old name, lose a stamp
without saying so, or end with exit code 0 after leaving work undone."""

import os
import shutil
import signal
import stat
import subprocess
import time

import e2e_support as s
from e2e_support import expect, expect_equal, test

STAMP_A = (1988, 3, 4, 5, 6, 8)
STAMP_B = (1990, 11, 12, 13, 14, 16)
STAMP_TAKEN = (1991, 9, 9, 9, 9, 10)
PRECIOUS = b'an older PAK archive the user keeps\n'
KEEP_GOING_DIRECTORY = ('A directory that cannot be entered or read gave up '
                        'its drive: kelvaro --keep-going passes over it and '
                        'goes on.')

# Berlin, 1990: summer time ended on 30 September at 03:00, so 02:30 local
# time came twice, at 00:30 and at 01:30 UTC.
FIRST_0230_UTC = 654654600
SECOND_0230_UTC = 654658200
BERLIN_1990_RULE = 'CET-1CEST,M3.5.0,M9.5.0/3'


def berlin_tz():
    if os.path.exists('/usr/share/zoneinfo/Europe/Berlin'):
        return 'Europe/Berlin'
    return BERLIN_1990_RULE


def read(path):
    with open(path, 'rb') as f:
        return f.read()


class Expected:
    """What a drive must hold afterwards: host path relative to the drive
    -> (bytes, modification time), and nothing else (directories aside)."""

    def __init__(self):
        self.files = {}

    def original(self, path, data, stamp_or_epoch):
        self.files[path] = (data, epoch_of(stamp_or_epoch))

    def converted(self, path, original, stamp_or_epoch):
        self.files[path] = (s.converted_form(original),
                            epoch_of(stamp_or_epoch))


def epoch_of(stamp_or_epoch):
    if isinstance(stamp_or_epoch, int):
        return stamp_or_epoch
    return s.local_epoch(stamp_or_epoch)


def check_drive(root, expected, what):
    found = {}
    for dirpath, _, filenames in os.walk(root):
        for name in filenames:
            full = os.path.join(dirpath, name)
            found[os.path.relpath(full, root)] = (read(full),
                                                  int(os.lstat(full).st_mtime))
    expect_equal(sorted(found), sorted(expected.files), what + ': files')
    for path, (data, epoch) in expected.files.items():
        got_data, got_epoch = found[path]
        expect(got_data == data, '%s: %s holds other bytes (%d, wanted %d)' %
               (what, path, len(got_data), len(data)))
        expect(got_epoch == epoch, '%s: %s is stamped %s, not %s' %
               (what, path, s.describe_epoch(got_epoch),
                s.describe_epoch(epoch)))


def check_run(result, exit_code, report):
    expect_equal(result.returncode, exit_code,
                 'exit code\n' + result.summary())
    expect_equal(result.report(), s.report_of(report),
                 'report\n' + result.summary())


def deep_directory(root, levels, width=8):
    """levels directories of `width` letters, one in the other; returns the
    host path and the DOS path (with its trailing backslash)."""
    names = [chr(ord('A') + i) * width for i in range(levels)]
    host = os.path.join(root, *names)
    os.makedirs(host)
    return host, 'C:\\' + ''.join(n + '\\' for n in names)


# --- the cases ---------------------------------------------------------------


@test
def a_taken_new_name_leaves_the_archive_alone():
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        want = Expected()
        dup = s.put_archive(os.path.join(c, 'DUP.ARC'), 'MIXED.ARC', STAMP_A)
        want.original('DUP.ARC', dup, STAMP_A)
        s.put_archive(os.path.join(c, 'DUP.PAK'), PRECIOUS, STAMP_TAKEN)
        want.original('DUP.PAK', PRECIOUS, STAMP_TAKEN)
        ws.mkdir('c', 'TWO')
        other = s.put_archive(os.path.join(c, 'TWO', 'DUP.ARC'), 'STORED.ARC',
                              STAMP_B)
        want.original('TWO/DUP.ARC', other, STAMP_B)
        # Another spelling of the same DOS name.
        s.put_archive(os.path.join(c, 'TWO', 'Dup.Pak'), PRECIOUS, STAMP_TAKEN)
        want.original('TWO/Dup.Pak', PRECIOUS, STAMP_TAKEN)
        ok = s.put_archive(os.path.join(c, 'OK.ARC'), 'CRUNCHED.ARC', STAMP_B)
        want.converted('OK.PAK', ok, STAMP_B)
        result = s.run_kelvaro({'C': c}, pak=s.pak_path())
        check_run(result, 2, [
            s.named('C:\\DUP.ARC', os.path.join(c, 'DUP.ARC')) +
            ': not converted: the name DUP.PAK is taken',
            s.named('C:\\TWO\\DUP.ARC', os.path.join(c, 'TWO', 'DUP.ARC')) +
            ': not converted: the name DUP.PAK is taken',
        ])
        check_drive(c, want, 'C:')
        # The screens keep their texts.
        expect(result.completed(), 'no completion screen\n' + result.summary())


@test
def a_rename_line_too_long_stops_the_run_before_the_archiver():
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        want = Expected()
        first = s.put_archive(os.path.join(c, 'FIRST.ARC'), 'STORED.ARC',
                              STAMP_A)
        want.converted('FIRST.PAK', first, STAMP_A)
        host, dos = deep_directory(c, 11)
        deep = s.put_archive(os.path.join(host, 'ARCHIVE1.ARC'), 'MIXED.ARC',
                             STAMP_B)
        rel = os.path.relpath(os.path.join(host, 'ARCHIVE1.ARC'), c)
        want.original(rel, deep, STAMP_B)
        path = dos + 'ARCHIVE1.ARC'
        # Enter at the prompt: "PAK C " and the path, found along PATH.
        expect_equal(len('PAK C ' + path), 120, 'archiver line')
        expect_equal(len('REN %s ARCHIVE1.PAK' % path), 131, 'rename line')
        env = {'PATH': s.build_dir() + ':' + os.environ.get('PATH', '')}
        result = s.run_kelvaro({'C': c}, pak=None, stdin=b'\n', extra_env=env)
        check_run(result, 1, [
            s.named(path, os.path.join(host, 'ARCHIVE1.ARC')) +
            ': not converted: the command line of REN would have 131 '
            'characters, 124 at most',
            'The run ended on error 5 (Illegal function call) in ' + dos +
            '; what lay after it was not searched',
            'A command line over 124 characters is past the design\'s limit: '
            'kelvaro --keep-going runs it for a host program.',
        ])
        expect(result.shows_fatal_screen(5),
               'no " 5 " and fatal screen\n' + result.summary())
        check_drive(c, want, 'C:')


KILLING_PAK = r'''#!/bin/sh
# The archiver, and then, once, a kill of the whole run before its REN.
"%(pak)s" "$@" || exit $?
if [ ! -e "%(mark)s" ]; then
    : > "%(mark)s"
    kill -KILL 0
fi
'''


@test
def a_kill_between_archiver_and_rename_is_finished_by_the_next_run():
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        placed = {}
        for name, content, stamp in (('A.ARC', 'MIXED.ARC', STAMP_A),
                                     ('B.ARC', 'STORED.ARC', STAMP_B),
                                     ('C.ARC', 'SQUASHED.ARC', STAMP_TAKEN)):
            placed[name] = (s.put_archive(os.path.join(c, name), content,
                                          stamp), stamp)
        killer = ws.path('killing-pak')
        with open(killer, 'w') as f:
            f.write(KILLING_PAK % {'pak': s.pak_path(),
                                   'mark': ws.path('killed')})
        os.chmod(killer, 0o755)
        killed = s.run_kelvaro({'C': c}, pak=killer)
        expect_equal(killed.returncode, -signal.SIGKILL,
                     'the first run was not killed\n' + killed.summary())
        # A.ARC converted under its old name, nothing else touched yet.
        expect_equal(read(os.path.join(c, 'A.ARC')),
                     s.converted_form(placed['A.ARC'][0]), 'A.ARC after kill')
        expect_equal(sorted(os.listdir(c)), ['A.ARC', 'B.ARC', 'C.ARC'],
                     'names after the kill')

        result = s.run_kelvaro({'C': c}, pak=s.pak_path())
        check_run(result, 0, [])
        want = Expected()
        for name, (original, stamp) in placed.items():
            want.converted(name[0] + '.PAK', original, stamp)
        check_drive(c, want, 'C:')
        # The archiver left the converted one alone: nothing was converted
        # twice.
        expect_equal(result.log.count('already converted'), 1,
                     'archives found already converted\n' + result.summary())


# The archiver, then a new time on the archive and a file under the new
# name, as if another program took the name while the archiver worked.
NAME_TAKING_PAK = r'''#!/bin/sh
"%(pak)s" "$@" || exit $?
touch "$2"
printf 'taken meanwhile\n' > "${2%%.ARC}.PAK"
'''


@test
def a_rename_refused_after_the_archiver_keeps_the_stamp_on_the_old_name():
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        want = Expected()
        original = s.put_archive(os.path.join(c, 'OLD.ARC'), 'MIXED.ARC',
                                 STAMP_A)
        pak = ws.path('name-taking-pak')
        with open(pak, 'w') as f:
            f.write(NAME_TAKING_PAK % {'pak': s.pak_path()})
        os.chmod(pak, 0o755)
        result = s.run_kelvaro({'C': c}, pak=pak)
        check_run(result, 2, [
            s.named('C:\\OLD.ARC', os.path.join(c, 'OLD.ARC')) +
            ': converted but not renamed to OLD.PAK: REN ended with exit '
            'status 1: Duplicate file name or file not found; its stamp was '
            'put back',
        ])
        # Converted under its old name, with its stamp: a later run, once
        # the name is free, renames it.
        want.converted('OLD.ARC', original, STAMP_A)
        want.files['OLD.PAK'] = (b'taken meanwhile\n',
                                 s.mtime(os.path.join(c, 'OLD.PAK')))
        check_drive(c, want, 'C:')


@test
def a_denied_subdirectory_gives_exit_2_and_names_the_directory():
    with s.Workspace(mode=0o755) as ws:
        c, d = ws.mkdir('c'), ws.mkdir('d')
        want_c, want_d = Expected(), Expected()
        a = s.put_archive(os.path.join(c, 'A.ARC'), 'STORED.ARC', STAMP_A)
        want_c.converted('A.PAK', a, STAMP_A)
        ws.mkdir('c', 'LOCKED')
        inside = s.put_archive(os.path.join(c, 'LOCKED', 'IN.ARC'),
                               'MIXED.ARC', STAMP_B)
        want_c.original('LOCKED/IN.ARC', inside, STAMP_B)
        # A file nobody may read has no stamp to keep: it is not converted.
        secret = s.put_archive(os.path.join(c, 'SECRET.ARC'), 'MIXED.ARC',
                               STAMP_B)
        want_c.original('SECRET.ARC', secret, STAMP_B)
        on_d = s.put_archive(os.path.join(d, 'D.ARC'), 'SQUASHED.ARC', STAMP_A)
        want_d.converted('D.PAK', on_d, STAMP_A)
        s.give_to_nobody(ws.root)
        os.chmod(os.path.join(c, 'SECRET.ARC'), 0)
        os.chmod(os.path.join(c, 'LOCKED'), 0)
        try:
            result = s.run_kelvaro({'C': c, 'D': d}, pak=s.pak_path(),
                                   as_nobody=True)
        finally:
            os.chmod(os.path.join(c, 'LOCKED'), 0o755)
            os.chmod(os.path.join(c, 'SECRET.ARC'), 0o644)
        check_run(result, 2, [
            s.named('C:\\SECRET.ARC', os.path.join(c, 'SECRET.ARC')) +
            ': not converted: no file that can be read answers to this name',
            'Drive C: search cut short by error 75 (Path/File access error) '
            'in ' + s.named('C:\\LOCKED\\', os.path.join(c, 'LOCKED')),
            KEEP_GOING_DIRECTORY,
        ])
        check_drive(c, want_c, 'C:')
        check_drive(d, want_d, 'D:')


@test
def a_read_only_archive_is_refused_and_reported():
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        want = Expected()
        locked = os.path.join(c, 'RO.ARC')
        data = s.put_archive(locked, 'MIXED.ARC', STAMP_A)
        os.chmod(locked, 0o444)
        want.original('RO.ARC', data, STAMP_A)
        ok = s.put_archive(os.path.join(c, 'RW.ARC'), 'STORED.ARC', STAMP_B)
        want.converted('RW.PAK', ok, STAMP_B)
        result = s.run_kelvaro({'C': c}, pak=s.pak_path())
        check_run(result, 2, [
            s.named('C:\\RO.ARC', locked) +
            ': not converted: the archiver ended with exit status 1: '
            'is read-only',
        ])
        check_drive(c, want, 'C:')
        expect_equal(stat.S_IMODE(os.stat(locked).st_mode), 0o444,
                     'mode of RO.ARC')


@test
def an_unreadable_directory_cuts_its_drive_short_with_exit_2():
    with s.Workspace() as ws:
        source, d = ws.mkdir('source'), ws.mkdir('d')
        want_c, want_d = Expected(), Expected()
        ws.mkdir('source', 'BADDIR')
        bad = s.put_archive(os.path.join(source, 'BADDIR', 'X.ARC'),
                            'STORED.ARC', STAMP_A)
        want_c.original('BADDIR/X.ARC', bad, STAMP_A)
        on_d = s.put_archive(os.path.join(d, 'D.ARC'), 'MIXED.ARC', STAMP_B)
        want_d.converted('D.PAK', on_d, STAMP_B)
        mount_point, daemon = s.mount_faulty(ws, source)
        try:
            result = s.run_kelvaro({'C': mount_point, 'D': d},
                                   pak=s.pak_path())
        finally:
            s.unmount_faulty(mount_point, daemon)
        check_run(result, 2, [
            'Drive C: search cut short by error 57 (Device I/O error) in ' +
            s.named('C:\\BADDIR\\', os.path.join(mount_point, 'BADDIR')),
            KEEP_GOING_DIRECTORY,
        ])
        expect_equal(result.error_number_lines(), [57, 76],
                     'error lines\n' + result.summary())
        check_drive(source, want_c, 'C:')
        check_drive(d, want_d, 'D:')


FOREIGN_PAK = r'''#!/bin/sh
# The archiver, and then a new modification time, as an archiver that does
# not keep it would leave.
"%(pak)s" "$@" || exit $?
touch "$2"
'''


def berlin_case(ws, pak):
    c = ws.mkdir('c')
    want = Expected()
    for name, epoch in (('FIRST.ARC', FIRST_0230_UTC),
                        ('SECOND.ARC', SECOND_0230_UTC)):
        path = os.path.join(c, name)
        data = s.put_archive(path, 'STORED.ARC')
        os.utime(path, (epoch, epoch))
        want.converted(name.replace('.ARC', '.PAK'), data, epoch)
    result = s.run_kelvaro({'C': c}, pak=pak,
                           extra_env={'TZ': berlin_tz()})
    check_run(result, 0, [])
    check_drive(c, want, 'C:')


@test
def stamps_in_the_repeated_hour_come_back_to_the_second():
    with s.Workspace() as ws:
        berlin_case(ws, s.pak_path())


@test
def stamps_in_the_repeated_hour_survive_an_archiver_that_moves_them():
    with s.Workspace() as ws:
        foreign = ws.path('foreign-pak')
        with open(foreign, 'w') as f:
            f.write(FOREIGN_PAK % {'pak': s.pak_path()})
        os.chmod(foreign, 0o755)
        berlin_case(ws, foreign)


@test
def kelvaro_without_its_interpreter_names_what_it_looked_for():
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        want = Expected()
        data = s.put_archive(os.path.join(c, 'A.ARC'), 'MIXED.ARC', STAMP_A)
        want.original('A.ARC', data, STAMP_A)
        alone = ws.mkdir('alone')
        program = os.path.join(alone, 'kelvaro')
        shutil.copy2(s.kelvaro_path(), program)
        result = s.run_kelvaro({'C': c}, pak=s.pak_path(), program=program)
        check_run(result, 1, [
            'The command interpreter could not be started: ' + alone +
            '/kelvaro-command, looked for beside kelvaro, as COMSPEC is not '
            'set: No such file or directory',
            'The run ended on error 5 (Illegal function call) in C:\\; what '
            'lay after it was not searched',
        ])
        expect(result.shows_fatal_screen(5),
               'no " 5 " and fatal screen\n' + result.summary())
        check_drive(c, want, 'C:')


@test
def an_interpreter_named_by_comspec_that_cannot_start_is_named_too():
    for comspec, looked_for, reason in (
            ('C:\\COMMAND.COM', 'on the drives, where COMSPEC names it',
             'no such file on the drives'),
            ('/nonexistent/command', 'where COMSPEC names it',
             'No such file or directory')):
        with s.Workspace() as ws:
            c = ws.mkdir('c')
            want = Expected()
            data = s.put_archive(os.path.join(c, 'A.ARC'), 'MIXED.ARC',
                                 STAMP_A)
            want.original('A.ARC', data, STAMP_A)
            result = s.run_kelvaro({'C': c}, pak=s.pak_path(),
                                   extra_env={'COMSPEC': comspec})
            check_run(result, 1, [
                'The command interpreter could not be started: %s, looked '
                'for %s: %s' % (comspec, looked_for, reason),
                'The run ended on error 5 (Illegal function call) in C:\\; '
                'what lay after it was not searched',
            ])
            check_drive(c, want, 'C:')


@test
def a_closed_output_stops_no_conversion():
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        want = Expected()
        for index in range(30):
            name = 'ARCH%02d.ARC' % index
            data = s.put_archive(os.path.join(c, name),
                                 s.distinct_archive(index), STAMP_A)
            want.converted(name.replace('.ARC', '.PAK'), data, STAMP_A)
        # kelvaro | head -3
        head = subprocess.Popen(['head', '-3'], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE)
        proc = s.start_kelvaro({'C': c}, s.pak_path(), head.stdin)
        head.stdin.close()
        shown = head.stdout.read()
        head.wait(timeout=60)
        status = proc.wait(timeout=120)
        expect(s.wait_group_gone(proc.pid), 'children of the run still busy')
        expect_equal(len(shown.splitlines()), 3, 'lines head showed')
        expect_equal(status, 0, 'exit code of kelvaro')
        check_drive(c, want, 'C:')


if __name__ == '__main__':
    s.main()
