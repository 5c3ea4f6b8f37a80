"""The build installed into a fresh prefix: the three programs in bin, the
manual pages in share/man/man1, and an installed kelvaro that converts with
the installed interpreter and archiver, nothing of the build's."""

import os
import shutil
import subprocess

import e2e_support as s
from e2e_support import expect, expect_equal, test

PROGRAMS = ('kelvaro', 'kelvaro-command', 'pak')
PAGES = ('kelvaro.1', 'kelvaro-command.1', 'pak.1')


def cmake_of_the_build():
    """The cmake that configured the build, from its cache."""
    with open(os.path.join(s.build_dir(), 'CMakeCache.txt')) as cache:
        for line in cache:
            if line.startswith('CMAKE_COMMAND:'):
                return line.split('=', 1)[1].strip()
    return shutil.which('cmake')


def install_into(prefix):
    result = subprocess.run(
        [cmake_of_the_build(), '--install', s.build_dir(), '--prefix', prefix],
        capture_output=True, text=True, timeout=120)
    expect_equal(result.returncode, 0,
                 'cmake --install\n' + result.stdout + result.stderr)


@test
def install_puts_programs_in_bin_and_pages_in_man1():
    with s.Workspace() as ws:
        prefix = ws.path('prefix')
        install_into(prefix)
        for program in PROGRAMS:
            path = os.path.join(prefix, 'bin', program)
            expect(os.access(path, os.X_OK), path + ' not installed')
        for page in PAGES:
            path = os.path.join(prefix, 'share', 'man', 'man1', page)
            expect(os.path.isfile(path), path + ' not installed')
        installed = sorted(os.listdir(os.path.join(prefix, 'bin')))
        expect_equal(installed, sorted(PROGRAMS), 'the programs in bin')


@test
def installed_kelvaro_converts_with_the_installed_interpreter():
    with s.Workspace() as ws:
        # A blank in the prefix, as in a home directory's "My Programs".
        prefix = ws.path('My Programs')
        install_into(prefix)
        # The archiver goes on the command line, which splits at blanks: a
        # link without one stands for it.
        pak = ws.path('pak')
        os.symlink(os.path.join(prefix, 'bin', 'pak'), pak)
        c = ws.mkdir('c')
        original = s.put_archive(os.path.join(c, 'OLD.ARC'), 'MIXED.ARC')
        env = s.kelvaro_env({'C': c}, pak)
        result = subprocess.run([os.path.join(prefix, 'bin', 'kelvaro')],
                                env=env, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=60)
        log = result.stdout.decode('latin-1')
        expect_equal(result.returncode, 0, 'exit code\n' + log)
        with open(os.path.join(c, 'OLD.PAK'), 'rb') as converted:
            s.check_converted(converted.read(), original, 'OLD.PAK')


@test
def installed_pages_render_without_warnings():
    if shutil.which('man') is None:
        s.skip('no man here (Debian: man-db)')
    with s.Workspace() as ws:
        prefix = ws.path('prefix')
        install_into(prefix)
        for page in PAGES:
            path = os.path.join(prefix, 'share', 'man', 'man1', page)
            result = subprocess.run(
                ['man', '--warnings', '-l', path], capture_output=True,
                text=True, timeout=60,
                env=dict(os.environ, MANWIDTH='80', MAN_KEEP_FORMATTING='',
                         LC_ALL='C.UTF-8'))
            expect_equal(result.returncode, 0, 'man -l ' + page)
            expect_equal(result.stderr, '', 'warnings of ' + page)
            name = page.split('.')[0]
            expect(result.stdout.startswith(name.upper() + '(1)'),
                   page + ' renders no header:\n' + result.stdout[:300])
            for section in ('NAME', 'SYNOPSIS', 'DESCRIPTION', 'EXIT STATUS'):
                expect(section in result.stdout.splitlines(),
                       '%s has no section %s' % (page, section))


if __name__ == '__main__':
    s.main()
