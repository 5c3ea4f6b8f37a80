"""kelvaro's screens in a real 80x25 terminal, and its plain-text log when
the output is redirected."""

import os
import subprocess
import tempfile

import e2e_support as s
from tmux_harness import TmuxScreen

BUILD = s.build_dir()
KELVARO = os.path.join(BUILD, "kelvaro")
PAK = os.path.join(BUILD, "pak")
PROMPT = "<ENTER> if it is in a PATHed directory =>"

TITLE = " " * 10 + "KELVARO - Multiple File/Directory/Disk Conversion Program"
SUBTITLE = " " * 15 + "(converts .ARC format files to .PAK file format)"
COMPLETION_SCREEN = [
    " " * 14 + "KELVARO - Multiple File/Directory/Disk Conversion",
    None,  # the notice line, centred
    "", "", "",
    "File conversion process completed!  All .ARC files have now been "
    "converted",
    "to .PAK archive files, date and time stamps reset to original values.",
    "",
    "It is now recommended that you back up your hard drive(s) AND optomize",
    "them for maximum efficiency.",
    "", "", "", "",
    " " * 14 + "If you liked KELVARO, please pass it on to others!",
]


def drives(work, letters):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    for letter in letters:
        root = os.path.join(work, letter)
        os.makedirs(root, exist_ok=True)
        env["KELVARO_DRIVE_" + letter] = root
    return env


def assert_equal(actual, expected, what):
    if actual != expected:
        raise AssertionError("%s: %r != %r" % (what, actual, expected))


