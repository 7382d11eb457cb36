"""End-to-end tests of the whole interactive program in tmux, as a person uses it: Main, the
tag-files dialog, the destination dialog, the report run and the viewer.

After every run the source files are unchanged, the terminal is back in its ordinary modes and
the exit status is the expected one."""

import hashlib
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import unittest

from tmux_harness import TmuxSession, shell_wrapped, stty_is_sane

QUILLET = os.environ.get("QUILLET_BINARY", "quillet")
NAME = os.path.basename(QUILLET)
HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.normpath(os.path.join(HERE, "..", "..", "examples"))

# The destination dialog's radio buttons on a 25-line display (window at row 13, column 17).
FILE_RADIO = (17, 22)
SCREEN_RADIO = (17, 32)
LPT2_RADIO = (15, 32)


def checksums(root):
    sums = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                sums[path] = hashlib.sha256(f.read()).hexdigest()
    return sums


def batch_report(files, output, include_empty=False):
    """The batch command's report of `files` (full paths), as bytes."""
    arguments = [QUILLET, "report", "-o", output] + (["--include-empty"] if include_empty else [])
    subprocess.run(arguments + ["--"] + files, stderr=subprocess.DEVNULL, check=False)
    with open(output, "rb") as f:
        return f.read()


def write_long_source(path, embed_lines=300000):
    """One procedure whose single embed block runs for `embed_lines` lines: a long report."""
    lines = ["Long  PROCEDURE", "  CODE", "  EMBED(~~~~Long~~~~)"]
    lines += ["  Total += Count * %d ! one line of a long block" % i for i in range(embed_lines)]
    lines += ["  ENDEMBED"]
    with open(path, "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


class SlowPrinter:
    """A FIFO mapped to a printer port that the test reads at its own pace, so that the
    printing is still going on whenever the test wants it to be."""

    def __init__(self, directory):
        self.path = os.path.join(directory, "printer.fifo")
        os.mkfifo(self.path)
        self.reader = os.open(self.path, os.O_RDONLY | os.O_NONBLOCK)
        self.received = bytearray()

    def close(self):
        os.close(self.reader)

    def take(self, limit=4096):
        """Reads what the program has written, up to `limit` bytes; False at the end."""
        try:
            chunk = os.read(self.reader, limit)
        except BlockingIOError:
            return True
        self.received += chunk
        return bool(chunk)

    def drain_in_background(self):
        os.set_blocking(self.reader, True)
        thread = threading.Thread(target=lambda: [None for _ in iter(self.take, False)])
        thread.start()
        return thread


class ProgramTest(unittest.TestCase):
    """A work directory with sources under `src` and room for outputs under `out`."""

    def setUp(self):
        # Short, so the tag-files dialog shows the whole directory.
        self.work = tempfile.mkdtemp(prefix="qe", dir="/tmp")
        self.src = os.path.join(self.work, "src")
        self.out = os.path.join(self.work, "out")
        os.makedirs(os.path.join(self.src, "sub"))
        os.makedirs(self.out)
        shutil.copy(os.path.join(EXAMPLES, "ORDCUST.CLA"), self.src)
        shutil.copy(os.path.join(EXAMPLES, "ORDERS.CLA"), os.path.join(self.src, "sub"))
        shutil.copy(os.path.join(EXAMPLES, "ORDFUNC.CLA"), os.path.join(self.src, "sub"))
        self.sums = None

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def start(self, env=None):
        self.sums = checksums(self.src)
        tmux = TmuxSession(shell_wrapped([QUILLET]), rows=25, cwd=self.src, env=env)
        tmux.wait_for("Quillet version 1.0", row=1)
        return tmux

    def finish(self, tmux, status=0):
        """Waits for the end; checks the status, the terminal and the sources."""
        # The shell's report scrolls the top rows into the history: read the transcript.
        tmux.wait_until(tmux.is_dead, timeout=60, what="the shell to end")
        self.assertIn("[exit %d]" % status, tmux.transcript())
        self.assertEqual(tmux.terminal_modes(),
                         {"alternate": False, "mouse": False, "keypad": False})
        screen = tmux.transcript()
        self.assertTrue(stty_is_sane(screen), screen)
        self.assertNotIn("Quillet version 1.0", screen)
        if self.sums is not None:
            self.assertEqual(checksums(self.src), self.sums, "a source file changed")

    def outputs(self):
        return sorted(os.listdir(self.out))

    # -- the windows, as a person goes through them ------------------------------------------
    def to_tag_files(self, tmux, skip_empty=True):
        if not skip_empty:
            tmux.send_keys("Space")  # the check box has the focus
            tmux.wait_for("[ ] Skip procedures with no embeds")
        tmux.send_keys("Enter")
        tmux.wait_for("Tag Files for Processing")
        tmux.wait_for("ORDCUST.CLA")

    def tag_all_here_and_in_sub(self, tmux):
        """Tags the top directory's file, then every file of sub/; Ok. The queue order."""
        tmux.send_keys("Space")  # the file list has the focus: tags ORDCUST.CLA
        tmux.wait_for(re.compile(r"ORDCUST\.CLA +/"))
        tmux.send_keys("BTab", "Down", "Enter")  # the directory list: into sub/
        tmux.wait_for("Directory: %s/sub/" % self.src)
        tmux.wait_for("ORDERS.CLA")
        tmux.send_keys("M-a")  # Tag All
        tmux.wait_for(re.compile(r"ORDFUNC\.CLA +/"))
        tmux.send_keys("M-o")
        tmux.wait_for("Destination:")
        return [os.path.join(self.src, "ORDCUST.CLA"), os.path.join(self.src, "sub", "ORDERS.CLA"),
                os.path.join(self.src, "sub", "ORDFUNC.CLA")]

    def tag_one(self, tmux):
        tmux.send_keys("Space")
        tmux.wait_for(re.compile(r"ORDCUST\.CLA +/"))
        tmux.send_keys("M-o")
        tmux.wait_for("Destination:")

    def pick(self, tmux, place, device):
        tmux.click(*place)
        tmux.wait_for("(•) " + device)

    def report_to_lpt2(self, device):
        """One file tagged, LPT2 (mapped to `device`) picked and Ok pressed."""
        tmux = self.start(env={"QUILLET_LPT2": device})
        self.to_tag_files(tmux)
        self.tag_one(tmux)
        self.pick(tmux, LPT2_RADIO, "LPT2")
        tmux.send_keys("M-o")
        return tmux

    def choose_file(self, tmux, path):
        self.pick(tmux, FILE_RADIO, "FILE")
        tmux.send_text(path)
        tmux.wait_for(path[-31:])  # the entry shows the end of what was typed
        tmux.send_keys("Enter")  # completes the name and presses Ok

    def choose_screen(self, tmux):
        self.pick(tmux, SCREEN_RADIO, "SCREEN")
        tmux.send_keys("M-o")

    def leave_viewer(self, tmux, path):
        tmux.wait_for("Viewing: " + path, timeout=30)
        tmux.send_keys("Escape")  # Exit


class CancelTest(ProgramTest):
    def test_cancel_at_main_ends_at_once(self):
        tmux = self.start()
        with tmux:
            tmux.send_keys("Escape")
            self.finish(tmux)
            self.assertNotIn("Tag Files", tmux.transcript())
        self.assertEqual(self.outputs(), [])

    def test_cancel_in_the_tag_files_dialog_asks_for_no_destination(self):
        tmux = self.start()
        with tmux:
            self.to_tag_files(tmux)
            tmux.send_keys("Escape")
            self.finish(tmux)
            self.assertNotIn("Destination:", tmux.transcript())
        self.assertEqual(sorted(os.listdir(self.src)), ["ORDCUST.CLA", "sub"])

    def test_cancel_in_the_destination_dialog_makes_no_report(self):
        tmux = self.start(env={"CLATMP": self.out})
        with tmux:
            self.to_tag_files(tmux)
            self.tag_one(tmux)
            tmux.send_keys("Escape")
            self.finish(tmux)
            screen = tmux.transcript()
            self.assertNotIn("Generating Report", screen)
            self.assertNotIn("Viewing:", screen)
        self.assertEqual(self.outputs(), [])
        self.assertEqual(sorted(os.listdir(self.src)), ["ORDCUST.CLA", "sub"])

    def test_printer_off_line_is_told_and_ends_the_report(self):
        missing = os.path.join(self.work, "no-such-dir", "lp")
        tmux = self.report_to_lpt2(missing)
        with tmux:
            tmux.wait_for("The Printer is OffLine!")
            tmux.wait_for("Please Correct the Situation!")
            tmux.send_keys("Enter")
            self.finish(tmux)
            self.assertNotIn("Generating Report", tmux.transcript())
        self.assertEqual(self.outputs(), [])


class SlipTest(ProgramTest):
    def printer_env(self):
        """Every way to print lands in out/, so that a slip that printed shows there."""
        return {"QUILLET_PRINTER": os.path.join(self.out, "printer.out"),
                "QUILLET_LPT1": os.path.join(self.out, "lpt1.out")}

    def test_keys_typed_as_the_program_ends_do_not_reach_the_shell(self):
        # What is left in the terminal's input after the program is read without waiting.
        after = ('stty -icanon min 0 time 0; echo "[left: $(dd bs=1 count=64 2>/dev/null)]"; '
                 'echo "[exit 0]"; stty sane; stty -a')
        tmux = TmuxSession(shell_wrapped([QUILLET], after=after), rows=25, cwd=self.src)
        with tmux:
            tmux.wait_for("Quillet version 1.0", row=1)
            tmux.send_text("cxyz")  # Cancel's letter in Main, and keys typed on
            tmux.wait_until(tmux.is_dead, timeout=60, what="the shell to end")
            self.assertIn("[left: ]", tmux.transcript())

    def test_a_name_typed_over_the_file_radio_prints_nothing(self):
        tmux = self.start(env=self.printer_env())
        with tmux:
            self.to_tag_files(tmux)
            self.tag_one(tmux)
            tmux.send_keys(*["Right"] * 8)  # FILE highlighted, not picked
            tmux.send_text("report.txt")
            tmux.send_keys("Space")  # picks the highlighted radio: still FILE, the dialog open
            tmux.wait_for("(•) FILE")
            self.assertIn("Destination:", tmux.screen())
            tmux.send_keys("Escape")
            self.finish(tmux)
            self.assertNotIn("t.txt", tmux.transcript())  # nothing reached the shell
        self.assertEqual(self.outputs(), [])


class FileReportTest(ProgramTest):
    def test_printer_port_mapped_to_a_file_gets_the_report_and_no_viewer(self):
        printer = os.path.join(self.out, "lpt2.out")
        open(printer, "wb").close()  # a port is opened, never created
        tmux = self.report_to_lpt2(printer)
        with tmux:
            self.finish(tmux)
            self.assertNotIn("Viewing:", tmux.transcript())
        files = [os.path.join(self.src, "ORDCUST.CLA")]
        with open(printer, "rb") as f:
            self.assertEqual(f.read(), batch_report(files, os.path.join(self.work, "b.txt")))

    def test_files_of_two_directories_to_a_typed_file_name_match_the_batch_report(self):
        report = os.path.join(self.out, "embeds.txt")
        tmux = self.start()
        with tmux:
            self.to_tag_files(tmux)
            files = self.tag_all_here_and_in_sub(tmux)
            self.choose_file(tmux, report)
            self.leave_viewer(tmux, report)
            self.finish(tmux)
        expected = batch_report(files, os.path.join(self.work, "batch.txt"))
        with open(report, "rb") as f:
            self.assertEqual(f.read(), expected)

    def test_cleared_check_box_lists_procedures_without_embeds(self):
        report = os.path.join(self.out, "all.txt")
        tmux = self.start()
        with tmux:
            self.to_tag_files(tmux, skip_empty=False)
            self.tag_one(tmux)
            self.choose_file(tmux, report)
            self.leave_viewer(tmux, report)
            self.finish(tmux)
        files = [os.path.join(self.src, "ORDCUST.CLA")]
        with_empty = batch_report(files, os.path.join(self.work, "b1.txt"), include_empty=True)
        without = batch_report(files, os.path.join(self.work, "b2.txt"))
        self.assertNotEqual(with_empty, without)
        with open(report, "rb") as f:
            self.assertEqual(f.read(), with_empty)

    def test_tagged_file_deleted_before_the_run_gives_its_error_page(self):
        report = os.path.join(self.out, "r.txt")
        tmux = self.start()
        with tmux:
            self.to_tag_files(tmux)
            files = self.tag_all_here_and_in_sub(tmux)
            os.remove(files[1])
            self.sums = checksums(self.src)
            self.choose_file(tmux, report)
            self.leave_viewer(tmux, report)
            self.finish(tmux)
        with open(report, "rb") as f:
            written = f.read()
        self.assertIn(b"*** Error: Failed to open the file. Error 2: No such file or directory",
                      written)
        self.assertEqual(written, batch_report(files, os.path.join(self.work, "batch.txt")))


class ScreenReportTest(ProgramTest):
    def test_screen_report_goes_to_a_temporary_file_in_clatmp_which_is_removed(self):
        tmux = self.start(env={"CLATMP": self.out})
        with tmux:
            self.to_tag_files(tmux)
            self.tag_one(tmux)
            self.choose_screen(tmux)
            self.leave_viewer(tmux, os.path.join(self.out, "RPT00001.$$$"))
            self.finish(tmux)
        self.assertEqual(self.outputs(), [])


    def test_signal_while_viewing_removes_the_temporary_file(self):
        tmux = self.start(env={"CLATMP": self.out})
        with tmux:
            self.to_tag_files(tmux)
            self.tag_one(tmux)
            self.choose_screen(tmux)
            tmux.wait_for("Viewing: " + os.path.join(self.out, "RPT00001.$$$"))
            self.assertEqual(self.outputs(), ["RPT00001.$$$"])
            tmux.kill(signal.SIGTERM, name=NAME)
            self.finish(tmux, status=128 + signal.SIGTERM)
        self.assertEqual(self.outputs(), [])


class LongReportTest(ProgramTest):
    """A report that lasts until the test lets it end, on any machine: it goes to a printer
    port whose reader takes nothing, so the run waits for it."""

    def setUp(self):
        super().setUp()
        os.remove(os.path.join(self.src, "ORDCUST.CLA"))
        write_long_source(os.path.join(self.src, "ORDCUST.CLA"), 100000)  # far more than a pipe
        self.printer = SlowPrinter(self.work)
        self.addCleanup(self.printer.close)

    def start_long_report(self):
        tmux = self.start(env={"QUILLET_LPT2": self.printer.path, "CLATMP": self.out})
        self.to_tag_files(tmux)
        self.tag_one(tmux)
        self.pick(tmux, LPT2_RADIO, "LPT2")
        tmux.send_keys("M-o")
        tmux.wait_for("Generating Report")
        tmux.wait_for("Processing %s/ORDCUST.CLA" % self.src, row=25)
        return tmux

    def test_esc_stops_the_report_that_waits_for_the_printer_without_an_error(self):
        tmux = self.start_long_report()
        with tmux:
            # The progress window's place says why nothing moves, and how to stop.
            tmux.wait_for("It takes no data.", timeout=10)
            tmux.wait_for("Esc stops the run.")
            self.assertIn("LPT2", tmux.screen())
            tmux.send_keys("Escape")
            self.finish(tmux)
            transcript = tmux.transcript()
            self.assertNotIn("Viewing:", transcript)
            self.assertNotIn("Could Not Be Written", transcript)
            self.assertNotIn("Operation canceled", transcript)
        while self.printer.take():
            pass
        self.assertLess(len(self.printer.received), 1000000)
        self.assertEqual(self.outputs(), [])

    def test_termination_signal_once_a_screen_report_started_removes_its_temporary_file(self):
        # Whether the run is still going or the viewer already has it (announcing a large file
        # or showing it), the file goes.
        after_the_dialog = ("Generating Report", "This is a large file", "Viewing:")
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                tmux = self.start(env={"CLATMP": self.out})
                with tmux:
                    self.to_tag_files(tmux)
                    self.tag_one(tmux)
                    self.choose_screen(tmux)
                    tmux.wait_until(lambda: any(text in tmux.screen() for text in after_the_dialog),
                                    timeout=30, what="the run or its viewer")
                    self.assertEqual(self.outputs(), ["RPT00001.$$$"])
                    tmux.kill(sig, name=NAME)
                    self.finish(tmux, status=128 + sig)
                self.assertEqual(self.outputs(), [])


if __name__ == "__main__":
    unittest.main()
