"""Shared helpers for the end-to-end tests of whole conversion runs.

Everything here runs the built programs on real temporary directories:
making drive trees, placing ARC archives under chosen names with chosen
stamps, running `kelvaro` with its output in a plain text log, and reading
back what the run left on disk. Standard library only.
"""

import os
import re
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.normpath(os.path.join(HERE, '..', 'fixtures'))
FIXTURE_NAMES = ('MIXED.ARC', 'STORED.ARC', 'CRUNCHED.ARC', 'SQUASHED.ARC')

# A fixed zone with summer time, written out so that no zone data is needed:
# a stamp read or written in UTC instead of local time shows as an error of
# one or two hours.
TEST_TZ = 'CET-1CEST,M3.5.0,M10.5.0/3'
os.environ['TZ'] = TEST_TZ
time.tzset()

STAMP_1989 = (1989, 6, 30, 14, 37, 52)

END_MARKER = b'\x1a\x00'
PAK_TRAILER = b'\xfe\x00'

COMPLETION_TEXT = 'File conversion process completed!'
UNDONE_HEADING = 'Left undone by this run:'
SUMMARY_HEADINGS = ('Summary of this run:', 'Summary of this dry run:')
SUMMARY_FIGURES = (
    ('found', r'Archives: (\d+) found'),
    ('converted', r'found, (\d+) (?:to be )?converted'),
    ('undone', r'(\d+) left undone'),
    ('passed', r'Directories passed over: (\d+)'),
    ('hidden', r'(\d+) hidden entr'),
    ('links', r'(\d+) links?\b'),
    ('special', r'(\d+) special file'),
    ('before', r'(\d+) before'),
    ('after', r'(\d+) after'),
)
FATAL_LINES = ('An unexpected program error has occurred, unrecoverable...',
               'Press any key to terminate program run...')


def build_dir():
    path = os.environ.get('KELVARO_BUILD_DIR')
    if not path:
        path = os.path.normpath(os.path.join(HERE, '..', '..', 'build'))
    return os.path.abspath(path)


def kelvaro_path():
    return os.path.join(build_dir(), 'kelvaro')


def pak_path():
    return os.path.join(build_dir(), 'pak')


# --- stamps -----------------------------------------------------------------


def local_epoch(stamp):
    """Seconds since the epoch of a local (year, month, day, h, m, s)."""
    year, month, day, hour, minute, second = stamp
    return int(time.mktime((year, month, day, hour, minute, second, 0, 0, -1)))


def set_stamp(path, stamp):
    epoch = local_epoch(stamp)
    os.utime(path, (epoch, epoch), follow_symlinks=False)


def mtime(path):
    return int(os.lstat(path).st_mtime)


def describe_epoch(epoch):
    return time.strftime('%Y-%m-%d %H:%M:%S', time.localtime(epoch))


# --- archives ---------------------------------------------------------------


def fixture_bytes(name):
    with open(os.path.join(FIXTURES, name), 'rb') as f:
        return f.read()


def _crc16_table():
    table = []
    for byte in range(256):
        crc = byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
        table.append(crc)
    return table


_CRC16_TABLE = _crc16_table()


def _crc16_arc(data):
    crc = 0
    for byte in data:
        crc = (crc >> 8) ^ _CRC16_TABLE[(crc ^ byte) & 0xFF]
    return crc


