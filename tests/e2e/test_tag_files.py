"""The tag-files dialog of the real program in tmux, over a temporary directory tree: its layout
and colours at 25 and 50 lines, browsing, tagging in two directories, the no-match line, the
hot keys, type-ahead, the keypad and the mouse, and the ways out."""

import os
import signal
import unittest

from test_main_window import (DIALOG_TITLE, QUILLET, TITLE, TemporaryDirectoryTest, attribute_at,
                              main_top, program_directory, start_quillet, wait_for_attribute)
from tmux_harness import TmuxSession, shell_wrapped

LONG_NAME = "a_directory_with_quite_a_long_name"
LONG_FILE = "a_long_file_name.cla"
FILES = ("MAIN.CLA", "Mixed.Cla", "lower.cla")  # in byte order
CUT = "\u00bb"  # the mark of a name or path cut where it is shown
DIRECTORIES = ("../", LONG_NAME[:12] + CUT, "dir.cla", "empty", "src")
# The focused list's highlight, the others'; a focused button.
FOCUSED_HIGHLIGHT, HIGHLIGHT, FOCUSED_BUTTON = 0x4F, 0x03, 0x47

# Columns of the lists and buttons (1-based); rows from Tag down move with a taller display.
DIRS_COLUMN, FILES_COLUMN, TAGGED_COLUMN = 4, 20, 51
FIRST_ROW = 8


def stretch(rows):
    return rows - 25


def button_rows(rows):
    s = stretch(rows)
    return {"Tag": 9 + s, "Untag": 12 + s, "Tag All": 15 + s, "Untag All": 18 + s,
            "Ok": 22 + s, "Cancel": 22 + s}


def list_column(tmux, column, width, rows, text_rows=13):
    """The texts shown in the list at `column`, top to bottom, blank rows left out."""
    lines = tmux.lines()
    shown = [lines[row - 1][column - 1:column - 1 + width].rstrip()
             for row in range(FIRST_ROW, FIRST_ROW + text_rows + stretch(rows))]
    return [text for text in shown if text]


def press(tmux, key):
    """A tmux key name, or bytes for a sequence tmux has no name for."""
    if isinstance(key, bytes):
        tmux.send_bytes(key)
    else:
        tmux.send_keys(key)


class TagFilesTest(TemporaryDirectoryTest):
    rows = 25

    def setUp(self):
        super().setUp()
        root = self.directory
        for name in FILES + ("notes.txt", "main.cla.bak", ".hidden.cla"):
            self.write(name)
        for name in ("src", "empty", "dir.cla", ".hidden", LONG_NAME):
            os.mkdir(os.path.join(root, name))
        self.write("src/A1.CLA")
        self.write("src/MAIN.CLA")
        self.write("empty/readme.txt")
        self.write(LONG_NAME + "/deep.cla")
        self.write(LONG_NAME + "/" + LONG_FILE)
        self.write(".hidden/inside.cla")

    def write(self, name):
        with open(os.path.join(self.directory, name), "w") as f:
            f.write("  PROGRAM\n")

    def path(self, *parts):
        return os.path.join(self.directory, *parts, "")

    # -- steps -----------------------------------------------------------------------------
    def at_both_sizes(self, run):
        """Runs `run()` on a display of 25 lines, then of 50."""
        for rows in (25, 50):
            with self.subTest(rows=rows):
                self.rows = rows
                run()

    def cancel_destination(self, tmux):
        """Ok with files tagged goes on to the destination dialog: cancel the report there."""
        tmux.wait_for("Destination:")
        tmux.send_keys("Escape")

    def open_dialog(self):
        """Starts the program and presses Ok; the dialog shows the starting directory."""
        tmux = start_quillet(self.directory, self.rows)
        self.addCleanup(tmux.close)
        tmux.wait_for(TITLE, row=main_top(self.rows))
        tmux.send_keys("Enter")
        self.wait_for_directory(tmux, self.path())
        tmux.wait_for(FILES[0], row=FIRST_ROW)
        return tmux

    def wait_for_directory(self, tmux, path):
        """The "Directory:" field shows `path`, by its end when it is longer than 30 columns."""
        shown = path if len(path) <= 30 else CUT + path[-29:]
        tmux.wait_until(lambda: tmux.line(5)[3:44] == "Directory: " + shown.ljust(30),
                        what="the directory %s" % path)

    def files(self, tmux):
        return list_column(tmux, FILES_COLUMN, 13, self.rows)

    def directories(self, tmux):
        return list_column(tmux, DIRS_COLUMN, 13, self.rows)

    def tagged(self, tmux):
        """The tagged list as (name, directory) pairs; the directory as far as it shows."""
        return [(text[:13].rstrip(), text[13:]) for text in
                list_column(tmux, TAGGED_COLUMN, 26, self.rows, text_rows=12)]

    def wait_for_files(self, tmux, expected):
        tmux.wait_until(lambda: self.files(tmux) == list(expected),
                        what="the file list %s" % (expected,))

    def wait_for_tagged(self, tmux, expected):
        expected = [(name, directory[:13]) for name, directory in expected]
        tmux.wait_until(lambda: self.tagged(tmux) == expected,
                        what="the tagged list %s" % (expected,))

    def open_directory(self, tmux, entry_row, path, back=1):
        """Back `back` fields to the directory list, onto the entry, Enter."""
        tmux.send_keys(*["BTab"] * back, "Home")
        for _ in range(entry_row - FIRST_ROW):
            tmux.send_keys("Down")
        tmux.send_keys("Enter")
        self.wait_for_directory(tmux, path)

    def assert_cancel_has_focus(self, tmux, focused=True):
        wait_for_attribute(tmux, button_rows(self.rows)["Cancel"], 47,
                           FOCUSED_BUTTON if focused else 0x17)


