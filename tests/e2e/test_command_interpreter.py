#!/usr/bin/env python3
"""End to end: the command interpreter kelvaro-command on real drives.

Each check maps drive C: onto a fresh temporary folder through
KELVARO_DRIVE_C and runs "kelvaro-command /C <line>" the way the converter
does: the line as one argument, no shell anywhere.
"""
import functools
import json
import os
import shutil
import subprocess
import tempfile

import e2e_support as s

BUILD = s.build_dir()
INTERPRETER = os.path.join(BUILD, "kelvaro-command")
PAK_DIR = BUILD
FIXTURES = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "fixtures"))
REFUSED = b"Duplicate file name or file not found\n"
BAD_COMMAND = b"Bad command or file name\n"

# Prints its arguments (after the program name) as JSON.
SHOW_ARGS = "#!/usr/bin/env python3\nimport json, sys\nprint(json.dumps(sys.argv[1:]))\n"

def check(function):
    """Registers a test that runs on drives of its own."""
    @functools.wraps(function)
    def on_fresh_drives():
        with tempfile.TemporaryDirectory() as folder:
            function(Drives(folder))
    return s.test(on_fresh_drives)


class Drives:
    def __init__(self, folder):
        self.folder = folder
        self.c = os.path.join(folder, "C")
        self.bin = os.path.join(folder, "bin")
        os.mkdir(self.c)
        os.mkdir(self.bin)
        self.env = {
            "PATH": f"{self.bin}:{PAK_DIR}:/usr/bin:/bin",
            "KELVARO_DRIVE_C": self.c,
        }

    def path(self, *parts):
        return os.path.join(self.c, *parts)

    def write(self, relative, data, mode=0o644):
        path = self.path(*relative.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, mode)
        return path

    def program(self, name, text):
        path = os.path.join(self.bin, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)
        return path

    def run(self, *args, cwd=None):
        return subprocess.run([INTERPRETER, *args], env=self.env, cwd=cwd or self.folder,
                              capture_output=True, timeout=60)

    def line(self, command_line):
        return self.run("/C", command_line)

    def snapshot(self):
        """Every file below C: with its bytes."""
        files = {}
        for root, _, names in os.walk(self.c):
            for name in names:
                path = os.path.join(root, name)
                with open(path, "rb") as f:
                    files[os.path.relpath(path, self.c)] = f.read()
        return files


def read(path):
    with open(path, "rb") as f:
        return f.read()


def fixture(name):
    return read(os.path.join(FIXTURES, name))


def expect(done, status, stdout=b"", stderr=None):
    assert done.returncode == status, (done.returncode, done.stdout, done.stderr)
    assert done.stdout == stdout, done.stdout
    if stderr is not None:
        assert done.stderr == stderr, done.stderr


@check
def ren_renames_within_the_directory(drives):
    data = fixture("STORED.ARC")
    drives.write("UTIL/old.arc", data)
    expect(drives.line("REN C:\\UTIL\\OLD.ARC OLD.PAK"), 0, stderr=b"")
    names = os.listdir(drives.path("UTIL"))
    assert [n.lower() for n in names] == ["old.pak"], names
    assert read(drives.path("UTIL", names[0])) == data


@check
def ren_in_any_letter_case_and_as_rename(drives):
    drives.write("A.ARC", b"a")
    drives.write("B.ARC", b"b")
    expect(drives.line("ren c:\\a.arc A.PAK"), 0)
    expect(drives.line("\tRename  C:\\B.ARC\tB.PAK "), 0)
    assert sorted(n.upper() for n in os.listdir(drives.c)) == ["A.PAK", "B.PAK"]


@check
def ren_refuses_a_taken_name_and_keeps_both_files(drives):
    drives.write("OLD.ARC", b"the archive")
    drives.write("OLD.PAK", b"the other file")
    before = drives.snapshot()
    expect(drives.line("REN C:\\OLD.ARC OLD.PAK"), 1, REFUSED)
    assert drives.snapshot() == before


