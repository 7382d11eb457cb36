"""Runs a terminal program in a private tmux server and looks at it as a person would.

    with TmuxSession([program, "arg"], rows=25) as tmux:
        tmux.wait_for("Ready")              # polls the screen until the text shows (no sleeps)
        tmux.send_keys("Enter")             # tmux key names; send_text for literal text
        cells = tmux.cells(1)               # row 1 as Cell(char, fg, bg, bold, ...) from SGR
        status = tmux.wait_exit()           # 128 + signal for a program killed by a signal

Each session has its own server socket (-L) and no user configuration; the server is killed
when the session ends. Rows and columns are 1-based, as on the program's own display.
"""

import os
import re
import shlex
import signal
import subprocess
import tempfile
import time
import uuid
from dataclasses import dataclass

# A limit for a hang, not a pace: a loaded machine is slow, and a wait ends as soon as it holds.
DEFAULT_TIMEOUT = float(os.environ.get("E2E_TIMEOUT", "60"))
POLL_INTERVAL = 0.005

# Variables a sanitizer build needs inside the pane.
_PASSED_ENVIRONMENT = ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")

_CONFIG = """\
set -g status off
set -g remain-on-exit on
set -g default-terminal tmux-256color
set -g history-limit 1000
set -g escape-time 0
"""


class ScreenTimeout(AssertionError):
    """What was awaited did not show in time; the message holds the last screen."""


@dataclass(frozen=True)
class Cell:
    char: str
    fg: object = None  # 0..255 colour index, None for the terminal's default
    bg: object = None
    bold: bool = False
    blink: bool = False
    reverse: bool = False
    underline: bool = False


# Curses colour numbers (the SGR order) of the PC's colours 0..15.
PC_TO_SGR = (0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15)


def pc_colours(attr):
    """The (fg, bg) SGR colour indexes that show PC attribute `attr`."""
    return PC_TO_SGR[attr & 15], PC_TO_SGR[attr >> 4 & 15]


