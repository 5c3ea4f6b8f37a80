"""Host file names that a shell or a careless command line would take for
something else. Whatever a name holds, the only program that runs besides
our own is the archiver, once per archive and on exactly that archive; no
stray file appears; every file is still there, intact or converted."""

import os

import e2e_support as s
from e2e_support import expect, expect_equal, test

HOSTILE = [
    b'two  blanks .arc',
    b'semi;colon.arc',
    b'$(touch PWNED).arc',
    b'`touch PWNED`.arc',
    b'x && touch PWNED.arc',
    b'pipe | tee PWNED.arc',
    b'line\nbreak.arc',
    b'-rf.arc',
    b'-.arc',
    b'\xff\xfe latin.arc',
    b'caf\xc3\xa9.arc',
    b'%PATH%.arc',
    b'star*.arc',
    b'quote\'s "double".arc',
    b'back\\slash.arc',
    b'a' * 251 + b'.arc',
    b'A.ARC',
    b'a.arc',
]

# Names that are no archive but would be one if a command line split them.
DECOYS = [b'notes.arc x.txt', b'evil.arc\n.txt', b'plain.arcx']


def allowed_programs(wrapper):
    real = os.path.realpath(s.pak_path())
    build = s.build_dir()
    return {os.path.realpath(s.kelvaro_path()),
            os.path.realpath(os.path.join(build, 'kelvaro-command')),
            os.path.realpath(wrapper), real}


def executed_programs(trace_file):
    """Program paths of every successful execve in an strace -f log."""
    programs = []
    with open(trace_file, 'rb') as f:
        for line in f:
            if b'execve(' not in line or b'= -1' in line:
                continue
            start = line.index(b'execve("') + len(b'execve("')
            end = line.index(b'"', start)
            programs.append(line[start:end].decode('latin-1'))
    return programs


def find_stray(root):
    """Files that a name run as a shell command would have made."""
    found = []
    for dirpath, dirnames, filenames in os.walk(root):
        found += [os.path.join(dirpath, n) for n in dirnames + filenames
                  if n.startswith('PWNED')]
    return found


@test
def hostile_names_reach_only_the_archiver_and_only_their_own_file():
    with s.Workspace() as ws:
        c = os.fsencode(ws.mkdir('c'))
        placed = {}
        for index, name in enumerate(HOSTILE):
            path = os.path.join(c, name)
            placed[path] = s.put_archive(path, s.distinct_archive(index))
        decoys = {}
        for name in DECOYS:
            path = os.path.join(c, name)
            decoys[path] = s.put_file(path, b'decoy ' + name)
        pak, calls_log = s.write_pak_logger(ws.root)
        trace = ws.path('exec.trace')
        strace = ('strace', '-f', '-qq', '-e', 'trace=execve', '-e',
                  'signal=none', '-o', trace)
        result = s.run_kelvaro({'C': os.fsdecode(c)}, pak=pak, prefix=strace,
                               timeout=120, cwd=ws.mkdir('cwd'))
        stray = find_stray(ws.root) + [
            n for n in os.listdir('/tmp') if n.startswith('PWNED')]
        expect(not stray, 'a name was run as a command: %r' % stray)
        expect_equal(result.returncode, 0, 'exit code\n' + result.summary())

        programs = executed_programs(trace)
        allowed = allowed_programs(pak)
        strangers = [p for p in programs if os.path.realpath(p) not in allowed]
        expect(not strangers, 'programs run besides ours: %r' % strangers)

        calls = s.read_pak_log(calls_log)
        targets = []
        for call in calls:
            expect(len(call) == 2 and call[0] == b'C',
                   'archiver arguments %r' % call)
            targets.append(os.path.realpath(call[1]))
        wanted = sorted(os.path.realpath(p) for p in placed)
        expect_equal(sorted(targets), wanted, 'files given to the archiver')

        by_content = {}
        for name in os.listdir(c):
            with open(os.path.join(c, name), 'rb') as f:
                by_content.setdefault(f.read(), []).append(name)
        for path, original in placed.items():
            expect(not os.path.lexists(path), '%r not renamed' % path)
            holders = by_content.get(s.converted_form(original), [])
            expect(len(holders) == 1, 'converted form of %r held by %r' %
                   (path, holders))
            # Case twins too (a.arc beside A.ARC) keep their host base.
            target = os.fsencode(s.renamed(os.fsdecode(path)))
            expect(os.path.exists(target), '%r missing: %r' %
                   (target, sorted(os.listdir(c))))
            with open(target, 'rb') as f:
                s.check_converted(f.read(), original, repr(target))
        for path, data in decoys.items():
            with open(path, 'rb') as f:
                expect_equal(f.read(), data, 'decoy %r' % path)
        expect_equal(len(os.listdir(c)), len(HOSTILE) + len(DECOYS),
                     'entries of C: %r' % sorted(os.listdir(c)))


@test
def hostile_names_in_subdirectories_too():
    with s.Workspace() as ws:
        c = os.fsencode(ws.mkdir('c'))
        placed = {}
        for index, name in enumerate([b'$(touch PWNED)', b'semi;colon dir',
                                      b'-x', b'\xff\xfe']):
            folder = os.path.join(c, name)
            os.mkdir(folder)
            path = os.path.join(folder, b'in ' + name + b'.arc')
            placed[path] = s.put_archive(path, s.distinct_archive(index))
        result = s.run_kelvaro({'C': os.fsdecode(c)}, pak=s.pak_path(),
                               cwd=ws.mkdir('cwd'))
        expect(not find_stray(ws.root), 'a name was run as a command')
        expect_equal(result.returncode, 0, 'exit code\n' + result.summary())
        for path, original in placed.items():
            target = os.fsencode(s.renamed(os.fsdecode(path)))
            expect(os.path.exists(target), '%r missing' % target)
            with open(target, 'rb') as f:
                s.check_converted(f.read(), original, repr(target))


if __name__ == '__main__':
    s.main()
