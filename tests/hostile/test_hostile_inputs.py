"""Hostile inputs to `quillet report`: what each gives (page, message, exit status), and every
source file left exactly as it was.

Run with QUILLET_BINARY set to the program: python3 -m unittest -v test_hostile_inputs
"""

import hashlib
import os
import random
import shutil
import stat
import subprocess
import tempfile
import unittest

BINARY = os.environ.get("QUILLET_BINARY", "")
TIMEOUT = 60  # a hang shows as a failure, not a stuck test run

SAMPLE = (b"Main  PROCEDURE\r\n"
          b"  EMBED(~~~~Setup~~~~)\r\n"
          b"  Line one\r\n"
          b"  ENDEMBED\r\n")
RULE = b"\xc4" * 80
END_LINE = b"    **** End of Report ****"


def report_lines(report):
    """The report's lines, after checking the shape every report must have: 60-line pages
    (one may end early where the next page's form-feed line starts), CR LF after every line,
    a form feed only as a page's first line, 80 columns, the page header on every page."""
    assert report.endswith(b"\r\n"), "the report does not end with CR LF"
    lines = report[:-2].split(b"\r\n")
    page_line = 0
    for number, line in enumerate(lines):
        assert b"\n" not in line and b"\r" not in line and b"\x1a" not in line, (number, line)
        if number == 0 or page_line == 60 or line.startswith(b"\f"):
            assert line == (b"" if number == 0 else b"\f"), (number, line)
            page_line = 0
        else:
            assert b"\f" not in line, (number, line)
        page_line += 1
        assert len(line) <= 80, (number, line)
        if page_line == 2:
            assert line.startswith(b"Procedure Name:"), (number, line)
        elif page_line == 3:
            assert line.startswith(b"     File Name:"), (number, line)
        elif page_line == 4:
            assert line == RULE, (number, line)
    assert page_line == 60, "the last page is not filled to 60 lines"
    return lines


def checksums(directory):
    """sha256 of every regular file under `directory`, without following links."""
    sums = {}
    for root, dirs, files in os.walk(directory):
        for name in files:
            path = os.path.join(root, name)
            if stat.S_ISREG(os.lstat(path).st_mode):
                with open(path, "rb") as f:
                    sums[path] = hashlib.sha256(f.read()).hexdigest()
    return sums


