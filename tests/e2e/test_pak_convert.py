#!/usr/bin/env python3
"""End to end: the sample archiver `pak` on real files in temporary folders.

The members of a converted archive are checked with lsar on the bytes up to
and including the end marker, and the PAK trailer by its bytes.
"""
import functools
import os
import shutil
import stat
import subprocess
import tempfile

import e2e_support as s

PAK = s.pak_path()
FIXTURES = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "fixtures"))
FIXTURE_NAMES = ["MIXED.ARC", "SQUASHED.ARC", "CRUNCHED.ARC", "STORED.ARC"]
OLD_STAMP = 615220672  # 30 June 1989, 14:37:52 UTC
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]

TOOLS = ("lsar", "arc", "strace", "setpriv")


def check(function):
    """Registers a test that runs in a folder of its own."""
    @functools.wraps(function)
    def in_fresh_folder():
        missing = [t for t in TOOLS if not shutil.which(t)]
        if missing:
            raise s.Failure("missing tools: " + " ".join(missing))
        with tempfile.TemporaryDirectory() as folder:
            function(folder)
    return s.test(in_fresh_folder)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def fixture(name):
    return read(os.path.join(FIXTURES, name))


def run(*args, prefix=()):
    return subprocess.run([*prefix, PAK, *args], capture_output=True, timeout=60)


def lsar_test(path):
    done = subprocess.run(["lsar", "-t", path], capture_output=True, timeout=60)
    return done.returncode, done.stdout.decode(errors="replace")


def expect_refused(folder, path, args, before_bytes, reason, prefix=()):
    """pak refuses: non-zero exit, one line on stderr, file and folder as before."""
    entries_before = sorted(os.listdir(folder))
    stamp_before = os.lstat(path).st_mtime_ns if os.path.lexists(path) else None
    done = run(*args, prefix=prefix)
    assert done.returncode != 0, done
    lines = done.stderr.decode().splitlines()
    assert len(lines) == 1, done.stderr
    assert lines[0].startswith(("pak: ", "usage: pak ")), done.stderr
    assert reason in lines[0], (reason, lines[0])
    assert done.stdout == b"", done.stdout
    assert sorted(os.listdir(folder)) == entries_before, os.listdir(folder)
    if before_bytes is not None:
        assert read(path) == before_bytes
        assert os.lstat(path).st_mtime_ns == stamp_before


@check
def converts_every_fixture_keeping_its_members(folder):
    for name in FIXTURE_NAMES:
        original = fixture(name)
        path = os.path.join(folder, name)
        write(path, original)
        os.chmod(path, 0o640)
        os.utime(path, (OLD_STAMP, OLD_STAMP))
        done = run("C", path)
        assert done.returncode == 0, done
        assert done.stdout == b"" and done.stderr == b"", done
        converted = read(path)
        assert converted == original + b"\xfe\x00", name
        assert stat.S_IMODE(os.stat(path).st_mode) == 0o640
        assert os.stat(path).st_mtime > OLD_STAMP + 10 * 365 * 86400
        # The members, read by another tool, from the part before the trailer.
        members_part = os.path.join(folder, "members-" + name)
        write(members_part, converted[:-2])
        # lsar cannot unpack the squeezed members that Debian's arc writes
        # (it fails on the fixture itself), so its verdict must only be the
        # same as on the fixture; arc tests every member's CRC.
        code, listing = lsar_test(members_part)
        original_code, original_listing = lsar_test(os.path.join(FIXTURES, name))
        assert code == original_code, listing
        assert listing.splitlines()[1:] == original_listing.splitlines()[1:], listing
        tested = subprocess.run(["arc", "t", members_part], capture_output=True)
        assert b"No errors detected" in tested.stdout, tested.stdout
        os.remove(members_part)
    assert sorted(os.listdir(folder)) == sorted(FIXTURE_NAMES)


@check
def lower_case_command_letter_and_relative_path(folder):
    write(os.path.join(folder, "old.arc"), fixture("STORED.ARC"))
    done = subprocess.run([PAK, "c", "old.arc"], cwd=folder, capture_output=True)
    assert done.returncode == 0, done
    assert read(os.path.join(folder, "old.arc")).endswith(b"\x1a\x00\xfe\x00")


@check
def refuses_a_file_in_pak_form_already(folder):
    path = os.path.join(folder, "X.ARC")
    write(path, fixture("MIXED.ARC"))
    assert run("C", path).returncode == 0
    expect_refused(folder, path, ["C", path], read(path), "already in PAK form")