class DialogLayoutTest(TagFilesTest):
    def test_layout_and_colours_at_25_and_50_lines(self):
        self.at_both_sizes(self.layout_and_colours)

    def layout_and_colours(self):
        rows, s = self.rows, stretch(self.rows)
        tmux = self.open_dialog()
        lines = tmux.lines()
        self.assertEqual(lines[0], "\u2588" * 8 + " " * 20 + DIALOG_TITLE + " " * 20 +
                         "\u2588" * 8)
        self.assertEqual(lines[23 + s], "\u2588" + "\u2584" * 78 + "\u2588")
        self.assertEqual(lines[24 + s:], [" " * 80])
        self.assertEqual(lines[2][3:20], "File Mask: *.cla ")
        self.assertEqual(lines[4][3:14 + len(self.path())],
                         "Directory: " + self.path())
        self.assertEqual(lines[6][3:63].rstrip(),
                         "Directories     Files" + " " * 26 + "Tagged files")
        # Hidden entries, other masks and a directory named like a source stay out of
        # the file list; names come in byte order, case kept.
        self.assertEqual(self.directories(tmux), list(DIRECTORIES))
        self.assertEqual(self.files(tmux), list(FILES))
        self.assertEqual(self.tagged(tmux), [])
        for name, row in button_rows(rows).items():
            self.assertIn(name, lines[row - 1], name)
        self.assertIn("\u25c4\u2588\u2591", lines[20 + s - 1])  # horizontal bar
        for row, column, attribute in (
                (1, 1, 0x71), (1, 29, 0x1F), (1, 72, 0x1F), (1, 73, 0x71),
                (2 + s, 80, 0x71), (24 + s, 40, 0x71),
                (3, 4, 0x78), (3, 15, 0x78),  # the mask and its prompt, disabled
                (5, 4, 0x71), (5, 15, 0x7E), (7, 20, 0x7F), (7, 21, 0x71), (7, 53, 0x7F),
                (FIRST_ROW, DIRS_COLUMN, HIGHLIGHT), (FIRST_ROW + 1, DIRS_COLUMN, 0x30),
                (FIRST_ROW, FILES_COLUMN, FOCUSED_HIGHLIGHT), (FIRST_ROW + 1, FILES_COLUMN, 0x30),
                (FIRST_ROW + 5, TAGGED_COLUMN, 0x30),
                (button_rows(rows)["Tag"], 39, 0x1F), (button_rows(rows)["Tag"], 40, 0x17),
                (button_rows(rows)["Ok"], 35, 0x1F), (button_rows(rows)["Ok"], 36, 0x17),
                (button_rows(rows)["Cancel"], 46, 0x1F), (button_rows(rows)["Cancel"], 47, 0x17),
                (2, 40, 0x70)):
            self.assertEqual(attribute_at(tmux, row, column), attribute,
                             "row %d, column %d" % (row, column))
        # The file list has the focus: Space tags its first entry.
        tmux.send_keys("Space")
        self.wait_for_tagged(tmux, [("MAIN.CLA", self.path())])
        tmux.send_keys("Escape")
        self.assert_ended(tmux)

    def test_long_paths_and_names_are_cut_where_shown(self):
        tmux = self.open_dialog()
        long_path = self.path(LONG_NAME)
        self.assertGreater(len(long_path), 51)
        self.open_directory(tmux, FIRST_ROW + 1, long_path)
        # The path by its end, which names the place, marked in the field's first column.
        line = tmux.line(5)
        self.assertEqual(line[14:44], CUT + long_path[-29:])
        self.assertEqual(line[44:79].strip(), "")
        self.assertEqual(attribute_at(tmux, 5, 44), 0x7E)
        self.assertEqual(attribute_at(tmux, 5, 45), 0x70)
        self.wait_for_files(tmux, [LONG_FILE[:12] + CUT, "deep.cla"])
        # The tagged list shows the name cut and marked, then the whole directory; its
        # horizontal scroll reaches the directory's end.
        tmux.send_keys("M-a")
        self.wait_for_tagged(tmux, [(LONG_FILE[:12] + CUT, long_path), ("deep.cla", long_path)])
        tmux.send_keys(*["Right"] * (len(long_path) + 13))
        tmux.wait_until(lambda: list_column(tmux, TAGGED_COLUMN, 26, self.rows, 12) ==
                        [long_path[-26:]] * 2, what="the tagged list scrolled to its end")
        tmux.send_keys("M-o")
        self.cancel_destination(tmux)
        self.assert_ended(tmux)


    def test_resizing_keeps_the_dialog_and_its_tags(self):
        bottom = "\u2588" + "\u2584" * 78 + "\u2588"
        tmux = self.open_dialog()
        tmux.send_keys("Space")
        self.wait_for_tagged(tmux, [("MAIN.CLA", self.path())])
        tmux.resize(70, 20)
        tmux.wait_for("This terminal is 70x20.")
        # The display follows the terminal's rows: the dialog stretches, its lists kept. Until
        # the program redraws, tmux shows what was there before, so wait for the whole state.
        for rows in (50, 25):
            self.rows = rows
            tmux.resize(80, rows)
            tmux.wait_until(lambda: tmux.lines()[0].startswith("\u2588" * 8 + " " * 20) and
                            tmux.line(24 + stretch(rows)) == bottom and
                            "Ok" in tmux.line(button_rows(rows)["Ok"]) and
                            self.tagged(tmux) == [("MAIN.CLA", self.path()[:13])] and
                            self.files(tmux) == list(FILES[1:]) and
                            self.directories(tmux) == list(DIRECTORIES),
                            what="the dialog at %d lines" % rows)
        tmux.send_keys("Escape")
        self.assert_ended(tmux)


