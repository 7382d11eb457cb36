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

from other_user import ReachableCopies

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

    def slow_commands(self):
        """Each command on a source it reads long after it has made its temporary file."""
        # A source of a procedure and a block, then 64 GiB of a hole that reads as NULs.
        slow = os.path.join(self.dir, "slow.cla")
        with open(slow, "wb") as f:
            f.write(b"P PROCEDURE\r\n  EMBED(~~~~Half~~~~)\r\n")
            f.truncate(64 << 30)
        slower = os.path.join(self.dir, "slower.cla")
        with open(slower, "wb") as f:
            f.write(b"P PROCEDURE\r\n  EMBED(~~~~Half~~~~)\r\n")
            f.truncate(768 << 20)
        return [
            ("report", ["report", "-o", self.good, slow]),
            ("list", ["list", "-o", self.good, slow]),
            ("diff", ["diff", "--format=html", "-o", self.good, os.path.join(EXAMPLES, "ORDERS.CLA"),
                      slow]),
            # grep reads a file whole and refuses one past 1 GiB: it gets one under that.
            ("grep", ["grep", "--output=" + self.good, "Half", slower]),
        ]

    def signal_once_writing(self, args, signals, preexec=None, ignored=None):
        """Runs `args`, sends `signals` once its temporary file is there; how the run ended.
        `ignored`, a signal, is to be ignored by the run then, as the system says."""
        for name in self.names():
            if name.startswith("."):
                os.unlink(os.path.join(self.dir, name))  # left by a case that failed
        self.put_good()
        child = subprocess.Popen([BINARY, *args], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, preexec_fn=preexec)
        try:
            deadline = time.monotonic() + TIMEOUT
            # good.txt, the two sources and the temporary file
            while len(self.names()) < 4 and time.monotonic() < deadline:
                time.sleep(0.005)
            self.assertEqual(len(self.names()), 4, self.names())
            if ignored is not None:
                with open("/proc/%d/status" % child.pid) as f:
                    fields = dict(line.split(":", 1) for line in f)
                self.assertTrue(int(fields["SigIgn"], 16) & (1 << (ignored - 1)), fields["SigIgn"])
            for sig in signals:
                child.send_signal(sig)
            return child.wait(timeout=TIMEOUT)
        finally:
            if child.poll() is None:
                child.kill()
                child.wait()

    def test_a_signal_leaves_the_file_as_it_was(self):
        ending = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGPIPE,
                  signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM)
        for what, args in self.slow_commands():
            for sig in ending:
                with self.subTest(what, signal=sig.name):
                    self.assertEqual(self.signal_once_writing(args, [sig]), -sig)
                    self.assertEqual(self.left(), GOOD)
                    self.assertEqual(self.names(), ["good.txt", "slow.cla", "slower.cla"])

    def test_a_signal_ignored_when_the_run_starts_stays_ignored(self):
        def ignoring(sig):
            return lambda: signal.signal(sig, signal.SIG_IGN)

        # The ignored signal first: had it ended the run, the status would say so.
        for what, args in self.slow_commands():
            for sig in (signal.SIGHUP, signal.SIGINT, signal.SIGPIPE):
                with self.subTest(what, ignored=sig.name):
                    ended = self.signal_once_writing(args, [sig, signal.SIGTERM], ignoring(sig),
                                                     ignored=sig)
                    self.assertEqual(ended, -signal.SIGTERM)
                    self.assertEqual(self.left(), GOOD)
                    self.assertEqual(self.names(), ["good.txt", "slow.cla", "slower.cla"])

    def test_a_file_past_the_size_limit_is_said_and_leaves_the_file_as_it_was(self):
        def size_limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (200, 200))  # SIGXFSZ as the shell has it

        cases = [
            ("report", ["report", "-o", self.good, EXAMPLES]),
            ("list", ["list", "--format=json", "-o", self.good, EXAMPLES]),
            ("diff", ["diff", "-o", self.good, EXAMPLES, NEW]),
            ("grep", ["grep", "--output=" + self.good, "e", EXAMPLES]),
        ]
        for what, args in cases:
            with self.subTest(what):
                self.put_good()
                done = run(args, preexec_fn=size_limit)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn(b"cannot write '%s': File too large" % self.good.encode(),
                              done.stderr)
                self.assertEqual(self.left(), GOOD)
                self.assertEqual(self.names(), ["good.txt"])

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


