"""The Main window of the real program in tmux: its layout and colours at 25 and 50 lines, the
check box, and every way to leave or to go on (keys, hot keys, mouse)."""

import os
import shutil
import tempfile
import unittest

from tmux_harness import PC_TO_SGR, TmuxSession, assert_terminal_restored, shell_wrapped

QUILLET = os.environ.get("QUILLET_BINARY", "quillet")
TITLE = "Quillet version 1.0"
DIALOG_TITLE = "Tag Files for Processing"
CHECK_BOX = "Skip procedures with no embeds"
_SGR_TO_PC = {sgr: pc for pc, sgr in enumerate(PC_TO_SGR)}


def attribute_at(tmux, row, column):
    """The PC text attribute of the cell at `row`, `column` (1-based), or None for a cell in
    the terminal's default colours."""
    cells = tmux.cells(row)
    if column > len(cells):
        return None
    cell = cells[column - 1]
    if cell.fg not in _SGR_TO_PC or cell.bg not in _SGR_TO_PC:
        return None
    return _SGR_TO_PC[cell.bg] << 4 | _SGR_TO_PC[cell.fg]


def wait_for_attribute(tmux, row, column, attribute):
    tmux.wait_until(lambda: attribute_at(tmux, row, column) == attribute,
                    what="colour %02X at row %d, column %d" % (attribute, row, column))


def start_quillet(cwd, rows=25):
    """The program in `cwd`, run by a shell that afterwards shows its status and the tty
    modes."""
    command = shell_wrapped([QUILLET], before="echo MARK-BEFORE")
    return TmuxSession(command, rows=rows, cwd=cwd)


def program_directory(tmux):
    """The running program's current directory."""
    return os.readlink("/proc/%d/cwd" % tmux.program_pid("quillet"))


def main_top(rows):
    """The screen row of Main's first row: the 24-row window is centred."""
    return (rows - 24) // 2 + 1


class TemporaryDirectoryTest(unittest.TestCase):
    """A test that runs the program in a fresh directory of its own."""

    def setUp(self):
        self.directory = os.path.realpath(tempfile.mkdtemp(prefix="quillet-e2e-"))
        self.addCleanup(shutil.rmtree, self.directory, ignore_errors=True)

    def assert_ended(self, tmux, status=0):
        """The program ended with `status` and left the terminal as it was."""
        tmux.wait_for("[exit %d]" % status)
        transcript = assert_terminal_restored(tmux)
        self.assertNotIn(TITLE, transcript)
        self.assertNotIn(DIALOG_TITLE, transcript)


class MainWindowTest(TemporaryDirectoryTest):
    def test_layout_and_colours(self):
        for rows in (25, 50):
            with self.subTest(rows=rows), start_quillet(self.directory, rows) as tmux:
                top = main_top(rows)
                tmux.wait_for(TITLE, row=top)
                lines = tmux.lines()
                self.assertEqual(len(lines), rows)
                self.assertEqual(lines[top - 1],
                                 "\u2588" * 17 + TITLE.ljust(45) + "\u2588" * 18)
                self.assertEqual(lines[top + 22], "\u2588" + "\u2584" * 78 + "\u2588")
                for row in range(top + 1, top + 23):
                    self.assertEqual(lines[row - 1][0] + lines[row - 1][79], "\u2588\u2588")
                self.assertEqual(lines[top + 2][6:73],
                                 "This program prints the embedded codes in the specified "
                                 ".CLA files.")
                self.assertEqual(lines[top + 3][6:76],
                                 "Its main purpose is to assist you to document your Clarion 3"
                                 " programs.")
                for blank in range(top + 5, top + 19):
                    self.assertEqual(lines[blank - 1][1:79].strip(), "")
                # The check box starts checked and has the focus.
                self.assertEqual(lines[top + 18][23:57], "[X] " + CHECK_BOX)
                self.assertEqual(lines[top + 20][24:54], "    Ok    " + " " * 10 + "  Cancel  ")
                if rows > 25:
                    self.assertEqual(lines[0].strip(), "")
                    self.assertEqual(lines[rows - 1].strip(), "")
                for row, column, attribute in (
                        (top, 1, 0x76), (top, 18, 0x6F), (top, 62, 0x6F), (top, 63, 0x76),
                        (top + 10, 80, 0x76), (top + 23, 40, 0x76), (top + 3, 7, 0x78),
                        (top + 1, 40, 0x70), (top + 19, 24, 0x7E), (top + 21, 29, 0x1F),
                        (top + 21, 30, 0x17), (top + 21, 47, 0x1F), (top + 21, 48, 0x17)):
                    self.assertEqual(attribute_at(tmux, row, column), attribute,
                                     "row %d, column %d" % (row, column))

    def test_space_and_a_click_toggle_the_check_box(self):
        with start_quillet(self.directory) as tmux:
            tmux.wait_for("[X] " + CHECK_BOX, row=20)
            tmux.send_keys("Space")
            tmux.wait_for("[ ] " + CHECK_BOX, row=20)
            tmux.click(20, 30)
            tmux.wait_for("[X] " + CHECK_BOX, row=20)
            tmux.send_keys("Escape")
            self.assert_ended(tmux)

    def test_ways_to_open_the_dialog(self):
        # Each way goes on to the tag-files dialog; its Cancel then ends the program.
        ways = (
            ("Enter on the check box", ["Enter"]),
            ("Enter on Ok", ["Tab", "Enter"]),
            ("Space on Ok", ["Tab", "Space"]),
            ("the letter alone", ["o"]),
            ("Alt and the letter", ["M-o"]),
            ("Alt and the capital letter", ["M-O"]),
        )
        for rows in (25, 50):
            for name, keys in ways:
                with self.subTest(way=name, rows=rows), start_quillet(self.directory,
                                                                      rows) as tmux:
                    tmux.wait_for(TITLE, row=main_top(rows))
                    for key in keys:
                        tmux.send_keys(key)
                    tmux.wait_for(DIALOG_TITLE, row=1)
                    tmux.send_keys("Escape")
                    self.assert_ended(tmux)

    def test_a_click_on_ok_opens_the_dialog(self):
        for rows in (25, 50):
            top = main_top(rows)
            with self.subTest(rows=rows), start_quillet(self.directory, rows) as tmux:
                tmux.wait_for(TITLE, row=top)
                tmux.click(top + 21, 30)
                tmux.wait_for(DIALOG_TITLE, row=1)
                tmux.send_keys("Escape")
                self.assert_ended(tmux)

    def test_ways_to_end_the_program(self):
        ways = (
            ("Esc on the check box", [], "Escape"),
            ("Esc on Ok", ["Tab"], "Escape"),
            ("Enter on Cancel", ["Tab", "Tab"], "Enter"),
            ("the letter alone", [], "c"),
            ("Alt and the letter", [], "M-c"),
            ("a click on Cancel", [], None),
        )
        for name, moves, key in ways:
            with self.subTest(way=name), start_quillet(self.directory) as tmux:
                tmux.wait_for(TITLE, row=1)
                for move in moves:
                    tmux.send_keys(move)
                if moves:
                    focused_column = 30 if len(moves) == 1 else 48  # Ok, Cancel
                    wait_for_attribute(tmux, 22, focused_column, 0x47)
                if key is None:
                    tmux.click(22, 50)
                else:
                    tmux.send_keys(key)
                self.assert_ended(tmux)


if __name__ == "__main__":
    unittest.main()