class BrowseAndTagTest(TagFilesTest):
    def test_browse_tag_in_two_directories_untag_and_ok(self):
        self.at_both_sizes(self.browse_tag_untag_and_ok)

    def browse_tag_untag_and_ok(self):
        root, src = self.path(), self.path("src")
        tmux = self.open_dialog()
        tmux.send_keys("Space")  # the file list tags through the Tag button
        self.wait_for_files(tmux, FILES[1:])
        self.wait_for_tagged(tmux, [("MAIN.CLA", root)])

        self.open_directory(tmux, FIRST_ROW + 4, src)
        self.assertEqual(program_directory(tmux), src.rstrip("/"))  # follows the browsing
        self.assertEqual(self.directories(tmux), ["../"])
        self.wait_for_files(tmux, ["A1.CLA", "MAIN.CLA"])
        tmux.send_keys("KP+")
        self.wait_for_files(tmux, ["MAIN.CLA"])
        tmux.send_keys("M-t")
        self.wait_for_files(tmux, [])
        # The same name in two directories: two entries, ordered by directory, then name.
        self.wait_for_tagged(tmux, [("MAIN.CLA", root), ("A1.CLA", src), ("MAIN.CLA", src)])

        # Untagging a file of this directory gives it back to the file list.
        tmux.send_keys("M-g", "End", "KP-")
        self.wait_for_tagged(tmux, [("MAIN.CLA", root), ("A1.CLA", src)])
        self.wait_for_files(tmux, ["MAIN.CLA"])
        # One of another directory only leaves the tagged list.
        tmux.send_keys("Home", "KP-")
        self.wait_for_tagged(tmux, [("A1.CLA", src)])
        self.wait_for_files(tmux, ["MAIN.CLA"])

        # Back up with "../": the tagged file is offered again, the tags are kept.
        self.open_directory(tmux, FIRST_ROW, root, back=2)
        self.wait_for_files(tmux, FILES)
        self.assertEqual(self.directories(tmux), list(DIRECTORIES))
        self.wait_for_tagged(tmux, [("A1.CLA", src)])
        self.assertEqual(program_directory(tmux), root.rstrip("/"))
        tmux.send_keys("M-o")
        self.cancel_destination(tmux)
        self.assert_ended(tmux, 0)

    def test_ok_with_nothing_tagged_keeps_the_dialog_open(self):
        tmux = self.open_dialog()
        tmux.send_keys("M-o")
        # The focus moves to the directory list: Enter opens its highlighted "../".
        tmux.send_keys("Enter")
        self.wait_for_directory(tmux, os.path.join(os.path.dirname(self.directory), ""))
        tmux.send_keys("Escape")
        self.assert_ended(tmux)

    def test_no_match_puts_the_focus_on_cancel(self):
        self.at_both_sizes(self.no_match)

    def no_match(self):
        tmux = self.open_dialog()
        self.open_directory(tmux, FIRST_ROW + 3, self.path("empty"))
        self.wait_for_files(tmux, ["  NO MATCH"])
        self.assertEqual(tmux.line(FIRST_ROW)[FILES_COLUMN - 1:FILES_COLUMN + 12],
                         "  NO MATCH   ")
        self.assert_cancel_has_focus(tmux)
        # Tag tags nothing and moves the focus to the directory list.
        tmux.send_keys("KP+")
        self.assert_cancel_has_focus(tmux, focused=False)
        self.assertEqual(self.tagged(tmux), [])
        tmux.send_keys("Enter")
        self.wait_for_directory(tmux, self.path())
        self.open_directory(tmux, FIRST_ROW + 3, self.path("empty"))
        self.assert_cancel_has_focus(tmux)
        tmux.send_keys("Enter")  # Cancel
        self.assert_ended(tmux)

    def test_every_way_out_ends_the_program_and_restores_the_terminal(self):
        buttons = button_rows(self.rows)
        ways = (
            ("Esc", lambda tmux: tmux.send_keys("Escape"), 0),
            ("Ctrl+C", lambda tmux: tmux.send_keys("C-c"), 0),
            ("Cancel's Alt key", lambda tmux: tmux.send_keys("M-c"), 0),
            ("Cancel's Alt key on a button",
             lambda tmux: (tmux.send_keys("Tab", "Tab"),
                           wait_for_attribute(tmux, buttons["Tag"], 40, FOCUSED_BUTTON),
                           tmux.send_keys("M-c")), 0),
            ("a click on Cancel", lambda tmux: tmux.click(buttons["Cancel"], 48), 0),
            ("Ok with a tag",
             lambda tmux: (tmux.send_keys("M-t", "M-o"), self.cancel_destination(tmux)), 0),
            ("a click on Ok", lambda tmux: (tmux.send_keys("M-t"), tmux.click(buttons["Ok"], 35),
                                            self.cancel_destination(tmux)), 0),
            ("SIGHUP", lambda tmux: tmux.kill(signal.SIGHUP, name="quillet"), 128 + signal.SIGHUP),
            ("SIGTERM", lambda tmux: tmux.kill(signal.SIGTERM, name="quillet"),
             128 + signal.SIGTERM),
        )
        for name, leave, status in ways:
            with self.subTest(way=name):
                tmux = self.open_dialog()
                self.open_directory(tmux, FIRST_ROW + 4, self.path("src"))
                leave(tmux)
                self.assert_ended(tmux, status)


