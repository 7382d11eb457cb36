"""Nothing lost: `-o FILE` of every batch command replaces FILE only when the run ends with status
0 or 1, whatever else ends it (a mistyped input, a signal, a full disk); standard output that
points at an input is refused; a low limit on open files changes nothing of the output.

Run with QUILLET_BINARY set to the program: python3 -m unittest -v test_output_file
"""

import os
import resource
import shutil
import signal
import stat
import subprocess
import tempfile
import time
import unittest

BINARY = os.environ.get("QUILLET_BINARY", "")
HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
EXAMPLES = os.path.join(TOP, "examples")
NEW = os.path.join(TOP, "src", "shell", "testdata", "diff", "new")
TIMEOUT = int(os.environ.get("QUILLET_TEST_TIMEOUT", "60"))
GOOD = b"the good report of yesterday\r\n"


def run(args, **kwargs):
    return subprocess.run([BINARY, *args], capture_output=True, timeout=TIMEOUT, check=False,
                          **kwargs)


def full_disk():
    """A disk that takes 200 bytes of a file: writes past them fail (EFBIG) as on a full disk."""
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (200, 200))


class OutputFileTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quillet-output-")
        self.good = os.path.join(self.dir, "good.txt")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def put_good(self):
        with open(self.good, "wb") as f:
            f.write(GOOD)
        os.chmod(self.good, 0o640)

    def left(self):
        with open(self.good, "rb") as f:
            return f.read()

    def names(self):
        return sorted(os.listdir(self.dir))

    def test_a_failed_run_leaves_the_file_as_it_was(self):
        missing = os.path.join(self.dir, "nonexist")
        orders = os.path.join(EXAMPLES, "ORDERS.CLA")
        cases = [
            ("report, mistyped file", ["report", "-o", self.good, missing], 1, None),
            ("report, mistyped directory", ["report", "-o", self.good, missing + "_dir/"], 1, None),
            ("list, mistyped file", ["list", "-o", self.good, missing], 1, None),
            ("diff, mistyped NEW", ["diff", "-o", self.good, orders, missing], 2, None),
            ("grep, mistyped file", ["grep", "--output=" + self.good, "Cus", missing], 2, None),
            ("diff html, mistyped OLD", ["diff", "--format=html", "-o", self.good, missing, orders],
             2, None),
            ("report, full disk", ["report", "-o", self.good, EXAMPLES], 2, full_disk),
            ("list, full disk", ["list", "--format=json", "-o", self.good, EXAMPLES], 2, full_disk),
            ("diff, full disk", ["diff", "-o", self.good, EXAMPLES, NEW], 2, full_disk),
            ("diff html, full disk", ["diff", "--format=html", "-o", self.good, EXAMPLES, NEW], 2,
             full_disk),
            ("grep, full disk", ["grep", "--output=" + self.good, "e", EXAMPLES], 2, full_disk),
        ]
        for what, args, status, preexec in cases:
            with self.subTest(what):
                self.put_good()
                done = run(args, preexec_fn=preexec)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertEqual(self.left(), GOOD)
                self.assertEqual(self.names(), ["good.txt"])
                if preexec is full_disk:
                    self.assertIn(b"File too large", done.stderr)

    def test_a_signal_leaves_the_file_as_it_was(self):
        # A source of a procedure and a block, then 64 GiB of a hole that reads as NULs: the run
        # is still reading it long after it has made its temporary file.
        slow = os.path.join(self.dir, "slow.cla")
        with open(slow, "wb") as f:
            f.write(b"P PROCEDURE\r\n  EMBED(~~~~Half~~~~)\r\n")
            f.truncate(64 << 30)
        slower = os.path.join(self.dir, "slower.cla")
        with open(slower, "wb") as f:
            f.write(b"P PROCEDURE\r\n  EMBED(~~~~Half~~~~)\r\n")
            f.truncate(768 << 20)
        commands = [
            ("report", ["report", "-o", self.good, slow]),
            ("list", ["list", "-o", self.good, slow]),
            ("diff", ["diff", "--format=html", "-o", self.good, os.path.join(EXAMPLES, "ORDERS.CLA"),
                      slow]),
            # grep reads a file whole and refuses one past 1 GiB: it gets one under that.
            ("grep", ["grep", "--output=" + self.good, "Half", slower]),
        ]
        for what, args in commands:
            for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
                with self.subTest(what, signal=sig.name):
                    self.put_good()
                    child = subprocess.Popen([BINARY, *args], stdout=subprocess.DEVNULL,
                                             stderr=subprocess.DEVNULL)
                    try:
                        deadline = time.monotonic() + TIMEOUT
                        while len(self.names()) < 3 and time.monotonic() < deadline:
                            time.sleep(0.005)  # until the temporary file is there
                        self.assertEqual(len(self.names()), 3, self.names())
                        child.send_signal(sig)
                        self.assertEqual(child.wait(timeout=TIMEOUT), -sig)
                    finally:
                        if child.poll() is None:
                            child.kill()
                            child.wait()
                    self.assertEqual(self.left(), GOOD)
                    self.assertEqual(self.names(), ["good.txt", "slow.cla", "slower.cla"])

    def test_a_run_that_ends_well_replaces_the_file_keeping_its_permissions(self):
        cases = [
            ("report", ["report", "-o", self.good, EXAMPLES], 0, b"End of Report"),
            ("report, one file unread",
             ["report", "-o", self.good, EXAMPLES, os.path.join(self.dir, "nonexist")], 1,
             b"End of Report"),
            ("list", ["list", "-o", self.good, EXAMPLES], 0, b"ORDCUST.CLA:13:"),
            ("diff, differences", ["diff", "-o", self.good, EXAMPLES, NEW], 1, b"changed:"),
            ("diff, none", ["diff", "-o", self.good, EXAMPLES, EXAMPLES], 0, b""),
            ("grep, hits", ["grep", "--output=" + self.good, "Cus", EXAMPLES], 0, b"ORDCUST.CLA:"),
            ("grep, no hit", ["grep", "--output=" + self.good, "no such text", EXAMPLES], 1, b""),
        ]
        for what, args, status, wanted in cases:
            with self.subTest(what):
                self.put_good()
                done = run(args)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertNotEqual(self.left(), GOOD)
                self.assertIn(wanted, self.left())
                self.assertEqual(stat.S_IMODE(os.stat(self.good).st_mode), 0o640)
                self.assertEqual(self.names(), ["good.txt"])

    def test_standard_output_that_is_an_input_is_refused(self):
        source = os.path.join(self.dir, "app.cla")
        other = os.path.join(self.dir, "other.cla")
        with open(os.path.join(EXAMPLES, "ORDERS.CLA"), "rb") as f:
            original = f.read()
        cases = [
            ("report >> app.cla", "report", ["report", source], "ab"),
            ("report 1<> app.cla", "report", ["report", source], "r+b"),
            ("list >> app.cla", "list", ["list", source], "ab"),
            ("list of its directory >> app.cla", "list", ["list", self.dir], "ab"),
            ("diff 1<> OLD", "diff", ["diff", source, other], "r+b"),
            ("diff >> NEW", "diff", ["diff", other, source], "ab"),
            ("grep >> app.cla", "grep", ["grep", "Cus", source], "ab"),
        ]
        for what, command, args, mode in cases:
            with self.subTest(what):
                for name in (source, other):
                    with open(name, "wb") as f:
                        f.write(original)
                with open(source, mode) as out:
                    done = subprocess.run([BINARY, *args], stdout=out, stderr=subprocess.PIPE,
                                          timeout=TIMEOUT, check=False)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stderr.decode(), "quillet %s: standard output is also an "
                                 "input file; it would be emptied before it is read\n" % command)
                with open(source, "rb") as f:
                    self.assertEqual(f.read(), original)

    def test_standard_output_to_another_file_is_written(self):
        out_name = os.path.join(self.dir, "out.txt")
        with open(out_name, "wb") as out:
            done = subprocess.run([BINARY, "report", EXAMPLES], stdout=out, timeout=TIMEOUT)
        self.assertEqual(done.returncode, 0)
        self.assertGreater(os.path.getsize(out_name), 0)


class OpenFileLimitTest(unittest.TestCase):
    """With few descriptors, more jobs than files can be open at a time change nothing."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quillet-limit-")
        for i in range(40):
            for name in ("ORDCUST.CLA", "ORDERS.CLA", "ORDFUNC.CLA"):
                shutil.copy(os.path.join(EXAMPLES, name), os.path.join(self.dir, "%02d%s" % (i, name)))

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_every_job_count_gives_the_same_output_under_a_low_limit(self):
        def limited():
            resource.setrlimit(resource.RLIMIT_NOFILE, (12, 12))

        cases = [["report"], ["list"], ["diff"], ["grep", "Cus"]]
        for command in cases:
            with self.subTest(command[0]):
                operands = [self.dir, self.dir] if command == ["diff"] else [self.dir]
                outputs = set()
                for jobs in ("1", "2", "8", "64"):
                    done = run([*command, "-j", jobs, *operands], preexec_fn=limited)
                    self.assertEqual(done.returncode, 0, (jobs, done.stderr[:300]))
                    self.assertEqual(done.stderr, b"")
                    outputs.add(done.stdout)
                self.assertEqual(len(outputs), 1)


if __name__ == "__main__":
    unittest.main()
