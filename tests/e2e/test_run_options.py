"""The options that stand in for the environment and that keep a log:
--archiver as PAK, --drive L=DIR as KELVARO_DRIVE_L (a relative directory
read from where kelvaro was started), --log FILE holding the log a
redirected run writes, and command lines refused before anything runs."""

import os
import subprocess

import e2e_support as s
from e2e_support import expect, expect_equal, test


def read(path):
    with open(path, 'rb') as f:
        return f.read()


@test
def archiver_and_drives_given_as_options_stand_for_the_environment():
    with s.Workspace() as ws:
        c = ws.mkdir('work', 'c')
        e = ws.mkdir('work', 'e')
        ws.mkdir('work', 'c', 'SUB')
        first = s.put_archive(os.path.join(c, 'SUB', 'A.ARC'), 'MIXED.ARC')
        second = s.put_archive(os.path.join(e, 'B.ARC'), 'STORED.ARC')
        # The environment names neither drive nor archiver; a drive in the
        # environment that an option names again is the option's.
        decoy = ws.mkdir('decoy')
        result = s.run_kelvaro(
            {'C': decoy}, pak=None, cwd=ws.path('work'),
            arguments=['--drive', 'C=c', '--drive=e=' + e,
                       '--archiver', s.pak_path()])
        expect_equal(result.returncode, 0, 'exit code\n' + result.summary())
        expect_equal(result.converted_paths(), ['C:\\SUB\\A.ARC', 'E:\\B.ARC'],
                     'conversions')
        expect('Please enter' not in result.log,
               'the prompt was shown\n' + result.summary())
        s.check_converted(read(os.path.join(c, 'SUB', 'A.PAK')), first, 'A')
        s.check_converted(read(os.path.join(e, 'B.PAK')), second, 'B')
        expect_equal(os.listdir(decoy), [], 'the decoy drive')


@test
def the_log_file_holds_what_a_redirected_run_writes():
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        s.put_archive(os.path.join(c, 'A.ARC'), 'MIXED.ARC')
        s.put_file(os.path.join(c, 'TAKEN.ARC'), b'not an archive\n')
        log = ws.path('run.log')
        result = s.run_kelvaro({'C': c}, pak=s.pak_path(),
                               arguments=['--log', log])
        expect_equal(result.returncode, 2, 'exit code\n' + result.summary())
        with open(log, 'rb') as f:
            expect_equal(f.read().decode('latin-1'), result.log, 'the log')


@test
def a_log_that_cannot_be_written_stops_the_run_before_it_starts():
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        original = s.put_archive(os.path.join(c, 'A.ARC'), 'MIXED.ARC')
        result = s.run_kelvaro(
            {'C': c}, pak=s.pak_path(),
            arguments=['--log', ws.path('no such dir', 'run.log')])
        expect_equal(result.returncode, 2, 'exit code\n' + result.summary())
        expect_equal(result.log, '', 'output')
        expect(result.stderr.startswith('kelvaro: cannot write the log '),
               'stderr: %r' % result.stderr)
        expect_equal(read(os.path.join(c, 'A.ARC')), original, 'A.ARC')


@test
def refused_command_lines_start_nothing():
    cases = [
        (['--archiver'], "option --archiver needs a value"),
        (['--drive', 'C'], "--drive takes LETTER=DIRECTORY, such as "
                           "C=/srv/bbs, not 'C'"),
        (['-k', '--help'], '--help is given alone'),
        (['--keep-going', '-x'], "unexpected argument '-x'"),
    ]
    with s.Workspace() as ws:
        c = ws.mkdir('c')
        original = s.put_archive(os.path.join(c, 'A.ARC'), 'MIXED.ARC')
        for arguments, said in cases:
            result = s.run_kelvaro({'C': c}, pak=s.pak_path(),
                                   arguments=arguments)
            expect_equal(result.returncode, 2, '%r: exit code' % arguments)
            expect_equal(result.log, '', '%r: output' % arguments)
            expect_equal(result.stderr,
                         'kelvaro: %s (see kelvaro --help)\n' % said,
                         '%r: stderr' % arguments)
        expect_equal(read(os.path.join(c, 'A.ARC')), original, 'A.ARC')


@test
def help_names_every_option():
    out = subprocess.run([s.kelvaro_path(), '--help'], capture_output=True,
                         check=True).stdout.decode()
    for option in ('--dry-run', '-k, --keep-going', '--archiver PATH',
                   '--drive L=DIR', '--log FILE'):
        expect(option in out, '--help does not name %s' % option)


if __name__ == '__main__':
    s.main()