@check
def ren_refusals_change_nothing(drives):
    drives.write("OLD.ARC", b"the archive")
    drives.write("SUB/KEEP.TXT", b"kept")
    before = drives.snapshot()
    for line in [
        "REN C:\\MISSING.ARC MISSING.PAK",
        "REN C:\\OLD.ARC",
        "REN",
        "REN C:\\OLD.ARC OLD.PAK EXTRA",
        "REN C:\\OLD.ARC SUB\\OLD.PAK",
        "REN C:\\OLD.ARC ..\\OLD.PAK",
        "REN C:\\OLD.ARC C:OLD.PAK",
        "REN C:\\OLD.ARC /tmp/OLD.PAK",
        "REN C:\\OLD.ARC *.PAK",
        "REN C:\\*.ARC X.PAK",
        "REN C:\\OLD.ARC ;rm",
        "REN C:\\OLD.ARC TOOLONGNAME.PAK",
    ]:
        done = drives.line(line)
        assert (done.returncode, done.stdout) == (1, REFUSED), (line, done)
        assert drives.snapshot() == before, (line, drives.snapshot())
    assert not os.path.exists(os.path.join(drives.folder, "pwned"))


@check
def ren_takes_a_new_name_with_shell_characters_literally(drives):
    # "$", "(" and ")" are allowed in DOS names: the file simply bears them.
    drives.write("OLD.ARC", b"the archive")
    expect(drives.line("REN C:\\OLD.ARC $(ID)"), 0)
    assert [n.upper() for n in os.listdir(drives.c)] == ["$(ID)"]


@check
def pak_found_along_the_path_converts_a_dos_path(drives):
    data = fixture("MIXED.ARC")
    drives.write("X.ARC", data)
    expect(drives.line("PAK C C:\\X.ARC"), 0, stderr=b"")
    converted = read(drives.path("X.ARC"))
    assert converted != data and converted.endswith(b"\x1a\x00\xfe\x00")
    tested = subprocess.run([os.path.join(PAK_DIR, "pak"), "T",
                             drives.path("X.ARC")], capture_output=True)
    assert tested.returncode == 0, tested


@check
def the_exit_status_is_the_programs(drives):
    drives.write("TEXT.ARC", b"no archive")
    done = drives.line("PAK C C:\\TEXT.ARC")
    assert done.returncode == 1, done
    assert done.stdout == b""
    assert b"not an ARC or PAK archive" in done.stderr, done.stderr
    assert read(drives.path("TEXT.ARC")) == b"no archive"
    drives.program("seven", "#!/bin/sh\nexit 7\n")
    expect(drives.line("SEVEN"), 7)


@check
def hostile_words_reach_the_program_literally(drives):
    drives.program("showargs", SHOW_ARGS)
    drives.write("X.ARC", b"x")
    pwned = os.path.join(drives.folder, "pwned")
    done = drives.line(
        f"SHOWARGS $(touch {pwned}) ;rm -rf * `touch {pwned}` >out |x && 'a b' C:\\X.ARC")
    assert done.returncode == 0, done
    args = json.loads(done.stdout)
    assert args == ["$(touch", f"{pwned})", ";rm", "-rf", "*", "`touch", f"{pwned}`",
                    ">out", "|x", "&&", "'a", "b'", drives.path("X.ARC")], args
    assert not os.path.exists(pwned)
    assert not os.path.exists(os.path.join(drives.folder, "out"))
    assert read(drives.path("X.ARC")) == b"x"


@check
def dos_path_arguments_stay_on_their_drive(drives):
    drives.program("showargs", SHOW_ARGS)
    os.mkdir(drives.path("SUB"))
    # A DOS path that names nothing yet is a file the program may make, in
    # the directory it names; words that are no absolute DOS path pass as
    # they are.
    done = drives.line("showargs C:\\NOPE.ARC C:\\SUB\\new.pak C:REL \\ROOT.ARC /etc")
    assert done.returncode == 0, done
    assert json.loads(done.stdout) == [drives.path("NOPE.ARC"),
                                       drives.path("SUB", "NEW.PAK"), "C:REL",
                                       "\\ROOT.ARC", "/etc"], done.stdout


@check
def dos_path_argument_that_names_no_file_runs_nothing(drives):
    marker = os.path.join(drives.folder, "ran")
    drives.program("touchmark", f"#!/bin/sh\ntouch {marker}\n")
    # A link on the drive would lead the program off it.
    outside = os.path.join(drives.folder, "outside.arc")
    with open(outside, "wb") as f:
        f.write(b"outside")
    os.symlink(outside, drives.path("OUT.ARC"))
    for argument in ["Q:\\X", "C:\\NODIR\\X.ARC", "C:\\*.ARC", "C:\\notes.arcx",
                     "C:\\OUT.ARC", "C:\\OUT.ARC\\X"]:
        expect(drives.line(f"touchmark C {argument}"), 1,
               b"File not found - " + argument.encode() + b"\n")
    assert not os.path.exists(marker)
    assert read(outside) == b"outside"


