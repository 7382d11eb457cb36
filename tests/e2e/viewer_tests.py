"""End-to-end tests of the report viewer in tmux, through view_file_demo."""

import os
import shutil
import tempfile
import unittest

from tmux_harness import TmuxSession, pc_colours

DEMO = os.environ.get("VIEW_FILE_DEMO", "view_file_demo")
REPORT = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "expected", "report.txt")


class ViewAndPrintTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="qv-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.report = os.path.join(self.dir, "report.txt")
        shutil.copyfile(REPORT, self.report)
        self.printer = os.path.join(self.dir, "printer.out")

    def start(self, rows):
        tmux = TmuxSession([DEMO, self.report], rows=rows,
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

        # The report's page breaks are form feeds, shown as their PC glyph.
        tmux.send_keys("End")
        tmux.wait_for("♀")

        tmux.send_keys("p")
        tmux.wait_for("Print to:", row=48)
        self.assertNotIn("Viewing:", tmux.line(48))
        tmux.send_keys("Enter")  # LPT1, the first radio
        self.assert_laid_out(tmux, 50)
        tmux.wait_until(lambda: os.path.exists(self.printer) and
                        open(self.printer, "rb").read() == open(self.report, "rb").read(),
                        what="the printout")

        tmux.send_keys("Escape")
        tmux.wait_for("Viewer left on 50 lines", row=1)
        self.assertNotIn("Exit", tmux.screen())
        tmux.send_keys("q")
        self.assertEqual(tmux.wait_exit(), 0)

    def test_leaving_in_25_line_mode_restores_the_50_lines(self):
        tmux = self.start(rows=50)
        self.assert_laid_out(tmux, 50)
        tmux.send_keys("m")
        self.assert_laid_out(tmux, 25)
        tmux.send_keys("Escape")
        tmux.wait_for("Viewer left on 50 lines", row=1)  # as it was entered
        tmux.send_keys("q")
        self.assertEqual(tmux.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
