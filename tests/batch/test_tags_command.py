"""`quillet tags` as an editor reads it: Universal Ctags' readtags finds each tag with its file
and line, vim's :tag lands on the line, and Emacs' TAGS holds its own byte counts and offsets.

Run with QUILLET_BINARY set to the program: python3 -m unittest -v test_tags_command
"""

import os
import shutil
import subprocess
import tempfile
import unittest

BINARY = os.environ.get("QUILLET_BINARY", "")
HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
FIXTURE = os.path.join(HERE, "testdata", "tags")
TIMEOUT = 60

# Tag, file and line: a procedure without blocks, one with, a block before the first
# procedure, a block by its name and by its procedure's, a header holding "/" and "\".
EXPECTED = [
    ("ShowVersion", "examples/ORDFUNC.CLA", 29),
    ("OrderTotal", "examples/ORDFUNC.CLA", 2),
    ("Sum The Lines", "examples/ORDFUNC.CLA", 5),
    ("OrderTotal.Sum The Lines", "examples/ORDFUNC.CLA", 5),
    ("Program Setup", "examples/ORDERS.CLA", 22),
    ("BrowseCustomers.Fill Table", "examples/ORDCUST.CLA", 20),
    ("Start", "fixture/SLASHES.CLA", 1),
    ("stop_all", "fixture/SLASHES.CLA", 10),
]


def run(args, cwd):
    return subprocess.run([BINARY, "tags", *args], capture_output=True, cwd=cwd,
                          timeout=TIMEOUT, check=False)