_SGR = re.compile(r"\x1b\[([0-9;:]*)m")
_OTHER_ESCAPE = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z@`]|\][^\x07]*\x07|[()][0-9A-Za-z]|[=>78])")


class SgrState:
    """The video attributes in force; capture-pane -e only writes changes, so state carries on."""

    def __init__(self):
        self.reset()

    def reset(self):
        self.fg = self.bg = None
        self.bold = self.blink = self.reverse = self.underline = False

    def apply(self, parameters):
        codes = [int(p) if p else 0 for p in re.split("[;:]", parameters)] if parameters else [0]
        i = 0
        while i < len(codes):
            code = codes[i]
            if code == 0:
                self.reset()
            elif code == 1:
                self.bold = True
            elif code == 4:
                self.underline = True
            elif code == 5:
                self.blink = True
            elif code == 7:
                self.reverse = True
            elif code == 22:
                self.bold = False
            elif code == 24:
                self.underline = False
            elif code == 25:
                self.blink = False
            elif code == 27:
                self.reverse = False
            elif 30 <= code <= 37:
                self.fg = code - 30
            elif 40 <= code <= 47:
                self.bg = code - 40
            elif 90 <= code <= 97:
                self.fg = code - 90 + 8
            elif 100 <= code <= 107:
                self.bg = code - 100 + 8
            elif code == 39:
                self.fg = None
            elif code == 49:
                self.bg = None
            elif code in (38, 48) and i + 1 < len(codes):
                if codes[i + 1] == 5 and i + 2 < len(codes):
                    value = codes[i + 2]
                    i += 2
                elif codes[i + 1] == 2 and i + 4 < len(codes):
                    value = tuple(codes[i + 2:i + 5])
                    i += 4
                else:
                    value = None
                    i += 1
                if code == 38:
                    self.fg = value
                else:
                    self.bg = value
            i += 1

    def cell(self, char):
        return Cell(char, self.fg, self.bg, self.bold, self.blink, self.reverse, self.underline)


def parse_sgr_screen(text):
    """Lines of Cells from `capture-pane -p -e` output; attributes carry across lines."""
    state = SgrState()
    rows = []
    for line in text.split("\n"):
        cells = []
        position = 0
        while position < len(line):
            match = _SGR.match(line, position)
            if match:
                state.apply(match.group(1))
                position = match.end()
                continue
            other = _OTHER_ESCAPE.match(line, position)
            if other:
                position = other.end()
                continue
            cells.append(state.cell(line[position]))
            position += 1
        rows.append(cells)
    return rows


class TmuxSession:
    """One program in one pane of a private tmux server."""

    def __init__(self, command, rows=25, columns=80, env=None, cwd=None, unset=()):
        self.socket = "quillet-e2e-%d-%s" % (os.getpid(), uuid.uuid4().hex[:8])
        self.target = "main"
        self._socket_path = None
        self._config = tempfile.NamedTemporaryFile("w", prefix="tmux-e2e-", suffix=".conf",
                                                   delete=False)
        self._config.write(_CONFIG)
        self._config.close()
        if isinstance(command, (list, tuple)):
            command = " ".join(shlex.quote(str(part)) for part in command)
        # Set by env(1) in the pane itself: tmux puts its own TERM over -e values.
        environment = {name: os.environ[name] for name in _PASSED_ENVIRONMENT if name in os.environ}
        environment.update(env or {})
        settings = ["-u " + shlex.quote(name) for name in unset]
        settings += [shlex.quote("%s=%s" % item) for item in environment.items()]
        if settings:
            command = "env " + " ".join(settings) + " " + command
        arguments = ["new-session", "-d", "-s", self.target, "-x", str(columns), "-y", str(rows)]
        if cwd is not None:
            arguments += ["-c", str(cwd)]
        server_environment = dict(os.environ, TERM="tmux-256color")
        self._tmux(*arguments, command, env=server_environment)
        self._socket_path = self._tmux("display-message", "-p", "#{socket_path}").strip()
        self.last_screen = ""

    # -- plumbing --------------------------------------------------------------------------
    def _tmux(self, *arguments, env=None, check=True):
        result = subprocess.run(["tmux", "-L", self.socket, "-f", self._config.name, *arguments],
                                capture_output=True, text=True, env=env)
        if check and result.returncode != 0:
            raise RuntimeError("tmux %s failed: %s" % (arguments[0], result.stderr.strip()))
        return result.stdout

    def close(self):
        self._tmux("kill-server", check=False)
        for leftover in (self._config.name, self._socket_path):  # tmux leaves its socket
            if leftover is None:
                continue
            try:
                os.unlink(leftover)
            except OSError:
                pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def display(self, format_string):
        """A tmux format of the pane, e.g. '#{alternate_on}'."""
        return self._tmux("display-message", "-p", "-t", self.target, format_string).rstrip("\n")

    # -- looking ---------------------------------------------------------------------------
    def screen(self, escapes=False, start=None, end=None):
        """The pane's text: one string with a line per row, trailing blanks kept."""
        arguments = ["capture-pane", "-p", "-N", "-t", self.target]
        if escapes:
            arguments.append("-e")
        if start is not None:
            arguments += ["-S", str(start)]
        if end is not None:
            arguments += ["-E", str(end)]
        text = self._tmux(*arguments)
        if text.endswith("\n"):
            text = text[:-1]
        if not escapes:
            self.last_screen = text
        return text

    def transcript(self):
        """Everything the pane showed, its history included. Once the program has ended, tmux's
        "Pane is dead" line has pushed the top row into the history: read it from here."""
        return self.screen(start="-")

    def lines(self):
        return self.screen().split("\n")

    def line(self, row):
        """Row `row` (1-based) of the screen."""
        return self.lines()[row - 1]

    def cells(self, row):
        """Row `row` (1-based) as Cells, from a capture with escapes."""
        rows = parse_sgr_screen(self.screen(escapes=True))
        return rows[row - 1] if row - 1 < len(rows) else []

    def wait_until(self, predicate, timeout=None, what="the condition"):
        """Polls until predicate() is true; ScreenTimeout with the screen if it never is."""
        deadline = time.monotonic() + (DEFAULT_TIMEOUT if timeout is None else timeout)
        while True:
            value = predicate()
            if value:
                return value
            if time.monotonic() > deadline:
                raise ScreenTimeout("timed out waiting for %s; screen:\n%s" % (what, self.screen()))
            time.sleep(POLL_INTERVAL)

    def wait_for(self, pattern, timeout=None, row=None):
        """Waits until `pattern` (text, or a compiled regex) shows, on `row` if given.

        Returns the regex match (or True for text)."""
        def found():
            text = self.line(row) if row is not None else self.screen()
            if isinstance(pattern, re.Pattern):
                return pattern.search(text)
            return pattern in text
        return self.wait_until(found, timeout, repr(getattr(pattern, "pattern", pattern)))

    def wait_gone(self, text, timeout=None):
        return self.wait_until(lambda: text not in self.screen(), timeout, "%r to go" % text)

    # -- typing ----------------------------------------------------------------------------
    def send_keys(self, *keys):
        """tmux key names: Enter, Escape, Up, BSpace, KP+, M-x, C-c, F1, ..."""
        self._tmux("send-keys", "-t", self.target, *keys)

    def send_text(self, text):
        self._tmux("send-keys", "-t", self.target, "-l", text)

    def send_bytes(self, data):
        """Raw bytes to the program, e.g. sequences tmux has no key name for."""
        self._tmux("send-keys", "-t", self.target, "-H", *("%02x" % b for b in bytes(data)))

    def mouse(self, row, column, button=0):
        """An X10 mouse report: button 0 left, 3 release, 64 wheel up, 65 wheel down."""
        self.send_bytes(b"\x1b[M" + bytes([32 + button, 32 + column, 32 + row]))

    def click(self, row, column):
        self.send_bytes(b"\x1b[M" + bytes([32, 32 + column, 32 + row]) +
                        b"\x1b[M" + bytes([35, 32 + column, 32 + row]))

    def resize(self, columns, rows):
        self._tmux("resize-window", "-t", self.target, "-x", str(columns), "-y", str(rows))

    # -- the process -----------------------------------------------------------------------
    def pane_pid(self):
        return int(self.display("#{pane_pid}"))

    def program_pid(self, name=None):
        """The pane's process, or its child called `name` when the pane runs a shell."""
        pid = self.pane_pid()
        if name is None:
            return pid
        def child():
            for entry in os.listdir("/proc"):
                if not entry.isdigit():
                    continue
                try:
                    with open("/proc/%s/stat" % entry) as stat:
                        fields = stat.read().rsplit(")", 1)
                    command = fields[0].split("(", 1)[1]
                    parent = int(fields[1].split()[1])
                except (OSError, IndexError, ValueError):
                    continue
                if parent == pid and command == name[:15]:
                    return int(entry)
            return None
        return self.wait_until(child, what="process %s" % name)

    def kill(self, sig=signal.SIGTERM, name=None):
        os.kill(self.program_pid(name), sig)

    def is_dead(self):
        return self.display("#{pane_dead}") == "1"

    def wait_exit(self, timeout=None):
        """Waits for the pane's program to end; its exit status, 128 + n if killed by signal n."""
        self.wait_until(self.is_dead, timeout, "the program to end")
        dead_signal = self.display("#{pane_dead_signal}")
        if dead_signal and dead_signal != "0":
            return 128 + int(dead_signal)
        return int(self.display("#{pane_dead_status}"))

    def terminal_modes(self):
        """The pane's alternate screen, mouse and keypad modes as a dict of booleans."""
        values = self.display("#{alternate_on} #{mouse_any_flag} #{keypad_flag}").split()
        return dict(zip(("alternate", "mouse", "keypad"), (v == "1" for v in values)))


def shell_wrapped(command, before="", after='echo "[exit $?]"; stty -a'):
    """A shell line that runs `command` between two others: by default it shows the exit
    status as the shell sees it and the terminal modes the program left behind."""
    if isinstance(command, (list, tuple)):
        command = " ".join(shlex.quote(str(part)) for part in command)
    return ["sh", "-c", "%s%s; %s" % (before + "; " if before else "", command, after)]


def assert_terminal_restored(tmux, marker="MARK-BEFORE"):
    """After a shell_wrapped program has ended: waits for the shell, then checks that the pane
    left the alternate screen, mouse and keypad modes, that the earlier screen (with `marker`)
    is back and that the tty modes are sane. Returns the transcript."""
    tmux.wait_until(tmux.is_dead, what="the shell to end")
    modes = tmux.terminal_modes()
    if any(modes.values()):
        raise AssertionError("terminal modes still on: %s" % modes)
    transcript = tmux.transcript()
    if marker is not None and marker not in transcript:
        raise AssertionError("the screen from before is not back:\n" + transcript)
    if not stty_is_sane(transcript):
        raise AssertionError("tty modes not restored:\n" + transcript)
    return transcript


def stty_is_sane(text):
    """True when `stty -a` output shows a terminal in its ordinary cooked mode."""
    flags = set(re.findall(r"(?<![\w-])(-?[a-z0-9]+)(?=[\s;]|$)", text))
    return all(flag in flags for flag in ("icanon", "echo", "isig", "icrnl", "opost"))