class KeysAndMouseTest(TagFilesTest):
    def test_tag_all_and_untag_all_keys(self):
        every = [(name, self.path()) for name in FILES]
        pairs = (
            ("Alt and letters", "M-a", "M-n"),
            ("Shift with the keypad", b"\x1bO2k", b"\x1bO2m"),
            ("* and /", "*", "/"),
            ("the keypad's * and /", "KP*", "KP/"),
        )
        for name, tag_all, untag_all in pairs:
            with self.subTest(keys=name):
                tmux = self.open_dialog()
                press(tmux, tag_all)
                self.wait_for_files(tmux, [])
                self.wait_for_tagged(tmux, every)
                press(tmux, untag_all)
                self.wait_for_tagged(tmux, [])
                self.wait_for_files(tmux, FILES)
                tmux.send_keys("Escape")
                self.assert_ended(tmux)

    def test_tag_and_untag_keys(self):
        pairs = (("Alt and letters", "M-t", "M-u"),
                 ("the keypad", "KP+", "KP-"), ("+ and -", "+", "-"))
        for name, tag, untag in pairs:
            with self.subTest(keys=name):
                tmux = self.open_dialog()
                tmux.send_keys("Down", tag)
                self.wait_for_tagged(tmux, [("Mixed.Cla", self.path())])
                self.wait_for_files(tmux, ["MAIN.CLA", "lower.cla"])
                tmux.send_keys(untag)
                self.wait_for_tagged(tmux, [])
                self.wait_for_files(tmux, FILES)
                tmux.send_keys("Escape")
                self.assert_ended(tmux)

    def test_tag_or_untag_of_an_empty_list_rings_the_bell(self):
        for name, keys in (("Untag", ["KP-"]), ("Tag", ["M-a", "KP+"])):
            with self.subTest(button=name):
                tmux = self.open_dialog()
                self.assertEqual(tmux.display("#{window_bell_flag}"), "0")
                tmux.send_keys(*keys)
                tmux.wait_until(lambda: tmux.display("#{window_bell_flag}") == "1",
                                what="the bell")
                tmux.send_keys("Escape")
                self.assert_ended(tmux)

    def test_list_hot_keys_move_the_focus(self):
        tmux = self.open_dialog()
        # The mask's hot key leads nowhere: its field is disabled, the file list keeps the focus.
        tmux.send_keys("M-m", "Space")
        self.wait_for_tagged(tmux, [("MAIN.CLA", self.path())])
        tmux.send_keys("M-a")
        self.wait_for_tagged(tmux, [(name, self.path()) for name in FILES])
        # Space on the tagged list untags through the Untag button.
        tmux.send_keys("M-g", "Home", "Down", "Space")
        self.wait_for_tagged(tmux, [("MAIN.CLA", self.path()), ("lower.cla", self.path())])
        self.wait_for_files(tmux, ["Mixed.Cla"])
        tmux.send_keys("M-f", "Space")
        self.wait_for_files(tmux, [])
        tmux.send_keys("M-g", "End", "Enter")  # Enter only moves the focus to Untag
        wait_for_attribute(tmux, button_rows(self.rows)["Untag"], 41, FOCUSED_BUTTON)
        self.assertEqual(len(self.tagged(tmux)), 3)
        tmux.send_keys("Escape")
        self.assert_ended(tmux)

    def test_mouse(self):
        self.at_both_sizes(self.clicks_and_double_clicks)

    def clicks_and_double_clicks(self):
        root, src = self.path(), self.path("src")
        buttons = button_rows(self.rows)
        tmux = self.open_dialog()
        # The wheel over a list gives it the focus.
        tmux.mouse(FIRST_ROW, DIRS_COLUMN + 1, button=65)
        wait_for_attribute(tmux, FIRST_ROW + 3, DIRS_COLUMN, FOCUSED_HIGHLIGHT)
        wait_for_attribute(tmux, FIRST_ROW, FILES_COLUMN, HIGHLIGHT)
        tmux.mouse(FIRST_ROW, FILES_COLUMN + 1, button=65)  # down and up
        wait_for_attribute(tmux, FIRST_ROW + 2, FILES_COLUMN, FOCUSED_HIGHLIGHT)
        wait_for_attribute(tmux, FIRST_ROW + 3, DIRS_COLUMN, HIGHLIGHT)
        tmux.mouse(FIRST_ROW, FILES_COLUMN + 1, button=64)
        wait_for_attribute(tmux, FIRST_ROW, FILES_COLUMN, FOCUSED_HIGHLIGHT)
        # Each click waits for the one before to show, as a person's would: clicks closer
        # together than the double-click time make one double click.
        tmux.click(FIRST_ROW + 2, FILES_COLUMN + 1)
        wait_for_attribute(tmux, FIRST_ROW + 2, FILES_COLUMN, FOCUSED_HIGHLIGHT)
        tmux.click(buttons["Tag"], 40)
        self.wait_for_tagged(tmux, [("lower.cla", root)])
        self.wait_for_files(tmux, FILES[:2])
        # A double click is the mouse-accept key: it opens a directory, tags a file.
        double = lambda row, column: tmux.send_bytes(
            (b"\x1b[M" + bytes([32, 32 + column, 32 + row]) +
             b"\x1b[M" + bytes([35, 32 + column, 32 + row])) * 2)
        double(FIRST_ROW + 4, DIRS_COLUMN + 1)
        self.wait_for_directory(tmux, src)
        self.wait_for_files(tmux, ["A1.CLA", "MAIN.CLA"])
        double(FIRST_ROW + 1, FILES_COLUMN + 1)
        self.wait_for_tagged(tmux, [("lower.cla", root), ("MAIN.CLA", src)])
        double(FIRST_ROW, DIRS_COLUMN + 1)
        self.wait_for_directory(tmux, root)
        tmux.send_keys("M-g", "End")
        wait_for_attribute(tmux, FIRST_ROW + 1, TAGGED_COLUMN, FOCUSED_HIGHLIGHT)
        tmux.click(FIRST_ROW, TAGGED_COLUMN + 1)
        wait_for_attribute(tmux, FIRST_ROW, TAGGED_COLUMN, FOCUSED_HIGHLIGHT)
        tmux.click(buttons["Untag"], 41)
        self.wait_for_tagged(tmux, [("MAIN.CLA", src)])
        self.wait_for_files(tmux, FILES)
        tmux.click(buttons["Tag All"], 40)
        self.wait_for_files(tmux, [])
        self.wait_for_tagged(tmux, [(name, root) for name in FILES] + [("MAIN.CLA", src)])
        tmux.click(buttons["Untag All"], 40)
        self.wait_for_tagged(tmux, [])
        self.wait_for_files(tmux, FILES)
        tmux.click(buttons["Cancel"], 48)
        self.assert_ended(tmux)