class TaggedTree:
    """The examples and the fixture copied to a scratch directory, tagged there."""

    def __enter__(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.top = self.scratch.name
        shutil.copytree(os.path.join(TOP, "examples"), os.path.join(self.top, "examples"),
                        ignore=shutil.ignore_patterns("expected"))
        shutil.copytree(FIXTURE, os.path.join(self.top, "fixture"))
        return self

    def __exit__(self, *exc):
        self.scratch.cleanup()


def readtags(tags, *args):
    done = subprocess.run(["readtags", "-t", tags, *args], capture_output=True, timeout=TIMEOUT,
                          check=False)
    return done.stdout.decode("latin-1").splitlines()


def fields(line):
    parts = line.split("\t")
    extra = dict(part.split(":", 1) for part in parts[3:] if ":" in part)
    return parts[0], parts[1], extra


@unittest.skipUnless(shutil.which("readtags"), "readtags (Universal Ctags) is not installed")
class ReadtagsTest(unittest.TestCase):
    def test_each_tag_is_found_with_its_file_and_line(self):
        with TaggedTree() as tree:
            # No PATH and no -o: the tree below the current directory, into ./tags.
            done = run([], tree.top)
            self.assertEqual(done.returncode, 0, done.stderr)
            tags = os.path.join(tree.top, "tags")
            for name, path, line in EXPECTED:
                found = [fields(row) for row in readtags(tags, "-e", "-n", name)]
                self.assertEqual(len(found), 1, name)
                self.assertEqual(found[0][:2], (name, path))
                self.assertEqual(found[0][2].get("line"), str(line), name)
            embed = fields(readtags(tags, "-e", "OrderTotal.Sum The Lines")[0])[2]
            self.assertEqual((embed["kind"], embed["procedure"]), ("e", "OrderTotal"))
            self.assertEqual(fields(readtags(tags, "-e", "Main")[0])[2]["kind"], "p")

    def test_every_name_is_found_in_any_case(self):
        # readtags' binary search finds a name only where the file is sorted as it says.
        with TaggedTree() as tree:
            self.assertEqual(run([], tree.top).returncode, 0)
            tags = os.path.join(tree.top, "tags")
            with open(tags, encoding="latin-1") as f:
                names = {row.split("\t")[0] for row in f if not row.startswith("!_")}
            self.assertIn("Start.Check", names)
            for name in names:
                for asked in (name, name.upper(), name.lower()):
                    self.assertTrue(readtags(tags, "-i", asked), asked)
            # A repeated block name is tagged at each of its blocks.
            lines = [fields(row)[2]["line"] for row in readtags(tags, "-e", "-n", "Check")]
            self.assertEqual(lines, ["3", "6"])

    def test_paths_are_from_the_tags_files_directory(self):
        with TaggedTree() as tree:
            os.mkdir(os.path.join(tree.top, "out"))
            done = run(["-o", "out/tags", "examples"], tree.top)
            self.assertEqual(done.returncode, 0, done.stderr)
            found = readtags(os.path.join(tree.top, "out", "tags"), "ShowVersion")
            self.assertEqual(found[0].split("\t")[1], "../examples/ORDFUNC.CLA")
            written = run(["-o", "-", "examples/ORDFUNC.CLA"], tree.top).stdout.decode()
            self.assertIn("ShowVersion\texamples/ORDFUNC.CLA\t", written)

    def test_a_source_not_read_is_named_and_the_others_tagged(self):
        with TaggedTree() as tree:
            done = run(["examples", "missing.cla"], tree.top)
            self.assertEqual(done.returncode, 1)
            self.assertIn(b"missing.cla", done.stderr)
            tags = os.path.join(tree.top, "tags")
            self.assertTrue(readtags(tags, "ShowVersion"))
            # Nothing read at all: the tags that were there stay.
            done = run(["mistyped.cla"], tree.top)
            self.assertEqual(done.returncode, 1)
            self.assertTrue(readtags(tags, "ShowVersion"))


@unittest.skipUnless(shutil.which("vim"), "vim is not installed")
class VimTest(unittest.TestCase):
    def jumps(self, cwd, commands):
        """Where vim stands after each of `commands`, as FILE:LINE:TEXT."""
        seen = os.path.join(cwd, "seen.txt")
        script = os.path.join(cwd, "jumps.vim")
        with open(script, "w", encoding="latin-1") as f:
            f.write("let g:seen = []\n")
            for command in commands:
                f.write("silent! " + command + "\n"
                        'call add(g:seen, expand("%") . ":" . line(".") . ":" . getline("."))\n')
            f.write("call writefile(g:seen, '" + seen + "')\nqa!\n")
        subprocess.run(["vim", "-u", "NONE", "-N", "-i", "NONE", "-es", "-S", script],
                       cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT,
                       check=False)
        with open(seen, encoding="latin-1") as f:
            return f.read().splitlines()

    def test_tag_lands_on_each_line(self):
        with TaggedTree() as tree:
            self.assertEqual(run([], tree.top).returncode, 0)
            os.mkdir(os.path.join(tree.top, "out"))
            self.assertEqual(run(["-o", "out/tags"], tree.top).returncode, 0)
            for where, prefix in ((tree.top, ""), (os.path.join(tree.top, "out"), "../")):
                spots = self.jumps(where, ["tag " + name for name, _, _ in EXPECTED])
                for (name, path, line), spot in zip(EXPECTED, spots):
                    with open(os.path.join(tree.top, path), encoding="latin-1", newline="") as f:
                        text = f.read().split("\r\n")[line - 1]
                    self.assertEqual(spot, prefix + path + ":" + str(line) + ":" + text, name)
                self.assertEqual(len(spots), len(EXPECTED))
            # The blocks of a repeated name read alike: the line: field tells them apart.
            spots = self.jumps(tree.top, ["tag Start.Check", "tnext"])
            self.assertEqual([spot.split(":")[1] for spot in spots], ["3", "6"])


def parse_etags(data):
    """The sections of a TAGS file: (path, [(text, name, line, offset)]), checking each count."""
    sections = []
    at = 0
    while at < len(data):
        assert data[at:at + 2] == b"\x0c\n", data[at:at + 20]
        header_end = data.index(b"\n", at + 2)
        path, size = data[at + 2:header_end].rsplit(b",", 1)
        body = data[header_end + 1:header_end + 1 + int(size)]
        assert len(body) == int(size) and body.endswith(b"\n"), path
        entries = []
        for row in body.splitlines():
            text, rest = row.split(b"\x7f", 1)
            name, place = rest.split(b"\x01", 1)
            line, offset = place.split(b",")
            entries.append((text, name.decode("latin-1"), int(line), int(offset)))
        sections.append((path.decode("latin-1"), entries))
        at = header_end + 1 + int(size)
    return sections


class EtagsTest(unittest.TestCase):
    def test_sections_count_their_bytes_and_offsets_point_at_lines(self):
        with TaggedTree() as tree:
            done = run(["-e"], tree.top)  # TAGS, where Emacs looks
            self.assertEqual(done.returncode, 0, done.stderr)
            with open(os.path.join(tree.top, "TAGS"), "rb") as f:
                sections = parse_etags(f.read())
            self.assertEqual(sorted(path for path, _ in sections),
                             ["examples/ORDCUST.CLA", "examples/ORDERS.CLA",
                              "examples/ORDFUNC.CLA", "fixture/SLASHES.CLA"])
            tagged = {}
            for path, entries in sections:
                with open(os.path.join(tree.top, path), "rb") as f:
                    source = f.read()
                for text, name, line, offset in entries:
                    self.assertEqual(source[:offset].count(b"\n"), line - 1, name)
                    self.assertTrue(offset == 0 or source[offset - 1:offset] == b"\n", name)
                    self.assertTrue(source[offset:].startswith(text), name)
                    tagged.setdefault(name, []).append((path, line))
            for name, path, line in EXPECTED:
                self.assertIn((path, line), tagged[name], name)

    @unittest.skipUnless(shutil.which("emacs"), "emacs is not installed")
    def test_emacs_visits_a_tag(self):
        with TaggedTree() as tree:
            self.assertEqual(run(["-e"], tree.top).returncode, 0)
            done = subprocess.run(
                ["emacs", "--batch", "--eval",
                 '(progn (visit-tags-table "TAGS") (xref-find-definitions "ShowVersion") '
                 '(princ (format "%s:%d" (file-name-nondirectory buffer-file-name) '
                 '(line-number-at-pos))))'],
                cwd=tree.top, capture_output=True, timeout=TIMEOUT, check=False)
            self.assertEqual(done.stdout.decode(), "ORDFUNC.CLA:29", done.stderr)


if __name__ == "__main__":
    unittest.main()
