"""End-to-end tests of the terminal back end through terminal_demo, in tmux."""

import os
import re
import signal
import subprocess
import unittest

from tmux_harness import TmuxSession, assert_terminal_restored, pc_colours, shell_wrapped

DEMO = os.environ.get("TERMINAL_DEMO", "terminal_demo")
NAME = os.path.basename(DEMO)

LOW_GLYPHS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def glyph(byte):
    if byte < 0x20:
        return LOW_GLYPHS[byte]
    if byte == 0x7F:
        return "⌂"
    return bytes([byte]).decode("cp437")


def start(rows=25, columns=80, **options):
    tmux = TmuxSession([DEMO], rows=rows, columns=columns, **options)
    tmux.wait_for("ready")
    return tmux


class GlyphsAndColoursTest(unittest.TestCase):
    def assert_glyphs(self, tmux):
        lines = tmux.lines()
        for high in range(16):
            expected = "".join(glyph(high * 16 + low) for low in range(16))
            self.assertEqual(lines[2 + high][:16], expected, "glyph row %X" % high)

    def test_every_glyph_is_drawn(self):
        with start() as tmux:
            self.assert_glyphs(tmux)

    def test_glyphs_are_drawn_under_the_plain_c_locale(self):
        with start(unset=("LANG", "LC_ALL", "LC_CTYPE")) as tmux:
            self.assert_glyphs(tmux)

    def test_each_attribute_has_its_colours(self):
        with start() as tmux:
            for background in range(16):
                cells = tmux.cells(3 + background)[20:36]
                for foreground, cell in enumerate(cells):
                    attr = background << 4 | foreground
                    self.assertEqual(cell.char, "0123456789ABCDEF"[foreground])
                    self.assertEqual((cell.fg, cell.bg), pc_colours(attr), "attr %02X" % attr)
                    self.assertFalse(cell.bold or cell.blink, "attr %02X" % attr)
            title = tmux.cells(1)[1]
            self.assertEqual((title.char, title.fg, title.bg), ("T", 15, 4))

    def test_eight_colour_terminal_uses_bold_and_dark_backgrounds(self):
        with start(env={"TERM": "xterm"}) as tmux:
            row = tmux.cells(3 + 0x9)  # background light blue
            yellow = row[20 + 0xE]
            self.assertEqual((yellow.fg, yellow.bg, yellow.bold, yellow.blink), (3, 4, True, False))
            grey = row[20 + 0x7]
            self.assertEqual((grey.fg, grey.bg, grey.bold), (7, 4, False))


class KeysTest(unittest.TestCase):
    def test_keys_decode_to_the_runtime_codes(self):
        cases = [
            (["Escape"], 0x100),
            (["M-x"], 0x458),
            (["M-X"], 0x458),
            (["KP+"], 0x10B),
            (["KP-"], 0x108),
            (["+"], 0x02B),
            (["Enter"], 0x101),
            (["KPEnter"], 0x101),
            (["Tab"], 0x103),
            (["BTab"], 0x203),
            (["Up"], 0x204),
            (["Down"], 0x205),
            (["Left"], 0x206),
            (["Right"], 0x207),
            (["PPage"], 0x208),
            (["NPage"], 0x209),
            (["Home"], 0x20A),
            (["End"], 0x20B),
            (["BSpace"], 0x20C),
            (["DC"], 0x20D),
            (["IC"], 0x20E),
            (["F1"], 0x221),
            (["F12"], 0x22C),
            (["S-Up"], 0x204),
            (["a"], 0x061),
            (["C-a"], 0x001),
            (["é"], 0x082),
        ]
        with start() as tmux:
            for count, (keys, code) in enumerate(cases, 1):
                tmux.send_keys(*keys)
                tmux.wait_for("#%d key 0x%03X" % (count, code), row=20)
            count += 1
            tmux.send_bytes(b"\x1bO2k")  # Shift with keypad +
            tmux.wait_for("#%d key 0x116" % count, row=20)
            count += 1
            tmux.send_bytes(b"\x1bO2m")
            tmux.wait_for("#%d key 0x115" % count, row=20)

    def test_alt_needs_the_letter_at_once(self):
        with start() as tmux:
            tmux.send_keys("Escape")
            tmux.wait_for("#1 key 0x100", row=20)
            tmux.send_keys("x")
            tmux.wait_for("#2 key 0x078", row=20)


class MouseTest(unittest.TestCase):
    def test_click_wheel_and_double_click(self):
        with start() as tmux:
            tmux.click(6, 11)
            tmux.wait_for("#1 mouse click row 6 col 11", row=20)
            tmux.mouse(7, 12, button=64)
            tmux.wait_for("#2 mouse wheel-up row 7 col 12", row=20)
            tmux.mouse(7, 12, button=65)
            tmux.wait_for("#3 mouse wheel-down row 7 col 12", row=20)
            tmux.send_bytes(b"\x1b[M +&\x1b[M#+&" * 2)
            tmux.wait_for(re.compile(r"mouse double row 6 col 11"), row=20)

    def test_press_and_release_apart(self):
        with start() as tmux:
            tmux.mouse(25, 80)
            tmux.wait_for("#1 mouse press row 25 col 80", row=20)
            tmux.mouse(25, 80, button=3)
            tmux.wait_for("#2 mouse release row 25 col 80", row=20)

    def test_clicks_beside_the_display_are_ignored(self):
        with start(columns=100) as tmux:
            tmux.click(3, 90)
            tmux.send_keys("z")
            tmux.wait_for("#1 key 0x07A", row=20)