@check
def an_argument_never_names_a_file_where_the_interpreter_started(drives):
    # A name that reaches no file on C: once named, as a relative host path,
    # a file of this name in the directory the interpreter was started in.
    started_in = os.path.join(drives.folder, "start")
    os.mkdir(started_in)
    bystander = os.path.join(started_in, "C:\\COLL~4T7.ARC")
    data = fixture("STORED.ARC")
    with open(bystander, "wb") as f:
        f.write(data)
    done = drives.run("/C", "PAK C C:\\COLL~4T7.ARC", cwd=started_in)
    assert done.returncode == 1, done
    assert read(bystander) == data
    assert os.listdir(started_in) == ["C:\\COLL~4T7.ARC"]
    assert drives.snapshot() == {}


@check
def programs_start_in_the_current_directory_of_drive_c(drives):
    shows_where = ("#!/usr/bin/env python3\nimport json, os\n"
                   "print(json.dumps([os.getcwd(), os.environ.get('PWD')]))\n")
    drives.program("where", shows_where)
    started_in = os.path.join(drives.folder, "start")
    os.mkdir(started_in)
    done = drives.run("/C", "WHERE", cwd=started_in)
    assert done.returncode == 0, done
    assert json.loads(done.stdout) == [os.path.realpath(drives.c), drives.c], done.stdout
    # Without a drive C: the program starts in the host's root, which
    # belongs to no drive.
    drives.env["KELVARO_DRIVE_D"] = drives.env.pop("KELVARO_DRIVE_C")
    done = drives.run("/C", "WHERE", cwd=started_in)
    assert json.loads(done.stdout) == ["/", "/"], done.stdout


@check
def pak_exe_finds_the_host_pak(drives):
    data = fixture("MIXED.ARC")
    drives.write("X.ARC", data)
    tools = drives.path("TOOLS")
    os.mkdir(tools)
    shutil.copy(os.path.join(PAK_DIR, "pak"), os.path.join(tools, "pak"))
    for line in ["PAK.EXE C C:\\X.ARC", "C:\\TOOLS\\PAK.EXE C C:\\X.ARC",
                 f"{PAK_DIR}/PAK.EXE C C:\\X.ARC"]:
        drives.write("X.ARC", data)
        expect(drives.line(line), 0, stderr=b"")
        assert read(drives.path("X.ARC")).endswith(b"\x1a\x00\xfe\x00"), line


@check
def programs_named_by_dos_and_host_paths(drives):
    program = drives.write("TOOLS/SHOWARGS", SHOW_ARGS.encode(), mode=0o755)
    done = drives.line("C:\\TOOLS\\SHOWARGS one")
    assert done.returncode == 0, done
    assert json.loads(done.stdout) == ["one"]
    done = drives.line(f"{program} two")
    assert json.loads(done.stdout) == ["two"]


@check
def what_cannot_be_run_is_a_bad_command(drives):
    pwned = os.path.join(drives.folder, "pwned")
    # A script without "#!" would be handed to a shell by a shell; here it
    # is simply not a program.
    drives.program("noshebang", f"touch {pwned}\n")
    drives.write("DATA.TXT", b"data", mode=0o644)
    os.mkdir(os.path.join(drives.bin, "adir"))
    for line in ["NOSUCHPROGRAM x", "NOSHEBANG", "C:\\DATA.TXT", "C:\\MISSING.EXE",
                 drives.path("DATA.TXT"), "adir", "bin/showargs", "$(touch",
                 f";touch {pwned}"]:
        expect(drives.line(line), 1, BAD_COMMAND)
    assert not os.path.exists(pwned)


@check
def arguments_of_the_interpreter_itself(drives):
    expect(drives.run(), 0, stderr=b"")
    expect(drives.run("/C"), 0, stderr=b"")
    expect(drives.run("/C", "  \t "), 0, stderr=b"")
    for args in (["--help"], ["/K", "x"], ["PAK", "C", "x"]):
        done = drives.run(*args)
        assert done.returncode == 2 and done.stdout == b"", done
        assert len(done.stderr.decode().splitlines()) == 1, done.stderr


if __name__ == "__main__":
    s.main()
