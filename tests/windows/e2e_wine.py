"""quillet.exe under Wine in tmux: start, the Main window, the tag-files dialog, a SCREEN
report in the viewer, Esc out. Wine's console draws on the terminal itself, with its own
colours, so this looks at the texts only; the cells and attributes are tested headless.

Environment: QUILLET_EXE, WINE, and Wine's WINEPREFIX and WINEDEBUG."""

import os
import re
import shlex
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
from tmux_harness import TmuxSession, stty_is_sane  # noqa: E402

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
# Wine starts slowly, the first time in a new prefix most of all.
TIMEOUT = 60


def windows_path(path):
    """The Unix path as Wine's Z: drive shows it."""
    return "Z:" + os.path.realpath(path).replace("/", "\\")


class WineConsoleTest(unittest.TestCase):
    def test_main_window_tag_files_and_a_screen_report_in_the_viewer(self):
        with tempfile.TemporaryDirectory(prefix="quillet-wine-") as temp:
            command = "%s %s; echo \"[exit $?]\"; stty -a" % (
                shlex.quote(os.environ["WINE"]), shlex.quote(os.environ["QUILLET_EXE"]))
            wine_settings = ("WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES")
            env = {name: os.environ[name] for name in wine_settings if name in os.environ}
            env["CLATMP"] = windows_path(temp)
            with TmuxSession(["sh", "-c", command], rows=30, columns=80, env=env,
                             cwd=EXAMPLES) as tmux:
                tmux.wait_for("Quillet version 1.0", timeout=TIMEOUT)
                tmux.wait_for("This program prints the embedded codes in the specified .CLA files.")
                tmux.wait_for(re.compile(r"\[X\] Skip procedures with no embeds"))

                tmux.send_keys("Enter")
                tmux.wait_for("Tag Files for Processing")
                tmux.wait_for(re.compile(r"Directory: Z:\\.*\\examples\\"))
                # The parent entry, with the system's separator.
                tmux.wait_for(re.compile(r"\.\.\\ "))
                for name in ("ORDCUST.CLA", "ORDERS.CLA", "ORDFUNC.CLA"):
                    tmux.wait_for(name)

                tmux.send_keys("Tab", "a")  # Tag All from the file list
                tmux.wait_for(re.compile(r"ORDFUNC\.CLA +Z:\\"))
                tmux.send_keys("o")
                tmux.wait_for("Destination:")
                tmux.send_keys(*["Right"] * 9, "Space")
                tmux.wait_for(re.compile(r"\(•\) SCREEN"))
                tmux.send_keys("o")
                tmux.wait_for(re.compile(r"Viewing: .*RPT00001\.\$\$\$"))
                tmux.wait_for("Procedure Name: BrowseCustomers")
                tmux.wait_for(re.compile(r"File Name: Z:\\.*\\ORDCUST\.CLA"))
                self.assertEqual(os.listdir(temp), ["RPT00001.$$$"])

                # Exit leaves the viewer and ends the program. Wine's console does not draw
                # the user's screen buffer again when it becomes active: the last screen
                # stays on the terminal.
                tmux.send_keys("Escape")
                tmux.wait_for(re.compile(r"\[exit 0\]"))
                tmux.wait_until(tmux.is_dead, what="the shell to end")
                self.assertTrue(stty_is_sane(tmux.transcript()), tmux.transcript())
            self.assertEqual(os.listdir(temp), [])  # the temporary report is removed


if __name__ == "__main__":
    unittest.main()
