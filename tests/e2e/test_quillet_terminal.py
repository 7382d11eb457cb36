"""The real program on the terminal back end, in tmux: start, the terminal's size, and every way
out leaving the terminal as it found it."""

import os
import signal
import subprocess
import unittest

from tmux_harness import TmuxSession, assert_terminal_restored, pc_colours, shell_wrapped

QUILLET = os.environ.get("QUILLET_BINARY", "quillet")
EXAMPLES = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", "..", "examples"))
TITLE = "Quillet version 1.0"


class QuilletTerminalTest(unittest.TestCase):
    def start_wrapped(self, rows=25, columns=80):
        command = shell_wrapped([QUILLET], before="echo MARK-BEFORE",
                                after='echo "[exit $?]"; pwd; stty -a')
        return TmuxSession(command, rows=rows, columns=columns, cwd=EXAMPLES)

    def assert_restored(self, tmux, status):
        tmux.wait_for("[exit %d]" % status)
        transcript = assert_terminal_restored(tmux)
        self.assertNotIn(TITLE, transcript)
        self.assertIn("\n%s\n" % EXAMPLES, transcript)  # the directory is unchanged

    def test_title_in_its_colours_at_25_and_50_lines(self):
        for rows in (25, 50):
            with self.subTest(rows=rows), TmuxSession([QUILLET], rows=rows, cwd=EXAMPLES) as tmux:
                tmux.wait_for(TITLE)
                row = next(i for i, line in enumerate(tmux.lines(), 1) if TITLE in line)
                cell = tmux.cells(row)[tmux.line(row).index(TITLE)]
                self.assertEqual((cell.fg, cell.bg), pc_colours(0x6F))
                self.assertEqual(len(tmux.lines()), rows)

    def test_esc_ends_and_restores_the_terminal(self):
        with self.start_wrapped() as tmux:
            tmux.wait_for(TITLE)
            tmux.send_keys("Escape")
            self.assert_restored(tmux, 0)

    def test_termination_signals_restore_the_terminal(self):
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name), self.start_wrapped(rows=50) as tmux:
                tmux.wait_for(TITLE)
                tmux.kill(sig, name="quillet")
                self.assert_restored(tmux, 128 + sig)

    def test_small_terminal_waits_for_a_larger_one(self):
        with TmuxSession([QUILLET], rows=20, columns=70, cwd=EXAMPLES) as tmux:
            tmux.wait_for("This terminal is 70x20.")
            tmux.resize(80, 25)
            tmux.wait_for(TITLE)
            self.assertNotIn("This terminal is", tmux.screen())

    def test_without_a_terminal_it_says_so_and_exits_2(self):
        result = subprocess.run([QUILLET], stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, cwd=EXAMPLES)
        self.assertEqual(result.returncode, 2)
        self.assertIn("standard input and output must be a terminal", result.stderr)


if __name__ == "__main__":
    unittest.main()