def centred(text):
    return " " * max((80 - len(text)) // 2 - 1, 0) + text


@s.test
def test_title_screen_with_the_prompt_line_by_line():
    with tempfile.TemporaryDirectory() as work:
        env = drives(work, "CDE")
        with TmuxScreen([KELVARO], env=env, cwd=work) as screen:
            screen.start()
            lines = screen.wait_for(PROMPT)
            screen.wait_cursor(9, len(PROMPT) + 1)
            lines = screen.capture()
            assert_equal(lines[0], TITLE, "line 1")
            assert_equal(lines[1], SUBTITLE, "line 2")
            assert_equal(lines[2], centred(lines[2].strip()), "notice line")
            assert_equal(lines[3:7], ["", "", "", ""], "lines 4-7")
            assert_equal(lines[7], "Please enter the complete path to "
                         "PAK.EXE, like d:\\path\\PAK.EXE, or press", "line 8")
            assert_equal(lines[8], PROMPT, "line 9")
            notice = lines[2].strip()
            screen.send_keys("Enter")
            assert_equal(screen.wait_exit(20), 0, "exit status")
            lines = screen.capture()
            expected = list(COMPLETION_SCREEN)
            expected[1] = centred(notice)
            assert_equal(lines[:15], expected, "completion screen")
            assert_equal(lines[15:], [""] * 10, "below the completion screen")
            screen.wait_cursor(16, 1)
            assert_equal(screen.bells(), 1, "bells")
            assert screen.terminal_mode_restored()


@s.test
def test_pak_set_shows_no_prompt_and_the_first_pass_on_line_5():
    with tempfile.TemporaryDirectory() as work:
        env = drives(work, "CDE")
        env["PAK"] = "d:\\tools\\PAK.EXE"
        # 101 subdirectories of the root end the run on the fatal screen,
        # which waits with the first pass still on the screen.
        for i in range(101):
            os.makedirs(os.path.join(work, "C", "D%03d" % i))
        with TmuxScreen([KELVARO], env=env, cwd=work) as screen:
            screen.start()
            lines = screen.wait_for("Press any key to terminate program run")
            assert_equal(lines[3], "", "line 4")
            assert_equal(lines[4], "Starting search, Drive C:\\", "line 5")
            assert PROMPT not in screen.screen_text()
            screen.send_text("x")
            screen.wait_exit(20)


@s.test
def test_a_window_larger_than_80x25_shows_nothing_from_before():
    """Earlier output of the shell fills a window of 100x40; the run's
    clearing blanks all of it, and the completion screen stands alone."""
    fill = ('i=1; while [ $i -le 60 ]; do printf "old output %2d %s\\n" '
            '$i "$(printf "%086d" 0)"; i=$((i+1)); done; exec "$0"')
    with tempfile.TemporaryDirectory() as work:
        env = dict(drives(work, "CDE"), PAK=PAK)
        with TmuxScreen(["sh", "-c", fill, KELVARO], env=env, cwd=work,
                        width=100, height=40) as screen:
            screen.start()
            assert_equal(screen.wait_exit(20), 0, "exit status")
            lines = screen.capture()
            assert_equal(lines[0], " " * 14 + "KELVARO - Multiple "
                         "File/Directory/Disk Conversion", "line 1")
            assert_equal(lines[14], COMPLETION_SCREEN[14], "line 15")
            assert_equal(lines[15:], [""] * 25, "below the completion screen")
            assert "old output" not in screen.screen_text()


def run_logged(env, stdin_bytes=b"", timeout=30):
    result = subprocess.run([KELVARO], env=env, input=stdin_bytes,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=timeout)
    return result.returncode, result.stdout.decode("latin-1")


@s.test
def test_the_prompt_comes_when_pak_gives_nothing():
    with tempfile.TemporaryDirectory() as work:
        base = drives(work, "C")
        for extra in ({}, {"PAK": ""}, {"pak": "/bin/true"}):
            env = dict(base, **extra)
            code, log = run_logged(env, b"\n")
            assert PROMPT in log, extra
            assert_equal(code, 0, "exit status with %r" % extra)
        code, log = run_logged(dict(base, PAK=PAK))
        assert PROMPT not in log
        assert_equal(code, 0, "exit status with PAK set")


@s.test
def test_missing_drives_show_76_and_the_run_goes_on():
    with tempfile.TemporaryDirectory() as work:
        env = dict(drives(work, "CE"), PAK=PAK)
        code, log = run_logged(env)
        assert_equal(code, 0, "exit status")
        assert ("\nStarting search, Drive D:\\\n\n 76 \n\nStarting search, "
                "Drive E:\\\n" in log), log
        env = dict(drives(work, "C"), PAK=PAK)
        code, log = run_logged(env)
        assert_equal(log.count(" 76 \n"), 2, "76 twice")
        assert ("Drive E:\\\n\n 76 \n" in log), log
        assert "File conversion process completed!" in log
        assert_equal(code, 0, "exit status")


@s.test
def test_a_typed_path_keeps_its_trailing_blank():
    """The interpreter receives the command line whole: a trailing blank of
    the typed path makes two blanks before the C."""
    with tempfile.TemporaryDirectory() as work:
        env = drives(work, "C")
        with open(os.path.join(work, "C", "A.ARC"), "wb") as archive:
            archive.write(b"\x1a\x00")
        record = os.path.join(work, "lines")
        spy = os.path.join(work, "spy")
        with open(spy, "w") as script:
            script.write('#!/bin/sh\nprintf "%%s\\n" "$2" >> %s\nexit 1\n'
                         % record)
        os.chmod(spy, 0o755)
        env["COMSPEC"] = spy
        code, _ = run_logged(env, b"x:\\PAK.EXE \n")
        with open(record) as lines:
            assert_equal(lines.read(), "x:\\PAK.EXE  C C:\\A.ARC\n",
                         "command line")
        assert_equal(code, 2, "an unconverted archive")


@s.test
def test_redirected_empty_input_is_the_untrapped_62():
    with tempfile.TemporaryDirectory() as work:
        env = drives(work, "C")
        code, log = run_logged(env, b"")
        assert_equal(code, 1, "exit status")
        assert "\x1b" not in log and "\x07" not in log and "\r" not in log
        assert ("=>\nInput past end of file in line No line number in module "
                "KELVARO  at address " in log), log
        assert "Hit any key" not in log
        assert "Starting search" not in log


@s.test
def test_the_fatal_screen_waits_for_a_key():
    with tempfile.TemporaryDirectory() as work:
        env = dict(drives(work, "CDE"), PAK=PAK)
        for i in range(101):
            os.makedirs(os.path.join(work, "C", "D%03d" % i))
        with TmuxScreen([KELVARO], env=env, cwd=work) as screen:
            screen.start()
            lines = screen.wait_for("Press any key to terminate program run...")
            text = "\n".join(lines)
            # The capture cuts trailing blanks: " 9 " reads " 9".
            assert (" 9\nAn unexpected program error has occurred, "
                    "unrecoverable...\nPress any key" in text), text
            assert not screen.exited()
            screen.send_text("x")
            assert_equal(screen.wait_exit(10), 1, "exit status")
            assert "Starting search, Drive D" not in screen.screen_text()
            assert_equal(screen.bells(), 1, "bells")
            assert screen.terminal_mode_restored()


@s.test
def test_help_and_bad_arguments_start_no_run():
    with tempfile.TemporaryDirectory() as work:
        env = dict(drives(work, "C"), PAK=PAK)
        with open(os.path.join(work, "C", "A.ARC"), "wb") as archive:
            archive.write(b"\x1a\x00")
        for args, code in ((["--help"], 0), (["--version"], 0),
                           (["-h"], 2), (["C:"], 2),
                           (["--dry-run", "C:"], 2),
                           (["--dry-run", "--dry-run"], 2)):
            result = subprocess.run([KELVARO] + args, env=env,
                                    capture_output=True, timeout=10)
            assert_equal(result.returncode, code, "exit for %r" % args)
            assert b"Starting search" not in result.stdout, args
        usage = subprocess.run([KELVARO, "--help"], env=env,
                               capture_output=True, timeout=10).stdout
        assert b"--dry-run" in usage, usage
        assert os.path.exists(os.path.join(work, "C", "A.ARC"))


@s.test
def test_ctrl_c_during_the_archiver_breaks_off_the_whole_run():
    with tempfile.TemporaryDirectory() as work:
        env = drives(work, "CDE")
        for name in ("A.ARC", "B.ARC"):
            with open(os.path.join(work, "C", name), "wb") as archive:
                archive.write(b"\x1a\x00")
        slow = os.path.join(work, "slow")
        with open(slow, "w") as script:
            script.write("#!/bin/sh\nsleep 30\n")
        os.chmod(slow, 0o755)
        env["PAK"] = slow
        with TmuxScreen([KELVARO], env=env, cwd=work) as screen:
            screen.start()
            screen.wait_for("Converting File: C:\\A.ARC")
            screen.send_keys("C-c")
            lines = screen.wait_for("Hit any key to return to system")
            text = "\n".join(lines)
            assert "*Break*" in text, text
            assert "B.ARC" not in text and "Drive D" not in text, text
            screen.wait_reading_keyboard()
            screen.send_text("k")
            assert_equal(screen.wait_exit(10), 130, "exit status")
            assert screen.terminal_mode_restored()
        # The archive whose archiver was broken off is left as it was.
        assert sorted(os.listdir(os.path.join(work, "C"))) == ["A.ARC", "B.ARC"]


if __name__ == "__main__":
    s.main()
