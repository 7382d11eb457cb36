"""The program on the terminals its users have: 80x24, the default of most terminal emulators,
every window walked; a terminal too small, and its notice left with a key; a terminal without
colour, where the focused button must still show."""

import os
import re
import signal
import unittest

import interactive_test as interactive
from tmux_harness import TmuxSession, shell_wrapped, stty_is_sane

QUILLET = interactive.QUILLET
TITLE = "Quillet version 1.0"
FRAME_BOTTOM = "\u2588" + "\u2584" * 78 + "\u2588"


class TwentyFourRowsTest(interactive.ProgramTest):
    def start_at(self, rows, env=None):
        self.sums = interactive.checksums(self.src)
        tmux = TmuxSession(shell_wrapped([QUILLET]), rows=rows, cwd=self.src, env=env)
        tmux.wait_for(TITLE, row=1)
        return tmux

    def test_every_window_lies_within_the_24_rows(self):
        report = os.path.join(self.out, "r.txt")
        with self.start_at(24) as tmux:
            # Main: 24 rows from row 1, its buttons on row 22.
            self.assertEqual(tmux.line(24), FRAME_BOTTOM)
            self.assertIn("Ok", tmux.line(22))
            self.assertIn("Cancel", tmux.line(22))
            self.to_tag_files(tmux)
            self.assertIn("Tag Files for Processing", tmux.line(1))
            self.assertEqual(tmux.line(24), FRAME_BOTTOM)
            self.assertIn("Cancel", tmux.line(22))
            self.tag_one(tmux)
            # The destination dialog ends on row 24, over Main's bottom border.
            self.assertIn("Destination:", tmux.line(14))
            self.assertEqual(tmux.line(24)[16:64], "\u2588" + "\u2584" * 46 + "\u2588")
            self.assertIn("Cancel", tmux.line(22))
            self.choose_file(tmux, report)
            # The viewer gives up one list row: status on row 22, buttons on 23, 24 empty.
            tmux.wait_for("Viewing: " + report, row=22, timeout=30)
            self.assertIn("Exit", tmux.line(23))
            self.assertEqual(tmux.line(24).strip(), "")
            self.assertIn("Procedure Name:", tmux.line(2))
            tmux.send_keys("m")  # 25/50 Mode: the terminal has no more rows
            tmux.send_keys("End")  # the last line, on the list's last text row
            tmux.wait_for(re.compile(r"line (\d+)/\1  page"), row=22)
            self.assertIn("Viewing: " + report, tmux.line(22))
            tmux.send_keys("Escape")
            self.finish(tmux)
            self.assertNotIn("Processing", tmux.transcript())
        files = [os.path.join(self.src, "ORDCUST.CLA")]
        with open(report, "rb") as f:
            self.assertEqual(f.read(), interactive.batch_report(files, os.path.join(self.work, "b")))

    def test_main_keeps_its_place_when_the_terminal_grows_to_25_rows_and_back(self):
        with self.start_at(24) as tmux:
            tmux.resize(80, 25)
            tmux.wait_until(lambda: tmux.line(24) == FRAME_BOTTOM and tmux.line(25).strip() == "",
                            what="Main on 25 rows")
            tmux.resize(80, 24)
            tmux.wait_until(lambda: len(tmux.lines()) == 24 and tmux.line(24) == FRAME_BOTTOM,
                            what="Main on 24 rows")
            tmux.send_keys("Escape")
            self.finish(tmux)


class SmallTerminalTest(interactive.ProgramTest):
    NOTICE = "This terminal is 80x20. Please make it at least 80 columns by 24 lines."

    def start_small(self):
        self.sums = interactive.checksums(self.src)
        tmux = TmuxSession(shell_wrapped([QUILLET]), rows=20, cwd=self.src)
        tmux.wait_until(lambda: self.NOTICE in " ".join(tmux.screen().split()),
                        what="the notice")
        return tmux

    def test_the_notice_says_how_to_leave_and_each_way_out_ends_the_program(self):
        for key, status in (("Escape", 0), ("q", 0), ("C-c", 128 + signal.SIGINT)):
            with self.subTest(key=key):
                with self.start_small() as tmux:
                    self.assertIn("Esc or q ends the program.", " ".join(tmux.screen().split()))
                    tmux.send_keys("x", "Enter")  # nothing to act on
                    tmux.send_keys(key)
                    self.finish(tmux, status=status)

    def test_a_terminal_that_shrinks_in_a_dialog_is_left_the_same_way(self):
        self.sums = interactive.checksums(self.src)
        with TmuxSession(shell_wrapped([QUILLET]), rows=25, cwd=self.src) as tmux:
            tmux.wait_for(TITLE, row=1)
            self.to_tag_files(tmux)
            tmux.send_keys("Space")  # a file tagged: the way out drops it, as Cancel does
            tmux.resize(80, 20)
            tmux.wait_until(lambda: self.NOTICE in " ".join(tmux.screen().split()),
                            what="the notice")
            tmux.send_keys("Escape")
            self.finish(tmux)
            self.assertNotIn("Destination:", tmux.transcript())

    def test_a_terminal_grown_to_24_rows_goes_on(self):
        with self.start_small() as tmux:
            tmux.resize(80, 24)
            tmux.wait_for(TITLE, row=1)
            self.assertNotIn("Please make it", tmux.screen())
            tmux.send_keys("Escape")  # Cancel, now that Main shows
            self.finish(tmux)


