"""Faults of the terminal and of the run's surroundings, end to end in tmux: a termination
signal in every window, a terminal resized or shrunk below 80x25 while a window or the report
is up, standard input or output that is no terminal, and a temporary directory or destination
that cannot be used.

After every run the terminal is as it was, no temporary report file is left behind and the
source files are unchanged."""

import os
import shlex
import shutil
import signal
import unittest

import interactive_test as interactive
from tmux_harness import TmuxSession, assert_terminal_restored, shell_wrapped

QUILLET = interactive.QUILLET
NAME = interactive.NAME
TITLE = "Quillet version 1.0"
COM4_RADIO = (16, 52)  # the destination dialog's COM4, by screen row and column
TEMP_NAME = "RPT00001.$$$"
TERMINATION_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
TOO_SMALL = "This terminal is 70x20."


class FaultTest(interactive.ProgramTest):
    """The program in a shell that marks the screen before and reports the status after."""

    def start(self, env=None, path=None, unset=()):
        self.sums = interactive.checksums(self.src)
        environment = {"CLATMP": self.out}
        environment.update(env or {})
        before = "echo MARK-BEFORE"
        if path is not None:
            before = "PATH=%s; %s" % (path, before)
        tmux = TmuxSession(shell_wrapped([QUILLET], before=before), cwd=self.src,
                           env=environment, unset=unset)
        try:
            tmux.wait_for(TITLE)
        except BaseException:
            tmux.close()
            raise
        return tmux

    def finish(self, tmux, status=0):
        """The status, the terminal as it was, no temporary file left, the sources unchanged."""
        tmux.wait_until(lambda: "[exit " in tmux.transcript(), timeout=60,
                        what="the shell's report")
        transcript = assert_terminal_restored(tmux)
        self.assertIn("[exit %d]" % status, transcript)
        self.assertNotIn(TITLE, transcript)
        self.assertNotIn(TEMP_NAME, self.outputs())
        self.assertNotIn(TEMP_NAME, os.listdir(self.src))
        self.assertEqual(interactive.checksums(self.src), self.sums, "a source file changed")
        return transcript

    def replace_source(self, embed_lines):
        os.remove(os.path.join(self.src, "ORDCUST.CLA"))
        interactive.write_long_source(os.path.join(self.src, "ORDCUST.CLA"), embed_lines)

    def to_destination(self, tmux):
        self.to_tag_files(tmux)
        self.tag_one(tmux)

    def screen_report(self, tmux):
        self.to_destination(tmux)
        self.choose_screen(tmux)

    def wait_for_message(self, tmux, first_line, error, file_line):
        """A message window: its first line, then the error and the file on the rows below."""
        tmux.wait_for(first_line)
        tmux.wait_for(error)
        lines = tmux.lines()
        row = next(i for i, line in enumerate(lines) if error in line)
        self.assertEqual(lines[row + 1].strip(" \u2588"), file_line[:45])

    def view_screen_report(self, tmux):
        self.screen_report(tmux)
        tmux.wait_for("Viewing: " + os.path.join(self.out, TEMP_NAME), timeout=30)
        self.assertEqual(self.outputs(), [TEMP_NAME])