class HostileInputTest(unittest.TestCase):
    def setUp(self):
        self.assertTrue(BINARY, "QUILLET_BINARY is not set")
        self.dir = tempfile.mkdtemp(prefix="quillet-hostile-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def write(self, name, data):
        path = os.path.join(self.dir, os.fsdecode(name) if isinstance(name, bytes) else name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def run_report(self, *args, prefix=()):
        """Runs the report in the scratch directory; checks that no source file changed."""
        before = checksums(self.dir)
        done = subprocess.run([*prefix, BINARY, "report", *args], cwd=self.dir,
                              capture_output=True, timeout=TIMEOUT)
        self.assertEqual(checksums(self.dir), before, "a source file changed")
        return done

    def assertReport(self, done, status, *, contains=(), lacks=(), stderr=b""):
        self.assertEqual(done.returncode, status, done.stderr)
        self.assertEqual(done.stderr, stderr)
        lines = report_lines(done.stdout)
        for line in contains:
            self.assertIn(line, lines)
        for line in lacks:
            self.assertNotIn(line, lines)
        return lines

    def test_file_contents(self):
        """Odd bytes in a source file still give a report of the usual shape."""
        noise = random.Random(7).randbytes(64 * 1024) + bytes(range(256)) * 16
        cases = [
            # name, bytes, lines the report holds, lines it must not hold
            ("binary", noise, [END_LINE], []),
            ("nul_bytes",
             b"Main  PROCEDURE\r\n  EMBED(~~~~A~~~~)\r\n  x\0y\0\0\r\n  \0\0\r\n  ENDEMBED\r\n",
             [b"x\0y", b"EMBED(~~~~A~~~~)"], []),
            ("early_eof_mark",
             b"Main  PROCEDURE\r\n  EMBED(~~~~A~~~~)\r\n  before\x1a  after\r\n"
             b"  EMBED(~~~~B~~~~)\r\n  hidden\r\n",
             [b"before", b"*** Total number of embeds:   1"], [b"hidden", b"EMBED(~~~~B~~~~)"]),
            ("ten_megabyte_line",
             b"Main  PROCEDURE\r\n  EMBED(~~~~A~~~~)\r\n  " + b"x" * (10 << 20) +
             b"\r\n  tail\r\n  ENDEMBED\r\n",
             [b"x" * 80, b"tail"], []),
            # Without LF nothing ends a line: one line, cut at 200, a header without embeds.
            ("cr_only", SAMPLE.replace(b"\r\n", b"\r"), [END_LINE], [b"Line one"]),
            ("form_feeds_in_source",
             b"Main  PROCEDURE\r\n  EMBED(~~~~A~~~~)\r\n  \fpage\fbreak\r\n  ENDEMBED\r\n",
             [b" page break"], []),
            ("empty", b"", [END_LINE, b"     File Name: empty.cla"], []),
        ]
        for name, data, contains, lacks in cases:
            with self.subTest(name):
                self.write(name + ".cla", data)
                done = self.run_report(name + ".cla")
                self.assertReport(done, 0, contains=contains, lacks=lacks)

    def test_lf_only_file_reports_like_cr_lf(self):
        self.write("crlf/A.CLA", SAMPLE)
        self.write("lf/A.CLA", SAMPLE.replace(b"\r\n", b"\n"))
        crlf = self.run_report("crlf/A.CLA")
        lf = self.run_report("lf/A.CLA")
        self.assertReport(crlf, 0, contains=[b"EMBED(~~~~Setup~~~~)", b"Line one"])
        self.assertEqual(lf.stdout.replace(b"lf/A.CLA", b"crlf/A.CLA"), crlf.stdout)

    def test_files_that_cannot_be_read(self):
        """Each gives its error page, status 1 and one message, and the run goes on."""
        self.write("good.cla", SAMPLE)
        os.mkfifo(os.path.join(self.dir, "X.CLA"))
        os.symlink("LOOP.CLA", os.path.join(self.dir, "LOOP.CLA"))
        cases = [
            ("X.CLA", b"Error 22: Invalid argument", b"a FIFO, not a source file; skipped"),
            ("LOOP.CLA", b"Error 40: Too many levels of symbolic links",
             b"Too many levels of symbolic links"),
            ("gone.cla", b"Error 2: No such file or directory", b"No such file or directory"),
        ]
        for name, error, message in cases:
            with self.subTest(name):
                done = self.run_report(name, "good.cla")
                self.assertReport(
                    done, 1,
                    contains=[b"*** Error: Failed to open the file. " + error, b"Line one"],
                    stderr=b"quillet report: " + name.encode() + b": " + message + b"\n")

    def test_unreadable_file(self):
        if os.geteuid() == 0 and not shutil.which("setpriv"):
            self.skipTest("running as root, which reads any file, and no setpriv to drop that")
        os.chmod(self.dir, 0o755)
        self.write("good.cla", SAMPLE)
        os.chmod(self.write("secret.cla", SAMPLE), 0)
        # root reads any file: run the program as nobody instead.
        prefix = (["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
                  if os.geteuid() == 0 else [])
        done = self.run_report("secret.cla", "good.cla", prefix=prefix)
        self.assertReport(
            done, 1,
            contains=[b"*** Error: Failed to open the file. Error 13: Permission denied"],
            stderr=b"quillet report: secret.cla: Permission denied\n")

    def test_what_a_directory_holds(self):
        """Only regular *.cla files of a directory are reported; a directory, a FIFO or a
        link loop named like one never stops or hangs the run, and what is skipped is named."""
        self.write("d/A.CLA", SAMPLE)
        os.mkdir(os.path.join(self.dir, "d", "X.CLA"))
        os.mkfifo(os.path.join(self.dir, "d", "F.CLA"))
        os.symlink("L.CLA", os.path.join(self.dir, "d", "L.CLA"))
        os.symlink(".", os.path.join(self.dir, "d", "SELF.CLA"))
        done = self.run_report("d")
        lines = self.assertReport(done, 0, contains=[b"     File Name: d/A.CLA", b"Line one"],
                                  stderr=b"quillet report: d/F.CLA: a FIFO, not a source file; "
                                  b"skipped\nquillet report: d/L.CLA: a broken symbolic link; "
                                  b"skipped\n")
        names = [line for line in lines if line.startswith(b"     File Name:")]
        self.assertEqual(names, [b"     File Name: d/A.CLA"])

        done = self.run_report("d/X.CLA")
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr,
                         b"quillet report: d/X.CLA: no *.cla files in the directory\n")

    def test_names_with_odd_characters(self):
        """Names reach the header whole; a line end in one shows as a blank."""
        names = [b"a b.cla", b"it's \"q\".cla", b"new\nline.cla", b"caf\xe9.cla", b"-dash.cla"]
        for name in names:
            self.write(b"d/" + name, SAMPLE)
        done = self.run_report("d")
        lines = self.assertReport(done, 0)
        shown = [line[len(b"     File Name: "):] for line in lines
                 if line.startswith(b"     File Name:")]
        self.assertEqual(sorted(shown), sorted(b"d/" + n.replace(b"\n", b" ") for n in names))
        self.assertEqual(lines.count(b"Line one"), len(names))

    def test_outputs_that_cannot_be_written(self):
        self.write("A.CLA", SAMPLE)
        cases = [
            ("/dev/full", b"quillet report: cannot write '/dev/full': No space left on device\n"),
            ("nodir/report.txt",
             b"quillet report: cannot create 'nodir/report.txt': No such file or directory\n"),
        ]
        for output, message in cases:
            with self.subTest(output):
                done = self.run_report("-o", output, "A.CLA")
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stderr, message)
                self.assertEqual(done.stdout, b"")
        self.assertFalse(os.path.exists(os.path.join(self.dir, "nodir")))


if __name__ == "__main__":
    unittest.main()