def _dos_date_time(stamp):
    year, month, day, hour, minute, second = stamp
    date = ((year - 1980) << 9) | (month << 5) | day
    clock = (hour << 11) | (minute << 5) | (second // 2)
    return date, clock


def make_stored_arc(members, stamp=STAMP_1989):
    """An ARC archive holding members [(name, bytes)] stored (method 2)."""
    date, clock = _dos_date_time(stamp)
    out = bytearray()
    for name, data in members:
        field = name.encode('ascii')[:12].ljust(13, b'\0')
        out += b'\x1a\x02' + field
        out += struct.pack('<IHHHI', len(data), date, clock, _crc16_arc(data),
                           len(data))
        out += data
    out += END_MARKER
    return bytes(out)


def distinct_archive(index):
    """A small stored archive whose bytes differ for every index."""
    return make_stored_arc([('item%d.txt' % index,
                             ('archive number %d\n' % index).encode() * 3)])


def put_archive(path, content, stamp=STAMP_1989):
    """Writes an archive (bytes, or the name of a fixture) at path and gives
    it the stamp; returns the bytes written."""
    data = fixture_bytes(content) if isinstance(content, str) else content
    with open(path, 'wb') as f:
        f.write(data)
    os.chmod(path, 0o644)
    set_stamp(path, stamp)
    return data


def put_file(path, data=b'plain text, no archive\n'):
    with open(path, 'wb') as f:
        f.write(data)
    return data


# --- what pak makes of an archive -------------------------------------------


class ArchiveMember:
    """One member as its header gives it, with its packed bytes."""

    def __init__(self, method, name, date, clock, crc, original_size, packed):
        self.method = method
        self.name = name
        self.date = date
        self.clock = clock
        self.crc = crc
        self.original_size = original_size
        self.packed = packed

    def identity(self):
        """What a conversion must keep: name, stamp, CRC and size."""
        return (self.name, self.date, self.clock, self.crc, self.original_size)


def read_archive(data):
    """The members and extended records of an ARC or PAK archive given as
    bytes, read strictly: (members, records, has_trailer), where records
    are (type, member number, bytes). Raises Failure for anything else."""
    members = []
    at = 0
    while True:
        expect(data[at:at + 1] == b'\x1a', 'no member header at %d' % at)
        expect(at + 2 <= len(data), 'no end marker')
        method = data[at + 1]
        if method == 0:
            break
        size = 25 if method == 1 else 29
        expect(at + size <= len(data), 'header at %d cut short' % at)
        name = data[at + 2:at + 15].split(b'\0')[0]
        packed_size, date, clock, crc = struct.unpack_from('<IHHH', data,
                                                            at + 15)
        original = (packed_size if method == 1 else
                    struct.unpack_from('<I', data, at + 25)[0])
        start = at + size
        expect(start + packed_size <= len(data),
               'member at %d runs past the end' % at)
        members.append(ArchiveMember(method, name, date, clock, crc, original,
                                     data[start:start + packed_size]))
        at = start + packed_size
    at += 2
    records = []
    # Bytes after the end marker that are no extended records are what an
    # archiver left of an older file: no part of the archive.
    has_trailer = data[at:at + 1] == b'\xfe'
    while has_trailer and at < len(data):
        expect(data[at] == 0xfe and at + 2 <= len(data),
               'no extended record at %d' % at)
        if data[at + 1] == 0:
            expect(at + 2 == len(data), 'data after the records')
            break
        kind, member, length = struct.unpack_from('<BHI', data, at + 1)
        records.append((kind, member, data[at + 8:at + 8 + length]))
        at += 8 + length
    return members, records, has_trailer


def run_pak(*args, cwd=None, timeout=120):
    return subprocess.run([pak_path(), *args], capture_output=True, cwd=cwd,
                          timeout=timeout)


def extracted_by(command, data, name='ARCHIVE.ARC'):
    """{member name: bytes} of the archive `data`, extracted by `command`
    ('arc' for Debian's arc, 'pak' for pak E) in a fresh folder, in
    whichever subdirectory its path put it."""
    folder = tempfile.mkdtemp(prefix='kelvaro-extract-')
    try:
        path = os.path.join(folder, name)
        with open(path, 'wb') as f:
            f.write(data)
        target = os.path.join(folder, 'out')
        os.mkdir(target)
        if command == 'arc':
            proc = subprocess.run(['arc', 'x', path], capture_output=True,
                                  cwd=target, timeout=60)
        else:
            proc = run_pak('E', '-d', target, path)
        expect(proc.returncode == 0, '%s could not extract: %r' %
               (command, proc.stderr))
        files = {}
        for dirpath, _, filenames in os.walk(target):
            for entry in filenames:
                with open(os.path.join(dirpath, entry), 'rb') as f:
                    files[os.fsencode(entry)] = f.read()
        return files
    finally:
        shutil.rmtree(folder, ignore_errors=True)


_converted_forms = {}


def converted_form(original):
    """The bytes that pak C makes of an archive. The encoder is
    deterministic, so one conversion of a copy tells what every conversion
    of the same bytes leaves."""
    if original not in _converted_forms:
        folder = tempfile.mkdtemp(prefix='kelvaro-convert-')
        try:
            path = os.path.join(folder, 'COPY.ARC')
            with open(path, 'wb') as f:
                f.write(original)
            proc = run_pak('C', path)
            expect(proc.returncode == 0, 'pak C refused a copy: %r' %
                   proc.stderr)
            with open(path, 'rb') as f:
                _converted_forms[original] = f.read()
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    return _converted_forms[original]


def check_converted(data, original, where='', files=None):
    """Asserts that data is a PAK archive converted from original: the same
    members, names, stamps and CRCs, each in a form no larger than before,
    the records kept and FE 00 at the end; pak T passes; and its members,
    extracted by pak E, are `files` ({name: bytes}) or, without them, the
    bytes that Debian's arc extracts from the original."""
    try:
        members, records, has_trailer = read_archive(data)
    except Failure as failure:
        raise Failure('%s: not a PAK archive: %s' % (where, failure))
    old_members, old_records, _ = read_archive(original)
    expect(has_trailer and data.endswith(PAK_TRAILER),
           '%s: no PAK trailer (last bytes %r)' % (where, data[-4:]))
    expect_equal([m.identity() for m in members],
                 [m.identity() for m in old_members], where + ': members')
    expect_equal(records, old_records, where + ': extended records')
    for new, old in zip(members, old_members):
        expect(new.method in (2, 11, old.method), '%s: %r has method %d' %
               (where, new.name, new.method))
        expect(len(new.packed) <= min(len(old.packed), old.original_size),
               '%s: %r grew from %d to %d bytes' %
               (where, new.name, len(old.packed), len(new.packed)))
    with tempfile.NamedTemporaryFile(suffix='.PAK') as copy:
        copy.write(data)
        copy.flush()
        tested = run_pak('T', copy.name)
    expect(tested.returncode == 0, '%s: pak T fails: %r' %
           (where, tested.stderr))
    if files is None:
        files = extracted_by('arc', original)
    expect_equal(extracted_by('pak', data), files, where + ': members extracted')


def content_state(data, original):
    """'original', 'converted' or 'damaged'."""
    if data == original:
        return 'original'
    if data == converted_form(original):
        return 'converted'
    return 'damaged'


# --- trees ------------------------------------------------------------------


def is_pak_temporary(name):
    """Names of the archiver's own work files, left behind when it is killed."""
    base = os.fsdecode(name) if isinstance(name, bytes) else name
    return base.startswith('.pak-')


def snapshot(root):
    """Every entry under root (symbolic links not followed):
    relative path -> ('dir',) / ('file', bytes, mtime) / ('link', target)."""
    result = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for name in dirnames + filenames:
            full = os.path.join(dirpath, name)
            rel = os.path.relpath(full, root)
            info = os.lstat(full)
            if stat.S_ISLNK(info.st_mode):
                result[rel] = ('link', os.readlink(full))
            elif stat.S_ISDIR(info.st_mode):
                result[rel] = ('dir',)
            else:
                with open(full, 'rb') as f:
                    result[rel] = ('file', f.read(), int(info.st_mtime))
    return result


def expected_visits(root, letter):
    """The conversions a run over a drive makes, in order, for a tree whose
    names are all valid 8.3 names (so that a DOS name is the host name in
    capitals): the root first, then level by level, each directory's entries
    in byte order of their DOS names. Returns [(dos path, host path)]."""
    order = []
    level = [(root, letter + ':\\')]
    while level:
        next_level = []
        for host_dir, dos_dir in level:
            names = sorted(os.listdir(host_dir),
                           key=lambda n: n.upper().encode())
            for name in names:
                host = os.path.join(host_dir, name)
                if os.path.isdir(host) and not os.path.islink(host):
                    next_level.append((host, dos_dir + name.upper() + '\\'))
                elif name.upper().endswith('ARC'):
                    order.append((dos_dir + name.upper(), host))
        level = next_level
    return order


def renamed(host_path):
    """Host path after the rename: the extension becomes PAK, in lower case
    when it was in lower case."""
    base, ext = os.path.splitext(host_path)
    return base + ('.pak' if ext == '.arc' else '.PAK')


class Workspace:
    """A temporary directory for one test, removed afterwards (permission
    bits that a test took away are given back first)."""

    def __init__(self, mode=None):
        self.root = tempfile.mkdtemp(prefix='kelvaro-e2e-')
        if mode is not None:
            os.chmod(self.root, mode)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def mkdir(self, *parts):
        path = self.path(*parts)
        os.makedirs(path, exist_ok=True)
        return path

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for dirpath, dirnames, _ in os.walk(self.root):
            for name in dirnames:
                full = os.path.join(dirpath, name)
                if not os.path.islink(full):
                    os.chmod(full, 0o755)
        shutil.rmtree(self.root, ignore_errors=True)
        return False


# --- device failures --------------------------------------------------------


def mount_faulty(ws, source):
    """The source directory through the fault-injecting FUSE file system;
    returns (mount point, daemon) or skips when FUSE cannot be used."""
    program = os.path.join(build_dir(), 'tests', 'fault_fuse')
    if not os.path.exists('/dev/fuse') or shutil.which('fusermount3') is None:
        skip('no FUSE on this machine')
    if not os.access(program, os.X_OK):
        skip('fault_fuse not built (no fuse3 library at configuration)')
    mount_point = ws.mkdir('mnt')
    daemon = subprocess.Popen([program, source, mount_point],
                              stderr=subprocess.PIPE)
    deadline = time.monotonic() + 10
    while not os.path.ismount(mount_point):
        if daemon.poll() is not None:
            skip('mount refused: %s' %
                 daemon.stderr.read().decode(errors='replace').strip())
        expect(time.monotonic() < deadline, 'the FUSE mount did not appear')
        time.sleep(0.02)
    return mount_point, daemon


def unmount_faulty(mount_point, daemon):
    subprocess.run(['fusermount3', '-u', '-z', mount_point], check=False)
    daemon.wait(timeout=10)


# --- running kelvaro --------------------------------------------------------


class RunResult:

    def __init__(self, returncode, log, stderr, timed_out, seconds):
        self.returncode = returncode
        self.log = log
        self.stderr = stderr
        self.timed_out = timed_out
        self.seconds = seconds
        self.lines = [line.rstrip() for line in log.splitlines()]

    def converted_paths(self):
        """The DOS path of every "Converting File: " line, in order (a path that
        the console moved to the next screen line is joined back)."""
        paths = []
        for index, line in enumerate(self.lines):
            if not line.startswith('Converting File:'):
                continue
            text = line[len('Converting File:'):].strip()
            last = line
            following = index + 1
            while ((not text or text.endswith('\\') or len(last) >= 80) and
                   following < len(self.lines) and self.lines[following]):
                last = self.lines[following]
                text += last
                following += 1
            paths.append(text)
        return paths

    def index_of(self, text, start=0):
        for index in range(start, len(self.lines)):
            if self.lines[index].strip() == text:
                return index
        return -1

    def next_nonblank(self, index):
        for following in range(index + 1, len(self.lines)):
            if self.lines[following].strip():
                return self.lines[following]
        return None

    def error_number_lines(self):
        """The numbers of the error lines (" 76 ") in the log."""
        numbers = []
        for line in self.lines:
            stripped = line.strip()
            if line.startswith(' ') and stripped.isdigit() and len(line) <= 6:
                numbers.append(int(stripped))
        return numbers

    def shows_fatal_screen(self, number):
        spot = [i for i, line in enumerate(self.lines)
                if line.rstrip() == ' %d' % number]
        if not spot:
            return False
        tail = [line.strip() for line in self.lines[spot[-1] + 1:]
                if line.strip()]
        return tail[:2] == list(FATAL_LINES)

    def completed(self):
        return any(COMPLETION_TEXT in line for line in self.lines)

    def report(self):
        """The lines of the report of what was left undone, its heading
        first, as the log shows them (one line each, however long); []
        when there is none. The summary after it is not part of it."""
        at = self.index_of(UNDONE_HEADING)
        if at < 0:
            return []
        block = self.lines[at:]
        for index, line in enumerate(block):
            if line.startswith(SUMMARY_HEADINGS):
                block = block[:index]
                break
        while block and not block[-1]:
            block.pop()
        return block

    def summary_lines(self):
        """The closing summary, its heading first; [] when there is none."""
        for index, line in enumerate(self.lines):
            if line.startswith(SUMMARY_HEADINGS):
                block = self.lines[index:]
                return block[:block.index('')] if '' in block else block
        return []

    def summary_counts(self):
        """The summary's figures by name: found, converted, undone, passed,
        hidden, links, special, before, after."""
        text = '\n'.join(self.summary_lines())
        counts = {}
        for name, pattern in SUMMARY_FIGURES:
            found = re.search(pattern, text)
            if found:
                counts[name] = int(found.group(1))
        return counts

    def summary(self):
        return ('exit %r%s\n--- log ---\n%s--- stderr ---\n%s' %
                (self.returncode, ' (timed out)' if self.timed_out else '',
                 self.log[-3000:], self.stderr[-1500:]))


def paragraph_lines(text, width=80, indent=2):
    """The screen lines of one entry of the report: words go on while they
    fit, and the rest of an entry goes on indented; a word longer than a
    line is cut where each line ends."""
    lines = []
    line = ''
    for index, word in enumerate(text.split(' ')):
        if index:
            if len(line) + 1 + len(word) <= width:
                line += ' '
            else:
                lines.append(line)
                line = ' ' * indent
        while len(line) + len(word) > width:
            fits = width - len(line)
            line += word[:fits]
            word = word[fits:]
            lines.append(line)
            line = ' ' * indent
        line += word
    lines.append(line)
    return lines


def report_of(entries):
    """The report's lines as the log shows them for these entries, one line
    each; [] for none."""
    if not entries:
        return []
    return [UNDONE_HEADING] + [entry.rstrip() for entry in entries]


def named(dos_path, host_path):
    """A report entry's names: the DOS path and, beside it, the host path."""
    return '%s (%s)' % (dos_path, host_path)


def project_version():
    """The version the build gave the programs."""
    return os.environ['KELVARO_VERSION']


NOBODY_ID = 65534
# Run as root, a test that needs a user without privileges becomes uid
# 65534 through this prefix; run as such a user already (as a package
# build runs its tests), the prefix is empty and the test runs as itself.
RUNNING_AS_ROOT = os.geteuid() == 0
NOBODY = (('setpriv', '--reuid=%d' % NOBODY_ID, '--regid=%d' % NOBODY_ID,
           '--clear-groups') if RUNNING_AS_ROOT else ())


def need_root(why):
    """Skips the test unless it runs as root, which it needs `why`."""
    if not RUNNING_AS_ROOT:
        skip('needs root: ' + why)


def give_to_nobody(root):
    """Hands root and everything below it to the user a run `as_nobody`
    has (links themselves, not what they lead to); as that user already,
    everything is its own."""
    if not RUNNING_AS_ROOT:
        return
    for dirpath, _, filenames in os.walk(root):
        os.chown(dirpath, NOBODY_ID, NOBODY_ID)
        for name in filenames:
            os.chown(os.path.join(dirpath, name), NOBODY_ID, NOBODY_ID,
                     follow_symlinks=False)


def kelvaro_env(drives, pak=None, extra_env=None):
    """The environment of a run: drives {'C': host dir, ...} (a letter left
    out is no drive) and the archiver `pak` (a host path; None leaves PAK
    unset); nothing of the caller's own drives, archiver or interpreter."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith('KELVARO_DRIVE_')
           and k not in ('PAK', 'COMSPEC')}
    env['TZ'] = TEST_TZ
    for letter, host in drives.items():
        env['KELVARO_DRIVE_' + letter] = host
    if pak is not None:
        env['PAK'] = pak
    if extra_env:
        env.update(extra_env)
    return env


def start_kelvaro(drives, pak, stdout, stdin=subprocess.DEVNULL, stderr=None,
                  as_nobody=False, extra_env=None, prefix=(), cwd=None,
                  program=None, arguments=()):
    """Starts kelvaro (or a copy of it at `program`) with `arguments` in a
    process group of its own and returns the Popen."""
    argv = (list(prefix) + (list(NOBODY) if as_nobody else []) +
            [program or kelvaro_path()] + list(arguments))
    return subprocess.Popen(argv, stdin=stdin, stdout=stdout,
                            stderr=stderr if stderr is not None else
                            subprocess.DEVNULL,
                            env=kelvaro_env(drives, pak, extra_env),
                            cwd=cwd or tempfile.gettempdir(),
                            start_new_session=True)


def run_kelvaro(drives, pak=None, stdin=b'', timeout=60, as_nobody=False,
                extra_env=None, prefix=(), cwd=None, program=None,
                arguments=()):
    """Runs kelvaro to its end with stdin from the given bytes and standard
    output to a file; a run that outlasts the timeout is killed."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, \
         tempfile.TemporaryFile() as inp:
        inp.write(stdin)
        inp.seek(0)
        started = time.monotonic()
        proc = start_kelvaro(drives, pak, out, stdin=inp, stderr=err,
                             as_nobody=as_nobody, extra_env=extra_env,
                             prefix=prefix, cwd=cwd, program=program,
                             arguments=arguments)
        timed_out = False
        try:
            proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            timed_out = True
            kill_group(proc)
            proc.wait()
        wait_group_gone(proc.pid)
        seconds = time.monotonic() - started
        out.seek(0)
        err.seek(0)
        return RunResult(proc.returncode, out.read().decode('latin-1'),
                         err.read().decode('latin-1'), timed_out, seconds)


def kill_group(proc):
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def live_group_members(pgid):
    """Processes of the group that still run. Zombies do not count: they
    have finished their work, and the orphans among them wait for a reaper
    that may be slow."""
    members = []
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % entry, 'rb') as f:
                fields = f.read().rsplit(b')', 1)[1].split()
        except OSError:
            continue
        if int(fields[2]) == pgid and fields[0] not in (b'Z', b'X'):
            members.append(int(entry))
    return members


