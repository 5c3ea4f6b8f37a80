"""The archiver prompt's line editor of kelvaro in a real 80x25 terminal."""

import os
import signal
import tempfile
import time

import e2e_support as s
from tmux_harness import TmuxScreen

BUILD = s.build_dir()
PROMPT = "<ENTER> if it is in a PATHed directory =>"
PROMPT_LINE = 9  # after the title screen and four blank lines


def start(work):
    os.makedirs(os.path.join(work, "C"), exist_ok=True)
    env = {"KELVARO_DRIVE_C": os.path.join(work, "C"),
           "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    screen = TmuxScreen([os.path.join(BUILD, "kelvaro")], env=env, cwd=work)
    try:
        screen.start()
        screen.wait_for(PROMPT)
    except BaseException:
        screen.close()
        raise
    return screen


def settle(screen, expected_line, text):
    """Waits until screen line `expected_line` (from 1) reads `text`."""
    return screen.wait_until(lambda lines: lines[expected_line - 1] == text,
                             5, "line %d to read %r" % (expected_line, text))


@s.test
def test_editing_in_the_middle_of_the_line():
    with tempfile.TemporaryDirectory() as work:
        with start(work) as screen:
            screen.wait_cursor(PROMPT_LINE, len(PROMPT) + 1)
            screen.send_text("c:\\tols\\pak.exe")
            screen.send_keys(*["Left"] * 10)
            screen.send_text("o")
            screen.send_keys("Home", "DC")
            screen.send_text("d")
            screen.send_keys("End", "BSpace")
            screen.send_text("E")
            settle(screen, PROMPT_LINE, PROMPT + "d:\\tools\\pak.exE")
            screen.wait_cursor(PROMPT_LINE, len(PROMPT) + 17)
            screen.send_keys("Enter")
            assert screen.wait_exit(10) == 0
            assert screen.terminal_mode_restored()


@s.test
def test_a_wrapped_line_is_edited_across_its_rows():
    with tempfile.TemporaryDirectory() as work:
        with start(work) as screen:
            screen.send_text("x" * 100)
            screen.send_keys("Home")
            screen.send_text("A")
            settle(screen, PROMPT_LINE + 1, "x" * 62)
            lines = screen.capture()
            assert lines[PROMPT_LINE - 1] == PROMPT + "A" + "x" * 38, lines
            screen.wait_cursor(PROMPT_LINE, len(PROMPT) + 2)
            screen.send_keys("C-u")
            settle(screen, PROMPT_LINE + 1, "")
            settle(screen, PROMPT_LINE, PROMPT)
            screen.send_text("ab")
            screen.send_keys("Escape")
            time.sleep(0.2)  # Escape alone is known by the pause after it
            screen.send_text("q")
            settle(screen, PROMPT_LINE, PROMPT + "q")


@s.test
def test_the_256th_character_is_refused_with_a_bell():
    with tempfile.TemporaryDirectory() as work:
        with start(work) as screen:
            typed = "".join(chr(ord("a") + i % 26) for i in range(255))
            screen.send_text(typed)
            settle(screen, PROMPT_LINE + 3, typed[39 + 160:])
            assert screen.bells() == 0
            screen.send_text("Z")
            screen.wait_until(lambda _: screen.bells() == 1, 5, "the bell")
            lines = screen.capture()
            assert lines[PROMPT_LINE - 1] == PROMPT + typed[:39], lines
            assert lines[PROMPT_LINE] == typed[39:119]
            assert lines[PROMPT_LINE + 1] == typed[119:199]
            assert lines[PROMPT_LINE + 2] == typed[199:], lines
            screen.send_keys("Enter")
            assert screen.wait_exit(10) == 0


@s.test
def test_a_tab_or_control_character_is_refused_with_a_bell_not_dropped():
    with tempfile.TemporaryDirectory() as work:
        with start(work) as screen:
            screen.send_text("ab")
            settle(screen, PROMPT_LINE, PROMPT + "ab")
            assert screen.bells() == 0
            for count, key in enumerate(("Tab", "C-b", "C-g"), start=1):
                screen.send_keys(key)
                screen.wait_until(lambda _: screen.bells() == count, 5,
                                  "the bell for " + key)
            screen.send_text("c")
            settle(screen, PROMPT_LINE, PROMPT + "abc")
            screen.wait_cursor(PROMPT_LINE, len(PROMPT) + 4)
            screen.send_keys("Enter")
            screen.wait_exit(10)


@s.test
def test_ctrl_c_at_the_prompt_breaks_off_the_run():
    with tempfile.TemporaryDirectory() as work:
        with start(work) as screen:
            screen.send_text("abc")
            # Once the text shows, the line editor has the keyboard.
            settle(screen, PROMPT_LINE, PROMPT + "abc")
            screen.send_keys("C-c")
            lines = screen.wait_for("Hit any key to return to system")
            assert lines[PROMPT_LINE - 1] == PROMPT + "abc*Break*", lines
            assert lines[PROMPT_LINE] == "Hit any key to return to system"
            screen.wait_reading_keyboard()
            screen.send_text("k")
            # A break is no crash: the program itself ends with 130 after
            # its closing prompt (the wrapper's status is the program's).
            assert screen.wait_exit(10) == 130
            assert screen.terminal_mode_restored()
            screen.wait_cursor(PROMPT_LINE + 2, 1)
            assert "Starting search" not in screen.screen_text()


@s.test
def test_a_fatal_signal_at_the_prompt_restores_the_terminal():
    with tempfile.TemporaryDirectory() as work:
        with start(work) as screen:
            pid = int(screen._tmux("display-message", "-p", "#{pane_pid}"))
            # The pane runs the wrapper; kelvaro is its child.
            children = open("/proc/%d/task/%d/children" % (pid, pid)).read()
            os.kill(int(children.split()[0]), signal.SIGTERM)
            status = screen.wait_exit(10)
            assert status == 128 + signal.SIGTERM, status
            assert screen.terminal_mode_restored()


if __name__ == "__main__":
    s.main()