class ResizeTest(unittest.TestCase):
    def test_starts_at_fifty_lines(self):
        with start(rows=50) as tmux:
            tmux.wait_for("Display 80x50 bottom", row=50)

    def test_grows_shrinks_below_the_minimum_and_comes_back(self):
        with start() as tmux:
            tmux.wait_for("Display 80x25 bottom", row=25)
            tmux.resize(80, 50)
            tmux.wait_for("Display 80x50 bottom", row=50)
            self.assertNotIn("Display", tmux.line(25))
            self.assertEqual(tmux.line(3)[:16], "".join(glyph(b) for b in range(16)))

            tmux.resize(70, 20)
            tmux.wait_for("This terminal is 70x20.", row=1)
            self.assertIn("Please make it at least 80 columns by 24 lines.",
                          " ".join(tmux.screen().split()))
            tmux.send_keys("z")  # not for a display nobody can see

            tmux.resize(80, 25)
            tmux.wait_for("Display 80x25 bottom", row=25)
            self.assertNotIn("Please make it", tmux.screen())
            self.assertIn("Terminal demo", tmux.line(1))
            self.assertNotIn("key 0x07A", tmux.line(20))

    def test_larger_terminal_keeps_the_display_top_left(self):
        with start(rows=60, columns=100) as tmux:
            tmux.wait_for("Display 80x50 bottom", row=50)
            lines = tmux.lines()
            self.assertEqual(len(lines), 60)
            self.assertTrue(all(line[80:].strip() == "" for line in lines))
            self.assertTrue(all(line.strip() == "" for line in lines[50:]))


class SignalsTest(unittest.TestCase):
    def run_and_end(self, end, expected_status):
        """Ends the demo with `end`; `expected_status` is a number, or a predicate of one."""
        command = shell_wrapped([DEMO], before='echo MARK-BEFORE')
        with TmuxSession(command) as tmux:
            tmux.wait_for("ready")
            self.assertTrue(all(tmux.terminal_modes().values()))
            end(tmux)
            if callable(expected_status):
                status = int(tmux.wait_for(re.compile(r"\[exit (\d+)\]")).group(1))
                self.assertTrue(expected_status(status), status)
            else:
                tmux.wait_for("[exit %d]" % expected_status)
            screen = assert_terminal_restored(tmux)
            self.assertNotIn("Terminal demo", screen)
            return screen

    def test_termination_signals_restore_the_terminal_and_end_with_their_status(self):
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            with self.subTest(signal=sig.name):
                self.run_and_end(lambda tmux: tmux.kill(sig, name=NAME), 128 + sig)

    def test_normal_end(self):
        screen = self.run_and_end(lambda tmux: tmux.send_keys("q"), 0)
        self.assertIn("terminal_demo: ended", screen)

    def test_exit_without_closing_the_terminal_restores_it(self):
        self.run_and_end(lambda tmux: tmux.send_keys("X"), 3)

    def test_fatal_error_restores_the_terminal(self):
        self.run_and_end(lambda tmux: tmux.send_keys("T"), 128 + signal.SIGABRT)

    def test_crash_restores_the_terminal(self):
        # A sanitizer build reports the crash and aborts; otherwise the signal ends it.
        self.run_and_end(lambda tmux: tmux.send_keys("S"), lambda status: status != 0)

    def test_ctrl_c_is_a_key(self):
        with start() as tmux:
            tmux.send_keys("C-c")
            tmux.wait_for("#1 key 0x003", row=20)

    def test_bell(self):
        with start() as tmux:
            self.assertEqual(tmux.display("#{window_bell_flag}"), "0")
            tmux.send_keys("b")
            tmux.wait_until(lambda: tmux.display("#{window_bell_flag}") == "1", what="the bell")


class NoTerminalTest(unittest.TestCase):
    def test_without_a_terminal_it_says_so_and_exits_2(self):
        result = subprocess.run([DEMO], stdin=subprocess.DEVNULL, capture_output=True, text=True)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr, "terminal_demo: standard input and output must be a terminal\n")
        self.assertEqual(result.stdout, "")

    def test_output_redirected_away_from_the_terminal(self):
        command = shell_wrapped([DEMO], after='echo "[exit $?]"')
        command[-1] = command[-1].replace("; echo", " >/dev/null; echo", 1)
        with TmuxSession(command) as tmux:
            tmux.wait_for("[exit 2]")
            tmux.wait_until(tmux.is_dead, what="the shell to end")
            self.assertIn("terminal_demo: standard input and output must be a terminal",
                          tmux.transcript())


if __name__ == "__main__":
    unittest.main()
