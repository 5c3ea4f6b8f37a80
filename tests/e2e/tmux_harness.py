"""Runs a program in a real terminal for end-to-end screen tests.

The terminal is tmux, 80 columns by 25 lines, on a socket of its own
(``tmux -S <socket> -f /dev/null``) with the status line off, so every one of
the 25 lines belongs to the program. A small shell wrapper runs the program:
it waits until the harness is listening to the pane's output, records the
terminal mode before and after the program (``stty -g``), writes the
program's exit status to a file, and then keeps the pane open and unchanged,
so the last screen can still be captured after the program has ended (tmux
itself would otherwise print its own "Pane is dead" line over it).

Typical use::

    from tmux_harness import TmuxScreen

    with TmuxScreen(["./kelvaro"], env={"KELVARO_DRIVE_C": c_dir},
                    cwd=work_dir) as screen:
        screen.wait_for("<ENTER> if it is in a PATHed directory =>")
        screen.send_text("d:\\tools\\PAK.EXE")
        screen.wait_cursor(9, 42)
        screen.send_keys("Enter")
        status = screen.wait_exit(timeout=30)
        lines = screen.capture()        # 25 strings, trailing blanks cut
        assert lines[0].startswith(" " * 10 + "KELVARO")
        assert screen.bells() == 1
        assert screen.terminal_mode_restored()

Keys for send_keys are tmux key names ("Enter", "Escape", "BSpace", "Left",
"Home", "DC" for Delete, "C-c", "C-u"); send_text types its text literally.
Errors of the harness, and waits that time out, raise HarnessError with the
screen as it stood attached to the message.
"""

import atexit
import os
import shlex
import shutil
import subprocess
import tempfile
import time

WIDTH = 80
HEIGHT = 25

# The wrapper keeps Ctrl+C for the program: a trapped signal goes back to
# its default action in the program it starts, but no longer ends the
# wrapper, which must outlive the program to record its status.
_WRAPPER = r"""
dir="$1"; shift
trap : INT
while [ ! -e "$dir/go" ]; do sleep 0.01; done
stty -g > "$dir/stty.before" 2>/dev/null
"$@"
status=$?
stty -g > "$dir/stty.after" 2>/dev/null
echo "$status" > "$dir/status.tmp" && mv "$dir/status.tmp" "$dir/status"
while [ ! -e "$dir/release" ]; do sleep 0.05; done
"""


# The system calls that wait for input (read, poll, ppoll, select,
# pselect6), by machine; elsewhere the kernel function a blocked thread
# waits in tells it.
_INPUT_WAITS = {
    "x86_64": {0, 7, 23, 270, 271},
    "aarch64": {63, 72, 73},
}
_INPUT_WAIT_FUNCTIONS = {"wait_woken", "do_sys_poll", "poll_schedule_timeout",
                         "do_select", "core_sys_select", "n_tty_read"}


def _waits_for_input(pid):
    """Whether the main thread of `pid` is blocked waiting for input."""
    try:
        with open("/proc/%d/syscall" % pid) as f:
            fields = f.read().split()
        with open("/proc/%d/wchan" % pid) as f:
            function = f.read().strip()
    except OSError:
        return False
    numbers = _INPUT_WAITS.get(os.uname().machine)
    if numbers is not None and fields and fields[0].isdigit():
        return int(fields[0]) in numbers
    return function in _INPUT_WAIT_FUNCTIONS


# Screens not closed yet; whatever happens to a test, none outlives the
# script.
_open_screens = set()


@atexit.register
def _close_open_screens():
    for screen in list(_open_screens):
        screen.close()


class HarnessError(AssertionError):
    """A wait that timed out or a tmux command that failed."""