class SignalInEveryWindowTest(FaultTest):
    """SIGINT, SIGTERM and SIGHUP in each window; Main and the report run have their own tests."""

    def reach_large_file_warning(self, tmux):
        # A report over 150 KB: the viewer warns before it loads, the temporary file in place.
        self.screen_report(tmux)
        tmux.wait_for("This is a large file and may take a while", timeout=30)
        self.assertEqual(self.outputs(), [TEMP_NAME])

    def reach_stop_window(self, tmux):
        # The report goes to a device the viewer refuses to read.
        self.to_destination(tmux)
        self.choose_file(tmux, "/dev/null")
        tmux.wait_for("System Status Window")
        tmux.wait_for("Cannot Locate Selected File")

    def reach_printer_message(self, tmux):
        self.to_destination(tmux)
        self.pick(tmux, interactive.LPT2_RADIO, "LPT2")
        tmux.send_keys("M-o")
        tmux.wait_for("The Printer is OffLine!")

    def test_each_signal_in_each_window_restores_and_removes_the_temporary_file(self):
        missing_printer = os.path.join(self.work, "no-such-dir", "lp")
        windows = (
            ("tag-files dialog", self.to_tag_files, None),
            ("destination dialog", self.to_destination, None),
            ("viewer", self.view_screen_report, None),
            ("large-file message", self.reach_large_file_warning, 3000),
            ("printer message", self.reach_printer_message, None),
            ("stop window", self.reach_stop_window, None),
        )
        for window, reach, embed_lines in windows:
            if embed_lines is not None:  # the windows after it keep the longer source
                self.replace_source(embed_lines)
            for sig in TERMINATION_SIGNALS:
                with self.subTest(window=window, signal=sig.name):
                    with self.start(env={"QUILLET_LPT2": missing_printer}) as tmux:
                        reach(tmux)
                        tmux.kill(sig, name=NAME)
                        self.finish(tmux, status=128 + sig)

    def test_halt_in_the_stop_window_ends_with_status_1(self):
        with self.start() as tmux:
            self.reach_stop_window(tmux)
            tmux.send_keys("M-h")
            self.finish(tmux, status=1)


class SlowPrinterTest(FaultTest):
    def setUp(self):
        super().setUp()
        self.printer = interactive.SlowPrinter(self.work)
        self.addCleanup(self.printer.close)

    def start_printing(self):
        self.replace_source(100000)  # a report of some megabytes: far more than a pipe holds
        tmux = self.start(env={"QUILLET_LPT2": self.printer.path})
        self.to_destination(tmux)
        self.pick(tmux, interactive.LPT2_RADIO, "LPT2")
        tmux.send_keys("M-o")
        # The first bytes: the report runs and waits for the printer.
        tmux.wait_until(lambda: self.printer.take() and self.printer.received,
                        what="the report to reach the printer")
        # Shown while the printer has taken no more than its first bytes.
        tmux.wait_for("Generating Report", row=20)
        return tmux

    def pump_until(self, tmux, condition, what):
        """Lets the printer take a little at a time until `condition` holds."""
        tmux.wait_until(lambda: (self.printer.take(), condition())[1], timeout=30, what=what)

    def test_signal_while_the_printer_takes_nothing_ends_at_once(self):
        for sig in TERMINATION_SIGNALS:
            with self.subTest(signal=sig.name):
                with self.start_printing() as tmux:
                    tmux.kill(sig, name=NAME)
                    # Well within the time the program waits for a stalled device.
                    tmux.wait_until(lambda: "[exit " in tmux.transcript(), timeout=5,
                                    what="the program to end")
                    self.finish(tmux, status=128 + sig)
                while self.printer.take():  # what the ended run left in the pipe
                    pass
                self.printer.received.clear()

    def test_signal_while_the_viewer_prints_to_a_printer_that_takes_nothing(self):
        self.replace_source(3000)  # a report of 160 KB: more than a pipe holds
        for sig in TERMINATION_SIGNALS:
            with self.subTest(signal=sig.name):
                with self.start(env={"QUILLET_LPT1": self.printer.path}) as tmux:
                    self.screen_report(tmux)
                    tmux.wait_for("This is a large file and may take a while", timeout=30)
                    tmux.send_keys("Enter")
                    tmux.wait_for("Viewing: " + os.path.join(self.out, TEMP_NAME), timeout=30)
                    tmux.send_keys("p")
                    tmux.wait_for("Print to:")
                    tmux.send_keys("Enter")  # LPT1
                    tmux.wait_until(lambda: self.printer.take() and self.printer.received,
                                    what="the printout to start")
                    tmux.kill(sig, name=NAME)
                    tmux.wait_until(lambda: "[exit " in tmux.transcript(), timeout=5,
                                    what="the program to end")
                    self.finish(tmux, status=128 + sig)
                while self.printer.take():
                    pass
                self.printer.received.clear()

    def test_shrunk_and_grown_during_the_report_prints_it_whole(self):
        with self.start_printing() as tmux:
            tmux.resize(70, 20)
            self.pump_until(tmux, lambda: TOO_SMALL in tmux.screen(), "the small-terminal notice")
            tmux.resize(100, 40)
            # The display follows the terminal: 40 lines, Main centred, the progress below.
            self.pump_until(tmux, lambda: TITLE in tmux.line(9) and
                            "Generating Report" in tmux.screen() and
                            TOO_SMALL not in tmux.screen(), "the report's windows again")
            tmux.resize(80, 25)
            self.pump_until(tmux, lambda: TITLE in tmux.line(1) and
                            "Generating Report" in tmux.line(20), "the 25-line layout")
            drain = self.printer.drain_in_background()
            self.finish(tmux)
            drain.join()
        expected = interactive.batch_report([os.path.join(self.src, "ORDCUST.CLA")],
                                            os.path.join(self.work, "batch.txt"))
        self.assertEqual(len(self.printer.received), len(expected))
        self.assertTrue(self.printer.received == expected, "the printout differs")


