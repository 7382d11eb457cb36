"""`quillet diff` as a user at a shell meets it: its JSON Lines read back, colour on a terminal
and not in a pipe, and `git difftool` running it on two revisions.

Run with QUILLET_BINARY set to the program: python3 -m unittest -v test_diff_command
"""

import html.parser
import json
import os
import pty
import shutil
import subprocess
import tempfile
import unittest

BINARY = os.environ.get("QUILLET_BINARY", "")
HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
NEW = os.path.join("src", "shell", "testdata", "diff", "new")
TIMEOUT = 60


def run(*args, cwd=TOP, env=None):
    return subprocess.run([BINARY, *args], capture_output=True, cwd=cwd, env=env,
                          timeout=TIMEOUT, check=False)


class JsonLinesTest(unittest.TestCase):
    def records(self, *options):
        done = run("diff", "--format=json", *options, "examples", NEW)
        self.assertEqual(done.returncode, 1, done.stderr)
        return [json.loads(line) for line in done.stdout.decode("utf-8").splitlines()]

    def test_each_block_that_differs_is_one_object(self):
        records = self.records()
        self.assertEqual(sorted((r["state"], r["name"]) for r in records), [
            ("added", "Before Display"), ("added", "Invoice Footer"), ("changed", "Fill Table"),
            ("changed", "Menu Choice"), ("moved", "Format Number"), ("moved", "Label Layout"),
            ("removed", "Sum The Lines")])
        moved = next(r for r in records if r["name"] == "Label Layout")
        self.assertEqual((moved["old"]["procedure"], moved["old"]["line"]), ("PrintLabels", 34))
        self.assertEqual((moved["new"]["label"], moved["new"]["line"]), ("PRINTADDRESSLABELS", 39))
        self.assertEqual(moved["hunks"], [])
        between_files = next(r for r in records if r["name"] == "Format Number")
        self.assertEqual((between_files["old"]["file"], between_files["new"]["file"]),
                         ("examples/ORDFUNC.CLA", NEW + "/ORDPRINT.CLA"))
        removed = next(r for r in records if r["state"] == "removed")
        self.assertIsNone(removed["new"])
        self.assertEqual(removed["old"]["end_line"], 13)

    def test_hunks_turn_the_old_lines_into_the_new(self):
        for record in self.records("-U", "1"):
            if record["state"] != "changed":
                continue
            old_lines = {}
            new_lines = {}
            for hunk in record["hunks"]:
                old_at, new_at = hunk["old_start"], hunk["new_start"]
                for line in hunk["lines"]:
                    if line[0] in " -":
                        old_lines[old_at] = line[1:]
                        old_at += 1
                    if line[0] in " +":
                        new_lines[new_at] = line[1:]
                        new_at += 1
                self.assertEqual(old_at - hunk["old_start"], hunk["old_lines"])
                self.assertEqual(new_at - hunk["new_start"], hunk["new_lines"])
            first = record["new"]["line"]
            self.assertTrue(all(n >= first for n in new_lines), record)

    def test_all_adds_the_unchanged_blocks(self):
        unchanged = [r for r in self.records("--all") if r["state"] == "unchanged"]
        self.assertEqual(sorted(r["name"] for r in unchanged), ["Before Lookup", "Program Setup"])
        lookup = next(r for r in unchanged if r["name"] == "Before Lookup")
        # A new parameter list leaves the procedure the same.
        self.assertEqual(lookup["old"]["procedure"], "BrowseCustomers")
        self.assertEqual(lookup["new"]["procedure"], "BrowseCustomers(Filter)")

    def test_repeats_compares_the_repeated_names_too(self):
        names = [(r["state"], r["name"]) for r in self.records("--repeats")]
        self.assertIn(("added", "Before Lookup"), names)
        self.assertNotIn(("added", "Before Lookup"), [(r["state"], r["name"]) for r in self.records()])


class ColourTest(unittest.TestCase):
    def test_colour_on_a_terminal_only(self):
        piped = run("diff", "examples", NEW)
        self.assertNotIn(b"\x1b[", piped.stdout)
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(TOP)
            os.environ["TERM"] = "xterm"
            os.execv(BINARY, [BINARY, "diff", "examples", NEW])
        output = b""
        while True:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            output += chunk
        _, status = os.waitpid(pid, 0)
        self.assertEqual(os.waitstatus_to_exitcode(status), 1)
        self.assertIn(b"\x1b[32m+TBL:Name   = UPPER(Cus:Name)\x1b[m", output)