class MonochromeTest(interactive.ProgramTest):
    def test_the_focused_button_differs_from_the_others_under_vt100(self):
        self.sums = interactive.checksums(self.src)
        with TmuxSession(shell_wrapped([QUILLET]), rows=25, cwd=self.src,
                         env={"TERM": "vt100"}) as tmux:
            tmux.wait_for(TITLE, row=1)
            tmux.send_keys("Tab")  # from the check box to Ok
            ok, cancel = slice(24, 34), slice(44, 54)  # 0-based columns of the two captions

            def looks(row):
                cells = tmux.cells(row)
                return ({(c.reverse, c.bold) for c in cells[ok] if c.char != "O"},
                        {(c.reverse, c.bold) for c in cells[cancel] if c.char != "C"})

            # In the reversed window the focused button is in normal video, the others reversed.
            tmux.wait_until(lambda: looks(22) == ({(False, False)}, {(True, False)}),
                            what="Ok in normal video as the focused button")
            dump = tmux.screen(escapes=True).split("\n")[21]
            # The dump: the reverse ends where Ok starts and begins again after it.
            self.assertRegex(dump, r"\x1b\[0m(\x1b\[\d+m)* {4}\x1b\[1mO(\x1b\[[\d;]+m)*k {4}\x1b\[7m")
            tmux.send_keys("Tab")  # to Cancel: the normal video goes with the focus
            tmux.wait_until(lambda: looks(22) == ({(True, False)}, {(False, False)}),
                            what="Cancel in normal video as the focused button")
            tmux.send_keys("Escape")
            # vt100 has no alternate screen: the windows stay on it after the end.
            tmux.wait_until(tmux.is_dead, timeout=60, what="the shell to end")
            transcript = tmux.transcript()
            self.assertIn("[exit 0]", transcript)
            self.assertTrue(stty_is_sane(transcript), transcript)
            self.assertEqual(tmux.terminal_modes()["mouse"], False)

    def test_the_current_line_and_the_focused_bar_stand_out_under_vt100(self):
        self.sums = interactive.checksums(self.src)
        with TmuxSession(shell_wrapped([QUILLET]), rows=25, cwd=self.src,
                         env={"TERM": "vt100", "CLATMP": self.out}) as tmux:
            tmux.wait_for(TITLE, row=1)
            self.to_tag_files(tmux)
            dirs, files = 3, 19  # 0-based columns of the two lists' first characters

            def bar(row, column):
                cell = tmux.cells(row)[column]
                return (cell.reverse, cell.bold)

            # In the reversed lists the focused list's bar is normal video and bold, the
            # unfocused one's normal video only: the focused one stands out more.
            tmux.wait_until(lambda: bar(8, files) == (False, True), what="the focused bar")
            self.assertEqual(bar(8, dirs), (False, False))
            self.assertEqual(bar(9, files)[0], True)
            self.tag_one(tmux)
            tmux.send_keys("Down", "Down", "Right", "Space")  # SCREEN, by the keys alone
            tmux.wait_for("(•) SCREEN")
            tmux.send_keys("M-o")
            tmux.wait_for("Viewing: ", row=23, timeout=30)
            # The report opens on a blank line: the bar spans it, in normal video in the
            # reversed window, where the lines below are reversed.
            self.assertEqual(tmux.line(1)[:79].strip(), "")
            row1 = tmux.cells(1)[:79]
            self.assertEqual({c.reverse for c in row1}, {False})
            blank_below = next(r for r in range(2, 22) if tmux.line(r)[:79].strip() == "")
            self.assertEqual({c.reverse for c in tmux.cells(blank_below)[:79]}, {True})
            dump = tmux.screen(escapes=True).split("\n")[0]
            self.assertNotIn("\x1b[7m", dump.split("\u25b2")[0])  # no reverse before the bar
            tmux.send_keys("Escape")
            tmux.wait_until(tmux.is_dead, timeout=60, what="the shell to end")
            self.assertIn("[exit 0]", tmux.transcript())


if __name__ == "__main__":
    unittest.main()
