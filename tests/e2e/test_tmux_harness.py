"""Proves the tmux harness on small shell programs."""

import os
import tempfile

import e2e_support as s
from tmux_harness import HEIGHT, WIDTH, TmuxScreen


def sh(script):
    return ["sh", "-c", script]


@s.test
def test_pane_is_80_by_25():
    with TmuxScreen(sh("stty size; sleep 5")) as screen:
        screen.wait_for("%d %d" % (HEIGHT, WIDTH))


@s.test
def test_typed_text_and_exit_status():
    script = ('printf "first\\r\\nsecond "; read answer; '
              'printf "got:%s" "$answer"; exit 3')
    with TmuxScreen(sh(script)) as screen:
        screen.wait_for("second")
        screen.send_text("a b")
        screen.send_keys("Enter")
        assert screen.wait_exit() == 3
        lines = screen.capture()
        assert len(lines) == HEIGHT
        assert lines[0] == "first", lines
        assert lines[1] == "second a b", lines
        assert lines[2] == "got:a b", lines
        # The pane is kept as the program left it: no line of tmux's own.
        assert all("Pane is dead" not in line for line in lines), lines


@s.test
def test_line_25_and_cursor():
    script = 'printf "\\033[25;1Hbottom\\033[3;7H"; sleep 5'
    with TmuxScreen(sh(script)) as screen:
        lines = screen.wait_for("bottom")
        assert lines[24] == "bottom", lines
        screen.wait_cursor(3, 7)


@s.test
def test_bells_are_counted():
    with TmuxScreen(sh('printf "a\\007b\\007c"; exit 0')) as screen:
        assert screen.wait_exit() == 0
        screen.wait_for("abc")
        assert screen.bells() == 2, screen.raw_output()


@s.test
def test_environment_and_directory():
    with tempfile.TemporaryDirectory() as work:
        script = 'echo "[$FOO][${HOME-none}]"; pwd'
        with TmuxScreen(sh(script), env={"FOO": "bar baz",
                                         "PATH": os.environ["PATH"]},
                        cwd=work) as screen:
            assert screen.wait_exit() == 0
            lines = screen.capture()
            assert lines[0] == "[bar baz][none]", lines
            assert lines[1] == os.path.realpath(work), lines


@s.test
def test_arguments_reach_the_program_unparsed():
    with TmuxScreen(["printf", "%s|", "a b", "$HOME", "*"]) as screen:
        assert screen.wait_exit() == 0
        assert screen.capture()[0] == "a b|$HOME|*|"


@s.test
def test_terminal_mode_check():
    with TmuxScreen(sh("exit 0")) as screen:
        screen.wait_exit()
        assert screen.terminal_mode_restored()
    with TmuxScreen(sh("stty -echo; exit 0")) as screen:
        screen.wait_exit()
        assert not screen.terminal_mode_restored()


@s.test
def test_control_keys_reach_the_program():
    # od shows the bytes the keys send, in a raw terminal.
    script = ('stty raw -echo; echo ready; '
              'dd bs=1 count=3 2>/dev/null | od -An -tx1; stty sane')
    with TmuxScreen(sh(script)) as screen:
        screen.wait_for("ready")
        screen.send_keys("C-c", "Escape", "BSpace")
        assert screen.wait_exit() == 0
        assert "03 1b 7f" in screen.screen_text(), screen.format_screen()


@s.test
def test_ctrl_c_ends_the_program_but_not_the_wrapper():
    with TmuxScreen(sh("echo ready; sleep 20")) as screen:
        screen.wait_for("ready")
        screen.send_keys("C-c")
        assert screen.wait_exit(timeout=5) == 130


@s.test
def test_timeout_names_the_awaited_text():
    with TmuxScreen(sh("echo present; sleep 5")) as screen:
        try:
            screen.wait_for("absent", timeout=0.5)
        except AssertionError as error:
            assert "absent" in str(error) and "present" in str(error)
        else:
            raise AssertionError("wait_for did not time out")



@s.test
def test_the_program_starts_whatever_shell_the_user_logs_in_with():
    # A build user's SHELL (or, without one, login shell) may be nologin;
    # the harness must not start the program through it.
    saved = os.environ.get("SHELL")
    os.environ["SHELL"] = "/bin/false"
    try:
        with TmuxScreen(sh('echo started; sleep 5')) as screen:
            screen.wait_for("started")
    finally:
        if saved is None:
            del os.environ["SHELL"]
        else:
            os.environ["SHELL"] = saved


if __name__ == "__main__":
    s.main()
