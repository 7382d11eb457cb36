"""End-to-end tests of the report viewer in tmux, through view_file_demo."""

import os
import shutil
import tempfile
import unittest

from tmux_harness import TmuxSession, pc_colours, shell_wrapped, stty_is_sane

DEMO = os.environ.get("VIEW_FILE_DEMO", "view_file_demo")
def read_bytes(path):
    if not os.path.exists(path):
        return None
    with open(path, "rb") as stream:
        return stream.read()


def ends_cleanly(tmux):
    """Whether the demo ended with status 0 and left the terminal in its ordinary modes; the
    shell around it tells (tmux's own record of the status can lag)."""
    tmux.wait_until(lambda: "[exit " in tmux.transcript() and "icanon" in tmux.transcript(),
                    what="the shell's report")
    transcript = tmux.transcript()
    return "[exit 0]" in transcript and stty_is_sane(transcript)


REPORT = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "expected", "report.txt")


class ViewAndPrintTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="qv-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.report = os.path.join(self.dir, "report.txt")
        shutil.copyfile(REPORT, self.report)
        self.printer = os.path.join(self.dir, "printer.out")
        open(self.printer, "wb").close()  # a port is opened, never created

    def start(self, rows):
        tmux = TmuxSession(shell_wrapped([DEMO, self.report]), rows=rows,
                           env={"QUILLET_LPT1": self.printer})
        self.addCleanup(tmux.close)
        return tmux

    def assert_laid_out(self, tmux, lines):
        tmux.wait_for("Viewing: " + self.report, row=lines - 2)
        self.assertIn("25/50 Mode", tmux.line(lines - 1))
        self.assertIn("Exit", tmux.line(lines - 1))
        status = tmux.cells(lines - 2)[0]
        self.assertEqual((status.fg, status.bg), pc_colours(0x7E))
        # The list's horizontal scroll bar is its last row.
        self.assertTrue(tmux.line(lines - 3).startswith("◄█░"), tmux.line(lines - 3))

    def test_view_switch_to_25_lines_and_back_then_print(self):
        tmux = self.start(rows=50)
        self.assert_laid_out(tmux, 50)
        self.assertTrue(tmux.line(1).startswith(" " * 79 + "▲"))  # the report opens on a blank line
        self.assertIn("Procedure Name: BrowseCustomers", tmux.line(2))
        self.assertIn("─" * 20, tmux.line(4))  # code page 437 rule under the header

        tmux.send_keys("m")
        self.assert_laid_out(tmux, 25)
        self.assertEqual(tmux.lines()[25:50], [" " * 80] * 25)  # the rest of the terminal: blank
        tmux.send_keys("m")
        self.assert_laid_out(tmux, 50)

        # The report's second page starts on line 18 with a form feed, shown as its PC glyph.
        self.assertEqual(tmux.line(18)[:79].rstrip(), "♀")
        self.assertIn("Procedure Name: PrintLabels", tmux.line(19))

        tmux.send_keys("p")
        tmux.wait_for("Print to:", row=48)
        self.assertNotIn("Viewing:", tmux.line(48))
        tmux.send_keys("Enter")  # LPT1, the first radio
        lines = read_bytes(self.report).count(b"\r\n")
        tmux.wait_for("Printed %d lines on LPT1." % lines, row=48)  # said until the next key
        expected = read_bytes(self.report)
        tmux.wait_until(lambda: read_bytes(self.printer) == expected, what="the printout")
        tmux.send_keys("Down")
        self.assert_laid_out(tmux, 50)

        tmux.send_keys("Escape")
        tmux.wait_for("Viewer left on 50 lines", row=1)
        self.assertNotIn("Exit", tmux.screen())
        tmux.send_keys("q")
        self.assertTrue(ends_cleanly(tmux))

    def test_leaving_in_25_line_mode_restores_the_50_lines(self):
        tmux = self.start(rows=50)
        self.assert_laid_out(tmux, 50)
        tmux.send_keys("m")
        self.assert_laid_out(tmux, 25)
        tmux.send_keys("Escape")
        tmux.wait_for("Viewer left on 50 lines", row=1)  # as it was entered
        tmux.send_keys("q")
        self.assertTrue(ends_cleanly(tmux))


