"""The manual page as troff renders it, for the terminal and as the Windows ZIP's ASCII text:
without a word from troff, since each warning is text lost or garbled in what a reader sees."""
import os
import re
import subprocess
import tempfile
import unittest

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PAGE = os.path.join(TOP, "docs", "quillet.1")
WINDOWS = os.path.join(TOP, "packaging", "windows")
GROFF = os.environ.get("GROFF", "groff")
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")
# Characters that troff's ASCII device writes as such; every other one the page draws needs a
# stand-in of its own in the Windows preface.
ASCII_ALREADY = {"lq", "rq", "dq", "aq", "oq", "cq", "em", "en", "hy", "mi"}


def terminal_text():
    """(text, standard error) of the page for a UTF-8 terminal, as man shows it."""
    done = subprocess.run([GROFF, "-man", "-Tutf8", "-ww", "-P-c", "-P-b", "-P-o", "-P-u", PAGE],
                          capture_output=True)
    return done.stdout.decode("utf-8"), done.stderr.decode("utf-8", "replace")


def zip_text():
    """(text, what went wrong) of the page as the Windows build renders it for the ZIP."""
    with tempfile.TemporaryDirectory() as scratch:
        output = os.path.join(scratch, "quillet.ascii")
        done = subprocess.run([CMAKE, "-DGROFF=" + GROFF, "-DINPUT=" + PAGE,
                               "-DPREFACE=" + os.path.join(WINDOWS, "windows_preface.man"),
                               "-DOUTPUT=" + output, "-P", os.path.join(WINDOWS, "manual_text.cmake")],
                              capture_output=True)
        failure = done.stderr.decode("utf-8", "replace") if done.returncode else ""
        text = open(output, encoding="ascii").read() if os.path.exists(output) else ""
    return text, failure


def as_read(text):
    """The words as a reader takes them: no line breaks or justification, ASCII hyphens."""
    return re.sub(r"\s+", " ", text.replace("\u2212", "-").replace("\u2010", "-"))


class ManualTest(unittest.TestCase):
    def test_the_source_holds_no_form_feed(self):
        with open(PAGE, "rb") as f:
            self.assertNotIn(b"\x0c", f.read())

    def test_both_renders_are_clean_and_whole(self):
        for device, render, shown in [
                ("utf8", terminal_text, ["--color=WHEN.", "ends in \u00bb;", "becomes U+2500, \u201c\u2500\u201d"]),
                ("ascii", zip_text, ["--color=WHEN.", "ends in >>;", 'becomes U+2500, "-"',
                                     "becomes U+2190, \"<-\"", "ON WINDOWS", "WINDOWS.txt beside it"])]:
            with self.subTest(device=device):
                text, troubles = render()
                self.assertEqual(troubles, "")
                for words in shown:
                    self.assertIn(words, as_read(text))

    def test_every_character_drawn_has_a_stand_in_in_the_zip(self):
        with open(PAGE, encoding="utf-8") as f:
            page = f.read()
        with open(os.path.join(WINDOWS, "windows_preface.man"), encoding="ascii") as f:
            preface = f.read()
        special = r"\\\((\S\S)|\\\[([^\]]+)\]"
        drawn = {a or b for a, b in re.findall(special, page)} - ASCII_ALREADY
        standing_in = {a or b for a, b in re.findall(r"^\.char " + special, preface, re.M)}
        self.assertTrue(drawn)
        self.assertEqual(drawn - standing_in, set())


if __name__ == "__main__":
    unittest.main()