@unittest.skipUnless(shutil.which("git"), "git is not installed")
class GitDifftoolTest(unittest.TestCase):
    def setUp(self):
        self.repo = tempfile.mkdtemp(prefix="quillet-difftool-")
        self.env = dict(os.environ, PATH=os.path.dirname(BINARY) + os.pathsep + os.environ["PATH"],
                        GIT_CONFIG_GLOBAL=os.devnull, GIT_CONFIG_NOSYSTEM="1",
                        GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@example.org",
                        GIT_COMMITTER_NAME="t", GIT_COMMITTER_EMAIL="t@example.org")
        self.git("init", "-q")
        shutil.copy(os.path.join(TOP, "examples", "ORDERS.CLA"), self.repo)
        self.git("add", ".")
        self.git("commit", "-qm", "one")
        shutil.copy(os.path.join(TOP, NEW, "orders.cla"), os.path.join(self.repo, "ORDERS.CLA"))
        shutil.copy(os.path.join(TOP, NEW, "ORDPRINT.CLA"), self.repo)
        self.git("add", ".")
        self.git("commit", "-qm", "two")

    def tearDown(self):
        shutil.rmtree(self.repo)

    def git(self, *args):
        return subprocess.run(["git", *args], cwd=self.repo, env=self.env, capture_output=True,
                              timeout=TIMEOUT, check=True)

    def test_a_file_between_two_revisions(self):
        done = self.git("difftool", "-y", "-x", os.path.basename(BINARY) + " diff", "HEAD~1", "HEAD",
                        "--", "ORDERS.CLA")
        out = done.stdout.decode()
        self.assertIn("changed: Menu Choice", out)
        self.assertIn("+OF 3", out)

    def test_every_file_of_a_range_as_two_directories(self):
        self.git("config", "difftool.quillet.cmd",
                 os.path.basename(BINARY) + ' diff -r "$LOCAL" "$REMOTE"')
        out = self.git("difftool", "-y", "-d", "-t", "quillet", "HEAD~1", "HEAD").stdout.decode()
        self.assertIn("changed: Menu Choice", out)
        self.assertIn("added: Invoice Footer", out)

    def test_a_commit_that_deletes_every_source_as_two_directories(self):
        self.git("rm", "-q", "ORDERS.CLA", "ORDPRINT.CLA")
        self.git("commit", "-qm", "three")
        self.git("config", "difftool.quillet.cmd",
                 os.path.basename(BINARY) + ' diff -r "$LOCAL" "$REMOTE"')
        done = self.git("difftool", "-y", "-d", "-t", "quillet", "HEAD~1", "HEAD")
        self.assertEqual(done.stderr, b"")
        self.assertIn("removed: Invoice Footer", done.stdout.decode())

    def test_a_file_that_one_revision_lacks(self):
        out = self.git("difftool", "-y", "-x", os.path.basename(BINARY) + " diff", "HEAD~1", "HEAD",
                       "--", "ORDPRINT.CLA")
        self.assertIn("added: Invoice Footer", out.stdout.decode())
        self.assertEqual(out.stderr, b"")


def records_of(done):
    return [json.loads(line) for line in done.stdout.decode("utf-8").splitlines()]


class DiffSidesTest(unittest.TestCase):
    """A directory without matching files is a side without blocks; a missing path is trouble."""

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="quillet-sides-")
        self.empty = os.path.join(self.scratch, "empty")
        os.mkdir(self.empty)
        with open(os.path.join(self.empty, "notes.txt"), "w") as f:
            f.write("no sources here\n")

    def tearDown(self):
        shutil.rmtree(self.scratch)

    def test_each_kind_of_side(self):
        missing = os.path.join(self.scratch, "missing")
        ordcust = os.path.join("examples", "ORDCUST.CLA")
        cases = [
            ("sources against an empty directory", "examples", self.empty, 1, {"removed": 7}),
            ("an empty directory against sources", self.empty, "examples", 1, {"added": 7}),
            ("two empty directories", self.empty, self.empty, 0, {}),
            ("a file against an empty directory", ordcust, self.empty, 1, {"removed": 3}),
            ("sources against a path that is not there", "examples", missing, 2, None),
            ("a path that is not there against sources", missing, "examples", 2, None),
        ]
        for what, old, new, status, states in cases:
            with self.subTest(what):
                done = run("diff", "--format=json", old, new)
                self.assertEqual(done.returncode, status, done.stderr)
                if states is None:
                    self.assertIn(b"No such file or directory", done.stderr)
                    continue
                self.assertEqual(done.stderr, b"")
                counted = {}
                for record in records_of(done):
                    counted[record["state"]] = counted.get(record["state"], 0) + 1
                self.assertEqual(counted, states)


class RepeatedNamesTest(unittest.TestCase):
    def test_a_change_in_a_block_whose_name_repeats_is_not_silent(self):
        with tempfile.TemporaryDirectory() as scratch:
            with open(os.path.join(HERE, "testdata", "REPEATS.CLA"), "rb") as f:
                source = f.read()
            old = os.path.join(scratch, "old.cla")
            new = os.path.join(scratch, "new.cla")
            with open(old, "wb") as f:
                f.write(source)
            with open(new, "wb") as f:
                f.write(source.replace(b"Open(Labels)", b"Open(Labels, 42h)"))
            done = run("diff", old, new)
            self.assertEqual(done.returncode, 0)
            self.assertEqual(done.stderr, b"quillet diff: 2 blocks were not compared because their "
                             b"name repeats in their file; --repeats compares them\n")
            with_repeats = run("diff", "--repeats", old, new)
            self.assertEqual(with_repeats.returncode, 1)
            self.assertIn(b"+Open(Labels, 42h)", with_repeats.stdout)
            self.assertEqual(with_repeats.stderr, b"")