@check
def refuses_bad_contents_and_leaves_them_alone(folder):
    mixed = fixture("MIXED.ARC")
    cases = {
        "TEXT.ARC": (b"just some text\n", "not an ARC archive"),
        "EMPTY.ARC": (b"", "empty"),
        "CUT.ARC": (mixed[:500], "truncated"),
        "NOEND.ARC": (mixed[:-2], "no end marker"),
        "JUNK.ARC": (mixed + b"junk", "data after the end marker"),
        "METHOD.ARC": (mixed[:1] + b"\x0a" + mixed[2:], "unknown method"),
    }
    for name, (data, reason) in cases.items():
        path = os.path.join(folder, name)
        write(path, data)
        os.utime(path, (OLD_STAMP, OLD_STAMP))
        expect_refused(folder, path, ["C", path], data, reason)


@check
def refuses_what_is_no_regular_file(folder):
    directory = os.path.join(folder, "DIR.ARC")
    os.mkdir(directory)
    expect_refused(folder, directory, ["C", directory], None, "is a directory")
    target = os.path.join(folder, "REAL.ARC")
    write(target, fixture("STORED.ARC"))
    link = os.path.join(folder, "LINK.ARC")
    os.symlink("REAL.ARC", link)
    expect_refused(folder, link, ["C", link], None, "symbolic link")
    assert os.readlink(link) == "REAL.ARC"
    assert read(target) == fixture("STORED.ARC")
    expect_refused(folder, "/dev/null", ["C", "/dev/null"], None, "not a regular file")
    fifo = os.path.join(folder, "FIFO.ARC")
    os.mkfifo(fifo)
    expect_refused(folder, fifo, ["C", fifo], None, "not a regular file")
    missing = os.path.join(folder, "MISSING.ARC")
    expect_refused(folder, missing, ["C", missing], None, "cannot open")


@check
def refuses_a_wrong_command_line(folder):
    path = os.path.join(folder, "X.ARC")
    data = fixture("STORED.ARC")
    write(path, data)
    for args, reason in [
        (["X", path], "unknown command 'X'"),
        (["A", path], "unknown command 'A'"),
        (["CC", path], "unknown command 'CC'"),
        ([], "usage: pak C"),
        (["C"], "usage: pak C"),
        (["C", path, path], "usage: pak C"),
    ]:
        expect_refused(folder, path, args, data, reason)


@check
def help_says_it_repackages_and_does_not_recompress(folder):
    done = run("--help")
    assert done.returncode == 0 and done.stderr == b"", done
    text = done.stdout.decode()
    assert "repackages" in text and "does not recompress" in text, text
    assert "pak C <archive>" in text


@check
def unreadable_file_and_unwritable_folder_change_nothing(folder):
    os.chmod(folder, 0o755)
    path = os.path.join(folder, "X.ARC")
    data = fixture("MIXED.ARC")
    write(path, data)
    os.chmod(path, 0o644)
    # Readable, but the folder takes no new file from this user.
    expect_refused(folder, path, ["C", path], data,
                   "cannot create a temporary file", prefix=NOBODY)
    os.chmod(path, 0o600)
    expect_refused(folder, path, ["C", path], data, "cannot open", prefix=NOBODY)


@check
def failures_while_writing_remove_the_temporary(folder):
    path = os.path.join(folder, "X.ARC")
    data = fixture("SQUASHED.ARC")
    write(path, data)
    for syscall, error in [("write", "ENOSPC"), ("fsync", "EIO"),
                           ("fchmod", "EPERM"), ("rename", "EXDEV")]:
        strace = ["strace", "-f", "-o", "/dev/null", "-e", "trace=" + syscall,
                  "-e", f"inject={syscall}:error={error}:when=1"]
        expect_refused(folder, path, ["C", path], data, "", prefix=strace)


@check
def a_crash_while_writing_leaves_the_archive_whole(folder):
    path = os.path.join(folder, "X.ARC")
    data = fixture("CRUNCHED.ARC")
    write(path, data)
    strace = ["strace", "-o", "/dev/null", "-e", "trace=write",
              "-e", "inject=write:signal=KILL:when=1"]
    done = run("C", path, prefix=strace)
    assert done.returncode != 0, done
    assert read(path) == data
    leftovers = [n for n in os.listdir(folder) if n != "X.ARC"]
    # Only a temporary can be left by a killed run, never a part of the file.
    assert all(n.startswith(".pak-") and n.endswith(".tmp") for n in leftovers), leftovers


if __name__ == "__main__":
    s.main()