class SidewaysKeysTest(unittest.TestCase):
    """Ctrl+Left and Ctrl+Right as the terminal sends them; the scrolling ends with the
    longest line."""

    def test_ctrl_arrows_scroll_ten_columns_up_to_the_longest_line(self):
        directory = tempfile.mkdtemp(prefix="qv-e2e-")
        self.addCleanup(shutil.rmtree, directory, True)
        wide = os.path.join(directory, "wide.txt")
        longest = "".join(chr(ord("a") + i % 26) for i in range(100))
        with open(wide, "wb") as stream:
            stream.write(b"short\r\n" + longest.encode() + b"\r\n")
        tmux = TmuxSession(shell_wrapped([DEMO, wide]), rows=25)
        self.addCleanup(tmux.close)
        tmux.wait_for("Viewing: " + wide, row=23)
        tmux.send_keys("C-Right")
        tmux.wait_until(lambda: tmux.line(2).startswith(longest[10:89]), what="10 columns on")
        tmux.send_keys("C-Right", "C-Right", "C-Right")
        tmux.wait_until(lambda: tmux.line(2).startswith(longest[21:100]),
                        what="the end of the longest line")
        tmux.send_keys("C-Left")
        tmux.wait_until(lambda: tmux.line(2).startswith(longest[11:90]), what="10 columns back")
        tmux.send_keys("Escape")
        tmux.wait_for("Viewer left on 25 lines", row=1)
        tmux.send_keys("q")
        self.assertTrue(ends_cleanly(tmux))


class FindTypedByAPersonTest(unittest.TestCase):
    """A person presses "/", sees the prompt, types a word a key at a time and Enter."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="qv-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.report = os.path.join(self.dir, "report.txt")
        shutil.copyfile(REPORT, self.report)

    def test_find_marks_the_matches_and_shows_where_it_is(self):
        tmux = TmuxSession(shell_wrapped([DEMO, self.report]), rows=25)
        self.addCleanup(tmux.close)
        tmux.wait_for("line 1/130  page 1/6", row=23)
        tmux.send_keys("/")
        tmux.wait_for("Find:", row=23)
        self.assertNotIn("Viewing:", tmux.line(23))
        for letter in "printlabels":  # no capital: case is ignored
            tmux.send_text(letter)
        tmux.wait_for("Find: printlabels", row=23)
        tmux.send_keys("Enter")
        tmux.wait_for("line 19/130  page 2/6", row=23)
        self.assertIn("Viewing: " + self.report, tmux.line(23))
        row = next(r for r in range(1, 22) if "Procedure Name: PrintLabels" in tmux.line(r))
        column = tmux.line(row).index("PrintLabels")
        cells = tmux.cells(row)
        for cell in cells[column:column + len("PrintLabels")]:
            self.assertEqual((cell.fg, cell.bg), pc_colours(0x30))  # the match's own colour
        # The highlighted line around it, bright while the list has the focus.
        self.assertEqual((cells[column - 1].fg, cells[column - 1].bg), pc_colours(0x0F))
        tmux.send_keys("S-F3")  # the only match again, backward, past the start
        tmux.wait_for("Passed the start, went on from the bottom", row=23)
        tmux.send_keys("C-g")
        tmux.wait_for("Go to page (1-6):", row=23)
        tmux.send_text("3")
        tmux.send_keys("Enter")
        tmux.wait_for("line 30/130  page 3/6", row=23)
        self.assertIn("Procedure Name:", tmux.line(2))  # the page's form feed line at the top
        tmux.send_keys("[")
        tmux.wait_for("line 18/130  page 2/6", row=23)

        # A typed character outside ASCII is looked for as its code page 437 byte.
        tmux.send_keys("/")
        tmux.wait_for("Find:", row=23)
        tmux.send_text("é")
        tmux.send_keys("Enter")
        tmux.wait_for("Not found: é", row=23)
        tmux.wait_until(lambda: tmux.display("#{window_bell_flag}") == "1", what="the bell")
        tmux.send_keys("Down")  # the next key brings the status line back, and moves
        tmux.wait_for("line 19/130  page 2/6", row=23)

        tmux.send_keys("Escape")
        tmux.wait_for("Viewer left on 25 lines", row=1)
        tmux.send_keys("q")
        self.assertTrue(ends_cleanly(tmux))


if __name__ == "__main__":
    unittest.main()