class OwnDescriptorTest(unittest.TestCase):
    """A name of one of the run's own descriptors is that descriptor, written as it was opened:
    an append stays an append, a pipe stays a pipe."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quillet-descriptor-")
        self.log = os.path.join(self.dir, "log.txt")
        os.symlink("/dev/stdout", os.path.join(self.dir, "to-stdout"))

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_each_name_of_a_descriptor_writes_through_it(self):
        orders = os.path.join(EXAMPLES, "ORDERS.CLA")
        report = run(["report", orders]).stdout
        self.assertIn(b"End of Report", report)
        # "fd": the output on a descriptor of its own, named /dev/fd/N.
        names = ["/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "fd",
                 os.path.join(self.dir, "to-stdout")]
        earlier = b"earlier lines\n"
        for name in names:
            for how in (">>", ">", "|"):
                with self.subTest(name, how=how):
                    with open(self.log, "wb") as f:
                        f.write(earlier)
                    if how == "|":
                        read_end, target = os.pipe()
                    else:
                        target = os.open(self.log, os.O_WRONLY | (os.O_APPEND if how == ">>" else
                                                                 os.O_TRUNC))
                    own = name == "fd"
                    child = subprocess.Popen(
                        [BINARY, "report", "-o", "/dev/fd/%d" % target if own else name, orders],
                        stdout=subprocess.DEVNULL if own else target, stderr=subprocess.PIPE,
                        pass_fds=(target,) if own else ())
                    os.close(target)
                    written = b""
                    if how == "|":
                        with os.fdopen(read_end, "rb") as f:
                            written = f.read()
                    err = child.communicate(timeout=TIMEOUT)[1]
                    self.assertEqual(child.returncode, 0, err)
                    self.assertEqual(err, b"")
                    if how != "|":
                        with open(self.log, "rb") as f:
                            written = f.read()
                    self.assertEqual(written, earlier + report if how == ">>" else report)
                    self.assertEqual(sorted(os.listdir(self.dir)), ["log.txt", "to-stdout"])

    def test_every_command_writes_to_a_pipe_named_as_standard_output(self):
        orders = os.path.join(EXAMPLES, "ORDERS.CLA")
        cases = [
            ("report", ["report", orders]),
            ("list", ["list", orders]),
            ("diff", ["diff", EXAMPLES, NEW]),
            ("grep", ["grep", "Cus", orders]),
        ]
        for what, args in cases:
            with self.subTest(what):
                plain = run(args)
                option = "--output=/dev/stdout" if what == "grep" else "-o/dev/stdout"
                named = run([args[0], option, *args[1:]])
                self.assertEqual(named.returncode, plain.returncode, named.stderr)
                self.assertEqual(named.stderr, plain.stderr)
                self.assertEqual(named.stdout, plain.stdout)
                self.assertNotEqual(named.stdout, b"")

    def test_a_descriptor_not_open_for_writing_is_refused(self):
        orders = os.path.join(EXAMPLES, "ORDERS.CLA")
        cases = [
            ("/dev/fd/9", b"cannot create '/dev/fd/9': Bad file descriptor"),
            ("/dev/stdin", b"cannot create '/dev/stdin': the descriptor is open for reading "
                           b"only"),
        ]
        for name, message in cases:
            with self.subTest(name):
                with open(os.devnull, "rb") as source:
                    done = run(["report", "-o", name, orders], stdin=source)
                self.assertEqual(done.returncode, 2)
                self.assertIn(message, done.stderr)


class ProtectedFileTest(unittest.TestCase):
    """A FILE its owner protected, or another user's, stays as it was; so does one whose directory
    takes no temporary file. The runs are an ordinary user's (nobody's, when the tests are
    root's), for whom the permissions hold."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quillet-protected-")
        os.chmod(self.dir, 0o777)
        self.user = os.geteuid()
        self.other = None
        if self.user == 0:
            self.user, self.other = 65534, 0

    def tearDown(self):
        for root, dirs, _ in os.walk(self.dir):
            for d in dirs:
                os.chmod(os.path.join(root, d), 0o777)
        shutil.rmtree(self.dir)

    def as_user(self):
        if os.geteuid() == 0:
            os.setgid(65534)
            os.setuid(65534)

    def put(self, name, mode, owner=None):
        path = os.path.join(self.dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(GOOD)
        os.chmod(path, mode)
        os.chown(path, self.user if owner is None else owner, -1)
        return path

    def test_a_file_that_may_not_be_written_or_replaced_is_refused(self):
        reachable = ReachableCopies()
        self.addCleanup(reachable.remove)
        binary = reachable.copy(BINARY)
        orders = reachable.copy(os.path.join(EXAMPLES, "ORDERS.CLA"))
        cases = [
            ("read-only file", "keep.txt", 0o444, None, None,
             "cannot write 'keep.txt': Permission denied"),
            ("another user's file", "theirs.txt", 0o666, "other", None,
             "cannot write 'theirs.txt': it is another user's file, which replacing would make "
             "yours"),
            ("read-only directory", "rodir/f.txt", 0o644, None, 0o555,
             "cannot create a temporary file beside 'rodir/f.txt': Permission denied"),
        ]
        for what, name, mode, owner, directory_mode, message in cases:
            with self.subTest(what):
                if owner == "other" and self.other is None:
                    self.skipTest("another user's file needs the tests to run as root")
                path = self.put(name, mode, self.other if owner == "other" else None)
                if directory_mode is not None:
                    os.chown(os.path.dirname(path), self.user, -1)
                    os.chmod(os.path.dirname(path), directory_mode)
                before = os.stat(path)
                for command in (["report", "-o", name], ["grep", "--output=" + name, "Cus"]):
                    done = subprocess.run([binary, *command, orders], capture_output=True,
                                          timeout=TIMEOUT, check=False, cwd=self.dir,
                                          preexec_fn=self.as_user)
                    self.assertEqual(done.returncode, 2, done.stderr)
                    self.assertEqual(done.stderr.decode(),
                                     "quillet %s: %s\n" % (command[0], message))
                    with open(path, "rb") as f:
                        self.assertEqual(f.read(), GOOD)
                    after = os.stat(path)
                    self.assertEqual((after.st_ino, after.st_uid, after.st_mode),
                                     (before.st_ino, before.st_uid, before.st_mode))
                    self.assertEqual([n for n in os.listdir(os.path.dirname(path))
                                      if n.startswith(".")], [])


def unsanitized_binary():
    """The program to run under a limit on memory, or None for a sanitized build: the
    sanitizers' shadow memory does not fit under one. The optimised build's run covers it."""
    with open(BINARY, "rb") as f:
        return None if b"__asan_init" in f.read() else BINARY


class MemoryLimitTest(unittest.TestCase):
    """Memory that runs out is said, with status 2, and leaves FILE (or DIR) as it was."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quillet-memory-")
        self.good = os.path.join(self.dir, "good.txt")
        # 600,000 blocks of names of their own: every command keeps something of each.
        self.source = os.path.join(self.dir, "names.cla")
        with open(self.source, "wb") as f:
            f.write(b"P PROCEDURE\r\n")
            f.write(b"".join(b"  EMBED(~~~~N%07d~~~~)\r\n  x\r\n  ENDEMBED\r\n" % i
                             for i in range(600000)))

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_each_command_under_a_memory_limit(self):
        binary = unsanitized_binary()
        if binary is None:
            self.skipTest("a sanitized build cannot run under a memory limit: the optimised "
                          "build's batch.MemoryLimit runs this")

        def limited():
            resource.setrlimit(resource.RLIMIT_AS, (32 << 20, 32 << 20))

        tree = os.path.join(self.dir, "tree")
        orders = os.path.join(EXAMPLES, "ORDERS.CLA")
        cases = [
            ("report", ["-o", self.good, self.source], "not enough memory to make the report"),
            ("list", ["-o", self.good, self.source], "not enough memory to list the blocks"),
            ("diff", ["-o", self.good, self.source, orders],
             "not enough memory to compare the files"),
            ("grep", ["--output=" + self.good, "x", self.source],
             "%s: not enough memory to search it" % self.source),
            ("extract", ["-o", tree, self.source],
             "not enough memory to extract the blocks; '%s' is as it was" % tree),
        ]
        for command, args, said in cases:
            for jobs in ("1", "4"):
                with self.subTest(command, jobs=jobs):
                    with open(self.good, "wb") as f:
                        f.write(GOOD)
                    done = subprocess.run([binary, command, "-j", jobs, *args],
                                          capture_output=True, timeout=TIMEOUT,
                                          preexec_fn=limited, check=False)
                    self.assertEqual(done.returncode, 2, done.stderr)
                    self.assertIn(("quillet %s: %s\n" % (command, said)).encode(), done.stderr)
                    with open(self.good, "rb") as f:
                        self.assertEqual(f.read(), GOOD)
                    self.assertEqual(sorted(os.listdir(self.dir)), ["good.txt", "names.cla"])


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