class TypeAheadTest(TagFilesTest):
    def test_a_stray_letter_in_the_file_list_does_not_end_the_program(self):
        tmux = self.open_dialog()
        # "c" would be Cancel's hot key, "n" Untag All's, "a" Tag All's: on the file list each
        # only moves the highlight (no name starts with them here).
        tmux.send_keys("Space")
        self.wait_for_tagged(tmux, [("MAIN.CLA", self.path())])
        tmux.send_keys("c", "n", "a")
        tmux.send_keys("l")  # lower.cla: type-ahead still answers, so the letters were read
        wait_for_attribute(tmux, FIRST_ROW + 1, FILES_COLUMN, FOCUSED_HIGHLIGHT)
        self.assertIn(DIALOG_TITLE, tmux.line(1))
        self.assertEqual(self.tagged(tmux), [("MAIN.CLA", self.path()[:13])])
        self.assertEqual(self.files(tmux), list(FILES[1:]))
        tmux.send_keys("m", "Space")  # Mixed.Cla, the next name with "m"
        self.wait_for_tagged(tmux, [("MAIN.CLA", self.path()), ("Mixed.Cla", self.path())])
        tmux.send_keys("M-c")
        self.assert_ended(tmux)

    def test_names_of_one_letter_in_turn_and_utf8_names(self):
        for name in ("caf\u00e9.cla", "cat.cla", "cow.cla"):
            self.write(name)
        tmux = self.open_dialog()
        files = ["MAIN.CLA", "Mixed.Cla", "caf\u00e9.cla", "cat.cla", "cow.cla", "lower.cla"]
        self.wait_for_files(tmux, files)
        for expected in ("caf\u00e9.cla", "cat.cla", "cow.cla", "caf\u00e9.cla"):
            tmux.send_keys("C")  # case does not count
            row = FIRST_ROW + files.index(expected)
            wait_for_attribute(tmux, row, FILES_COLUMN, FOCUSED_HIGHLIGHT)
        tmux.send_keys("Escape")
        self.assert_ended(tmux)


class DumbTerminalTest(TemporaryDirectoryTest):
    def test_a_terminal_that_cannot_place_the_cursor_is_refused(self):
        command = shell_wrapped(["env", "TERM=dumb", QUILLET])
        with TmuxSession(command, rows=25, cwd=self.directory) as tmux:
            tmux.wait_for("[exit 2]")
            unwrapped = tmux.transcript().replace("\n", "")  # the message wraps at 80 columns
            self.assertIn("quillet: cannot start the interactive program: the terminal type "
                          "'dumb' cannot place the cursor", unwrapped)


if __name__ == "__main__":
    unittest.main()