class TmuxScreen:
    """One program running in its own tmux server, 80x25 unless width and
    height say otherwise.

    argv: the program and its arguments (no shell parses them).
    env:  the program's exact environment (TERM=screen is added when it is
          missing); None passes on the harness's own environment.
    cwd:  the program's working directory (default: the harness's).
    """

    def __init__(self, argv, env=None, cwd=None, width=WIDTH, height=HEIGHT):
        self._argv = [str(a) for a in argv]
        self._width = width
        self._height = height
        self._env = None if env is None else dict(env)
        self._cwd = os.path.abspath(cwd) if cwd else os.getcwd()
        self._dir = None
        self._socket = None
        self._started = False

    # Lifetime -------------------------------------------------------------

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def start(self):
        """Starts the server and the program (once; a second call does
        nothing)."""
        if self._started:
            return
        if shutil.which("tmux") is None:
            raise HarnessError("tmux is not installed")
        self._dir = tempfile.mkdtemp(prefix="kelvaro-tmux-")
        self._socket = os.path.join(self._dir, "socket")
        wrapper = os.path.join(self._dir, "wrapper.sh")
        with open(wrapper, "w") as f:
            f.write(_WRAPPER)
        program = ["sh", wrapper, self._dir] + self._argv
        if self._env is not None:
            env = dict(self._env)
            env.setdefault("TERM", "screen")
            program = (["env", "-i"] + ["%s=%s" % kv for kv in env.items()] +
                       program)
        self._started = True
        _open_screens.add(self)
        # exec: the program, not a shell around it, is the pane's process,
        # whichever shell tmux starts it through.
        self._tmux("new-session", "-d", "-x", str(self._width), "-y",
                   str(self._height),
                   "-c", self._cwd, "exec " + shlex.join(program))
        self._tmux("set-option", "-g", "status", "off")
        self._tmux("set-option", "-g", "remain-on-exit", "on")
        self._tmux("resize-window", "-x", str(self._width), "-y",
                   str(self._height))
        raw = os.path.join(self._dir, "raw")
        open(raw, "wb").close()
        self._tmux("pipe-pane", "-O", "cat >> " + shlex.quote(raw))
        size = self._tmux("display-message", "-p",
                          "#{pane_width}x#{pane_height}").strip()
        wanted = "%dx%d" % (self._width, self._height)
        if size != wanted:
            raise HarnessError("pane is %s, not %s" % (size, wanted))
        # The pipe must be listening before the program writes anything.
        time.sleep(0.1)
        open(os.path.join(self._dir, "go"), "w").close()

    def close(self):
        """Ends the program if it still runs, and the server."""
        if self._started:
            open(os.path.join(self._dir, "release"), "w").close()
            subprocess.run(["tmux", "-S", self._socket, "kill-server"],
                           capture_output=True)
            self._started = False
        _open_screens.discard(self)
        if self._dir:
            shutil.rmtree(self._dir, ignore_errors=True)
            self._dir = None

    # Looking at the screen ------------------------------------------------

    def capture(self):
        """The screen as one string per line (25 of at most 80 characters
        unless another size was asked for), trailing blanks cut."""
        text = self._tmux("capture-pane", "-p")
        lines = [line.rstrip() for line in text.split("\n")][:self._height]
        return lines + [""] * (self._height - len(lines))

    def screen_text(self):
        """The screen as one string, its lines joined by newlines."""
        return "\n".join(self.capture())

    def cursor(self):
        """The cursor as (line, column), both counted from 1."""
        y, x = self._tmux("display-message", "-p",
                          "#{cursor_y} #{cursor_x}").split()
        return int(y) + 1, int(x) + 1

    def wait_cursor(self, line, column, timeout=5.0):
        """Waits until the cursor stands at (line, column). tmux may report
        the cursor a moment later than the text, so tests wait for it."""
        deadline = time.monotonic() + timeout
        while self.cursor() != (line, column):
            if time.monotonic() > deadline:
                raise HarnessError("cursor at %s, not %s; screen:\n%s" %
                                   (self.cursor(), (line, column),
                                    self.format_screen()))
            time.sleep(0.05)

    def raw_output(self):
        """Every byte the program wrote to the terminal so far."""
        time.sleep(0.05)  # let the pipe catch up
        with open(os.path.join(self._dir, "raw"), "rb") as f:
            return f.read()

    def bells(self):
        """How many bell characters the program wrote."""
        return self.raw_output().count(b"\a")

    def wait_for(self, text, timeout=10.0):
        """Waits until `text` stands on the screen; returns the screen lines."""
        return self.wait_until(lambda lines: text in "\n".join(lines),
                               timeout, "text %r" % text)

    def wait_until(self, predicate, timeout=10.0, what="condition"):
        """Waits until predicate(capture()) is true; returns those lines."""
        deadline = time.monotonic() + timeout
        while True:
            lines = self.capture()
            if predicate(lines):
                return lines
            if time.monotonic() > deadline:
                raise HarnessError("timed out waiting for %s; screen:\n%s" %
                                   (what, self.format_screen(lines)))
            time.sleep(0.05)

    def wait_reading_keyboard(self, timeout=10.0):
        """Waits until the program waits for a key: its main thread blocked
        in a read of the terminal or a poll of it, not in the pause before
        it (which drops keys typed ahead). A test that presses a key after
        the program's last line waits for this instead of sleeping."""
        deadline = time.monotonic() + timeout
        while True:
            pid = self._program_pid()
            if pid is not None and _waits_for_input(pid):
                return
            if time.monotonic() > deadline:
                raise HarnessError("the program waits for no key; screen:\n%s"
                                   % self.format_screen())
            time.sleep(0.02)

    def _program_pid(self):
        """The program's process: the one child of the pane's wrapper."""
        wrapper = self._tmux("display-message", "-p", "#{pane_pid}").strip()
        try:
            with open("/proc/%s/task/%s/children" % (wrapper, wrapper)) as f:
                children = f.read().split()
        except OSError:
            return None
        return int(children[0]) if len(children) == 1 else None

    # Typing -----------------------------------------------------------------

    def send_keys(self, *keys):
        """Presses keys given by their tmux names ("Enter", "C-c", "Left")."""
        self._tmux("send-keys", *keys)

    def send_text(self, text):
        """Types text literally, character by character."""
        if text:
            self._tmux("send-keys", "-l", text)

    # The program's end --------------------------------------------------------

    def exited(self):
        return os.path.exists(os.path.join(self._dir, "status"))

    def wait_exit(self, timeout=30.0):
        """Waits for the program to end; returns its exit status."""
        deadline = time.monotonic() + timeout
        path = os.path.join(self._dir, "status")
        while not os.path.exists(path):
            if self._pane_dead():
                raise HarnessError("the wrapper itself ended; screen:\n%s"
                                   % self.format_screen())
            if time.monotonic() > deadline:
                raise HarnessError("program still runs after %.0fs; screen:\n%s"
                                   % (timeout, self.format_screen()))
            time.sleep(0.05)
        with open(path) as f:
            return int(f.read().strip())

    def terminal_mode_restored(self):
        """After the end: whether the terminal mode is the one the program
        found (as `stty -g` reports it)."""
        def read(name):
            with open(os.path.join(self._dir, name)) as f:
                return f.read().strip()
        return read("stty.before") == read("stty.after")

    # Helpers ----------------------------------------------------------------

    def _pane_dead(self):
        return self._tmux("display-message", "-p",
                          "#{pane_dead}").strip() == "1"

    def format_screen(self, lines=None):
        """The screen with line numbers, for failure messages."""
        if lines is None:
            lines = self.capture()
        return "\n".join("%2d|%s" % (i + 1, line) for i, line in
                         enumerate(lines))

    def _tmux(self, *args):
        # tmux starts the program through the shell named by SHELL, and
        # without it through the login shell; a build user's login shell is
        # often nologin, which would end the session before it began.
        client_env = dict(os.environ, SHELL="/bin/sh")
        result = subprocess.run(["tmux", "-S", self._socket, "-f", "/dev/null"]
                                + list(args), capture_output=True, text=True,
                                env=client_env)
        if result.returncode != 0:
            raise HarnessError("tmux %s failed: %s" %
                               (" ".join(args), result.stderr.strip()))
        return result.stdout