def wait_group_gone(pgid, limit=20.0):
    """Waits until no process of the group runs any more (children of a
    killed run finish their own work first)."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if not live_group_members(pgid):
            return True
        time.sleep(0.01)
    return False


def write_pak_logger(directory, real=None):
    """A stand-in archiver that records its arguments (each ended by a zero
    byte, one record per call) and then runs the real archiver. Returns
    (script path, log path)."""
    real = real or pak_path()
    script = os.path.join(directory, 'logging-pak')
    log = os.path.join(directory, 'pak-calls.log')
    with open(script, 'w') as f:
        f.write('#!/bin/sh\n'
                '{ printf "CALL\\0"; printf "%%s\\0" "$@"; } >> \'%s\'\n'
                'exec \'%s\' "$@"\n' % (log, real))
    os.chmod(script, 0o755)
    return script, log


def read_pak_log(log):
    """The argument lists of the recorded archiver calls, as bytes."""
    if not os.path.exists(log):
        return []
    with open(log, 'rb') as f:
        fields = f.read().split(b'\0')
    calls = []
    for field in fields[:-1]:
        if field == b'CALL':
            calls.append([])
        else:
            calls[-1].append(field)
    return calls


def write_noop_pak(directory):
    script = os.path.join(directory, 'noop-pak')
    with open(script, 'w') as f:
        f.write('#!/bin/sh\nexit 0\n')
    os.chmod(script, 0o755)
    return script


# --- the test runner --------------------------------------------------------


class Failure(Exception):
    pass


class Skipped(Exception):
    """Raised by a test that cannot run here (a tool or a device missing):
    the test reports as skipped, never as passed."""


# The exit code CTest takes for a skipped test (SKIP_RETURN_CODE).
SKIP_EXIT_CODE = 77


def skip(reason):
    raise Skipped(reason)


def expect(condition, message):
    if not condition:
        raise Failure(message)


def expect_equal(actual, wanted, what):
    if actual != wanted:
        raise Failure('%s: got %r, wanted %r' % (what, actual, wanted))


_TESTS = []


def test(function):
    """Registers a test of the calling script: main() runs it, and `--list`
    names it, which is how CTest learns of every test and runs each on its
    own. A name may be registered once."""
    if any(known.__name__ == function.__name__ for known in _TESTS):
        raise ValueError('a second test named %s' % function.__name__)
    _TESTS.append(function)
    return function


def required_programs():
    return (kelvaro_path(), os.path.join(build_dir(), 'kelvaro-command'),
            pak_path())


def _run_one(function):
    """'passed', 'failed' or 'skipped', with one line printed."""
    started = time.monotonic()
    try:
        function()
    except Skipped as reason:
        print('skip %s: %s' % (function.__name__, reason), flush=True)
        return 'skipped'
    except Failure as failure:
        print('FAIL %s: %s' % (function.__name__, failure), flush=True)
        return 'failed'
    except Exception:  # a broken test counts as failed, with its trace
        print('FAIL %s (error)\n%s' % (function.__name__,
                                       traceback.format_exc()), flush=True)
        return 'failed'
    print('ok   %s (%.1f s)' % (function.__name__, time.monotonic() - started),
          flush=True)
    return 'passed'


def main():
    """The runner of every end-to-end script.

    script.py --list      the names of its tests, one a line
    script.py NAME...     runs those tests
    script.py             runs them all

    Prints one line per test and "N passed, M failed, K skipped"; exits 1
    when a test failed, SKIP_EXIT_CODE when every test run was skipped, 0
    otherwise. A name that is no test of the script is a failure too."""
    arguments = sys.argv[1:]
    if arguments == ['--list']:
        for function in _TESTS:
            print(function.__name__)
        sys.exit(0)
    by_name = {function.__name__: function for function in _TESTS}
    unknown = [name for name in arguments if name not in by_name]
    if unknown:
        print('no such test in %s: %s' % (sys.argv[0], ', '.join(unknown)))
        sys.exit(1)
    chosen = [by_name[name] for name in arguments] or list(_TESTS)
    missing = [p for p in required_programs() if not os.access(p, os.X_OK)]
    if missing:
        print('not built: %s' % ', '.join(missing))
        sys.exit(1)
    outcomes = [_run_one(function) for function in chosen]
    passed, failed, skipped = (outcomes.count(kind)
                               for kind in ('passed', 'failed', 'skipped'))
    print('%d passed, %d failed, %d skipped' % (passed, failed, skipped))
    if failed:
        sys.exit(1)
    sys.exit(SKIP_EXIT_CODE if skipped and not passed else 0)
