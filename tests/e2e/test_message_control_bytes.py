"""Names that hold control sequences (an OSC that retitles the terminal,
a CSI that clears it, the bell, the one-byte CSI 0x9B) never reach the
output of kelvaro or kelvaro-command as such: every message that names a
file, a path or a word of the command line escapes them. Each row makes one
program print such a name; its whole output, redirected, must hold none of
ESC, BEL and 0x9B, and must still say what the message is."""

import os
import subprocess
import tempfile

import e2e_support as s
from e2e_support import expect, test

HOSTILE = b'\x1b]0;owned\x07\x1b[2J\x9b2J\xc2\x9bX'
FORBIDDEN = (b'\x1b', b'\x07', b'\x9b')
INTERPRETER = os.path.join(s.build_dir(), 'kelvaro-command')


def check_clean(output, wanted, what):
    for byte in FORBIDDEN:
        expect(byte not in output,
               '%s: %r reached the output: %r' % (what, byte, output))
    expect(wanted in output, '%s: %r missing from %r' % (what, wanted, output))


def run(argv, env, cwd):
    done = subprocess.run(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=60)
    return done.stdout + done.stderr


def base_env(ws):
    env = {k.encode(): v.encode() for k, v in os.environ.items()
           if not k.startswith('KELVARO_') and k not in ('PAK', 'COMSPEC')}
    env[b'TZ'] = s.TEST_TZ.encode()
    env[b'PATH'] = b'/usr/bin:/bin'
    return env


def hostile_drive(ws):
    """Drive C: below a host directory whose name holds the sequences,
    with an archive whose own name holds them too."""
    root = os.path.join(ws.encode(), b'root' + HOSTILE)
    drive = os.path.join(root, b'c')
    os.makedirs(drive)
    s.put_archive(os.path.join(drive, b'x' + HOSTILE + b'.arc').decode(
        'utf-8', 'surrogateescape'), s.distinct_archive(1))
    return root, drive


@test
def messages_of_the_interpreter_escape_what_they_name():
    with tempfile.TemporaryDirectory() as ws:
        root, drive = hostile_drive(ws)
        env = base_env(ws)
        env[b'KELVARO_DRIVE_C'] = drive
        # A DOS program, named by a host path, with no DOSBox to run it:
        # the search path holds none.
        env[b'PATH'] = os.path.join(ws.encode(), b'no-programs')
        program = os.path.join(root, b'TOOL.COM')
        with open(program, 'wb') as f:
            f.write(b'\xc3')
        rows = [
            ('a word that names no file',
             [b'/C', b'/bin/true C:\\' + HOSTILE], b'File not found - C:\\'),
            ('a DOS program without DOSBox', [b'/C', program + b' X'],
             b'needs DOSBox'),
        ]
        for what, argv, wanted in rows:
            check_clean(run([INTERPRETER.encode()] + argv, env, ws), wanted,
                        what)


@test
def messages_of_the_run_escape_what_they_name():
    with tempfile.TemporaryDirectory() as ws:
        root, drive = hostile_drive(ws)
        env = base_env(ws)
        env[b'KELVARO_DRIVE_C'] = drive
        kelvaro = s.kelvaro_path().encode()
        check_clean(run([kelvaro, b'--' + HOSTILE], env, ws),
                    b'unexpected argument', 'an argument refused')
        # An archiver that is not there: the interpreter says so for the
        # archive, and the report names it.
        env[b'PAK'] = os.path.join(root, b'missing' + HOSTILE)
        check_clean(run([kelvaro], env, ws), b'Bad command or file name',
                    'an archiver that is not there')
        # An interpreter that is not there, named with the sequences.
        env[b'PAK'] = s.pak_path().encode()
        env[b'COMSPEC'] = os.path.join(root, b'command' + HOSTILE)
        check_clean(run([kelvaro], env, ws),
                    b'The command interpreter could not be started',
                    'an interpreter that is not there')


if __name__ == '__main__':
    s.main()