class TagBalance(html.parser.HTMLParser):
    """The open elements of a page; each end tag must close the innermost one."""
    VOID = {"meta", "br", "hr", "img", "input", "link", "col", "wbr", "area", "base", "source"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open = []
        self.faults = []

    def handle_starttag(self, tag, attrs):
        if tag not in self.VOID:
            self.open.append((tag, self.getpos()))

    def handle_endtag(self, tag):
        if not self.open or self.open[-1][0] != tag:
            self.faults.append("</%s> at %s with %s open" % (tag, self.getpos(),
                                                             self.open[-1:] or "nothing"))
            return
        self.open.pop()


def tag_faults(page):
    checker = TagBalance()
    checker.feed(page.decode("utf-8"))
    checker.close()
    return checker.faults + ["<%s> at %s not closed" % t for t in checker.open]


class HtmlPagesTest(unittest.TestCase):
    """Every element of the HTML pages closed in order: no stray or missing end tag."""

    def test_every_page_is_balanced(self):
        with tempfile.TemporaryDirectory() as scratch:
            old = os.path.join(scratch, "old.cla")
            new = os.path.join(scratch, "new.cla")
            with open(old, "wb") as f:
                f.write(b"P PROCEDURE\r\n  EMBED(~~~~Set~~~~)\r\n  y=1\r\n  a b c d\r\n"
                        b"  ENDEMBED\r\n")
            with open(new, "wb") as f:
                f.write(b"P PROCEDURE\r\n  EMBED(~~~~Set~~~~)\r\n  y=2\r\n  a x y z d\r\n"
                        b"  ENDEMBED\r\n")
            pages = [
                ("a replaced word", ["diff", "--format=html", old, new]),
                ("the examples' diff", ["diff", "--format=html", "examples", NEW]),
                ("no differences", ["diff", "--format=html", "examples", "examples"]),
                ("the examples' report", ["report", "--format=html", "examples"]),
                ("a report with every procedure",
                 ["report", "--format=html", "--include-empty", "examples", NEW]),
            ]
            for what, args in pages:
                with self.subTest(what):
                    done = run(*args)
                    self.assertIn(done.returncode, (0, 1), done.stderr)
                    self.assertEqual(tag_faults(done.stdout), [])
            replaced = run("diff", "--format=html", old, new).stdout.decode()
            self.assertIn("y=<del>1</del>", replaced)
            self.assertIn("y=<ins>2</ins>", replaced)


class HelpTest(unittest.TestCase):
    def test_help_fits_80_columns_and_names_every_option(self):
        done = run("diff", "--help")
        self.assertEqual(done.returncode, 0)
        text = done.stdout.decode()
        self.assertTrue(all(len(line) <= 80 for line in text.splitlines()))
        for option in ("--format", "--all", "--unified", "--color", "--repeats", "--recursive",
                       "--mask", "--output"):
            self.assertIn(option, text)
        self.assertIn("quillet diff", run("--help").stdout.decode())


class LongLineTest(unittest.TestCase):
    """A change past the report's 80 columns: diff, grep and list all see it."""

    def test_a_change_at_column_96_is_seen_by_diff_grep_and_list(self):
        lead = "  IF Cus:Name = '" + "x" * 70 + "' AND Cus:City = '"
        with tempfile.TemporaryDirectory() as scratch:
            paths = []
            for name, city in (("OLD.CLA", "Oslo"), ("NEW.CLA", "Rome")):
                path = os.path.join(scratch, name)
                with open(path, "wb") as f:
                    f.write(("Main                 PROCEDURE\r\n  CODE\r\n"
                             "  EMBED(~~~~Check~~~~)\r\n" + lead + city +
                             "' THEN DO Found.\r\n  ENDEMBED\r\n").encode("ascii"))
                paths.append(path)
            done = run("diff", *paths)
            self.assertEqual(done.returncode, 1, done.stderr)
            out = done.stdout.decode("utf-8")
            self.assertIn("1 changed", out)
            self.assertIn("+" + lead[2:] + "Rome' THEN DO Found.", out)
            column = len(lead) + 1
            self.assertGreater(column, 82)
            found = run("grep", "--color=never", "Rome", paths[1])
            self.assertEqual(found.returncode, 0, found.stderr)
            self.assertTrue(found.stdout.decode("utf-8").startswith(
                f"{paths[1]}:4:{column}: Main / Check: "), found.stdout)
            listed = run("list", paths[1])
            self.assertEqual(listed.stdout.decode("utf-8"),
                             f"{paths[1]}:3: Main: Check (2 lines)\n")


if __name__ == "__main__":
    unittest.main()