class ResizeTest(FaultTest):
    def shrink_and_grow(self, tmux, rows, shown):
        tmux.resize(70, 20)
        tmux.wait_for(TOO_SMALL)
        tmux.resize(80, rows)
        tmux.wait_until(lambda: TOO_SMALL not in tmux.screen() and shown(),
                        what="the window again at %d lines" % rows)

    def test_destination_dialog_keeps_its_choice(self):
        with self.start() as tmux:
            self.to_destination(tmux)
            self.pick(tmux, interactive.SCREEN_RADIO, "SCREEN")
            for rows in (50, 25):
                # The dialog keeps its place; Main is centred under it.
                main_bottom = "\u2588" + "\u2584" * 15
                self.shrink_and_grow(tmux, rows, lambda: "Destination:" in tmux.line(14) and
                                     "(•) SCREEN" in tmux.line(17) and
                                     tmux.line((rows - 24) // 2 + 24)[:16] == main_bottom)
            tmux.send_keys("M-o")
            self.leave_viewer(tmux, os.path.join(self.out, TEMP_NAME))
            self.finish(tmux)

    def test_viewer_follows_the_terminal(self):
        viewing = "Viewing: " + os.path.join(self.out, TEMP_NAME)
        with self.start() as tmux:
            self.view_screen_report(tmux)
            for rows in (50, 25):
                self.shrink_and_grow(tmux, rows, lambda: viewing in tmux.line(rows - 2) and
                                     "Procedure Name: BrowseCustomers" in tmux.line(2) and
                                     "Exit" in tmux.line(rows - 1))
            tmux.send_keys("Escape")
            self.finish(tmux)


class NoTerminalTest(FaultTest):
    def test_input_or_output_elsewhere_is_refused_with_status_2(self):
        captured = os.path.join(self.out, "stdout.txt")
        for name, redirection in (("output to a file", ">" + shlex.quote(captured)),
                                  ("input from /dev/null", "</dev/null")):
            with self.subTest(name):
                command = shell_wrapped(shlex.quote(QUILLET) + " " + redirection,
                                        before="echo MARK-BEFORE")
                with TmuxSession(command, cwd=self.src) as tmux:
                    transcript = assert_terminal_restored(tmux)
                    self.assertIn("[exit 2]", transcript)
                    # The message is wider than the pane: join its wrapped rows.
                    self.assertIn("standard input and output must be a terminal",
                                  " ".join(transcript.split()))
                    self.assertNotIn(TITLE, transcript)
        with open(captured, "rb") as f:
            self.assertEqual(f.read(), b"", "the message goes to standard error")


class TempDirAndDestinationTest(FaultTest):
    def test_unusable_temporary_directory_is_told_and_nothing_is_made(self):
        plain_file = os.path.join(self.work, "plain")
        with open(plain_file, "w") as f:
            f.write("not a directory\n")
        locked = os.path.join(self.work, "locked")
        os.mkdir(locked, 0o500)
        cases = (
            ("missing", os.path.join(self.work, "missing"), "Error 2: No such file or directory"),
            ("a regular file", plain_file, "Error 20: Not a directory"),
            ("not writable", locked, "Error 13: Permission denied"),
        )
        for name, temp_dir, error in cases:
            with self.subTest(name):
                if name == "not writable" and os.geteuid() == 0:
                    self.skipTest("root writes into any directory; a regular file stands in")
                with self.start(env={"CLATMP": temp_dir}) as tmux:
                    self.screen_report(tmux)
                    self.wait_for_message(tmux, "Cannot Create the Temporary Report File!",
                                          error, temp_dir)
                    tmux.send_keys("Enter")
                    transcript = self.finish(tmux)
                    self.assertNotIn("Generating Report", transcript)
                    self.assertNotIn("Viewing:", transcript)
                self.assertEqual(os.listdir(locked), [])
                self.assertFalse(os.path.exists(os.path.join(self.work, "missing")))

    def test_file_in_a_missing_directory_is_told_and_the_name_kept_to_correct(self):
        printer = os.path.join(self.out, "printer.out")
        typed = os.path.join(self.work, "none", "r.txt")
        corrected = os.path.join(self.out, "r.txt")
        with self.start(env={"QUILLET_PRINTER": printer}) as tmux:
            self.to_destination(tmux)
            self.choose_file(tmux, typed)
            self.wait_for_message(tmux, "Cannot Open " + typed,
                                  "Error 2: No such file or directory",
                                  "Please Correct the File Name!")
            tmux.send_keys("Escape")  # the message's Ok: back to the name, nothing printed
            tmux.wait_gone("Cannot Open " + typed)
            tmux.wait_for("Filename: " + typed[:32])
            self.assertFalse(os.path.exists(printer))
            tmux.send_keys(*["DC"] * len(typed))  # the cursor stands at the name's start
            tmux.send_text(corrected)
            tmux.wait_for(corrected[-31:])
            tmux.send_keys("Enter")
            self.leave_viewer(tmux, corrected)
            self.finish(tmux)
        self.assertFalse(os.path.exists(printer))
        files = [os.path.join(self.src, "ORDCUST.CLA")]
        with open(corrected, "rb") as f:
            self.assertEqual(f.read(),
                             interactive.batch_report(files, os.path.join(self.work, "b.txt")))

    def test_no_printer_to_fall_back_on_is_told(self):
        # A PATH without the spooler, with what the shell around the program needs.
        bare_path = os.path.join(self.work, "bin")
        os.mkdir(bare_path)
        os.symlink(shutil.which("stty"), os.path.join(bare_path, "stty"))
        unreachable = os.path.join(self.work, "none", "lp")
        missing_port = os.path.join(self.work, "none", "ttyS3")
        shown = unreachable if len(unreachable) <= 45 else "\u00bb" + unreachable[-44:]
        cases = (
            ("printer unreachable", {"QUILLET_PRINTER": unreachable}, None, (),
             ("The Report Output Cannot Be Opened!", shown)),
            ("no spooler", {}, bare_path, ("QUILLET_PRINTER",),
             ("The print command lp was not found.", "Install it, or set QUILLET_PRINTER.")),
        )
        for name, env, path, unset, (printer_first, printer_last) in cases:
            with self.subTest(name):
                env = dict(env, QUILLET_COM4=missing_port)
                with self.start(env=env, path=path, unset=unset) as tmux:
                    self.to_destination(tmux)
                    self.pick(tmux, COM4_RADIO, "COM4")
                    tmux.send_keys("M-o")
                    # Both are told: the port chosen, then why the printer cannot take it.
                    self.wait_for_message(tmux, "Cannot Open COM4",
                                          "Error 2: No such file or directory",
                                          "The default printer cannot be reached either.")
                    tmux.send_keys("Enter")
                    tmux.wait_gone("Cannot Open COM4")
                    self.wait_for_message(tmux, printer_first,
                                          "Error 2: No such file or directory", printer_last)
                    tmux.send_keys("Enter")
                    transcript = self.finish(tmux)
                    self.assertNotIn("Generating Report", transcript)
                self.assertFalse(os.path.exists(os.path.join(self.work, "none")))


if __name__ == "__main__":
    unittest.main()
