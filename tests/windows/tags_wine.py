"""quillet.exe tags under Wine: the tags file names the sources from its directory with "/",
as on Linux, and its tags and TAGS sections point at the lines they name.

Environment: QUILLET_EXE, WINE, and Wine's WINEPREFIX and WINEDEBUG."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "batch"))
from test_tags_command import EXPECTED, TaggedTree, parse_etags  # noqa: E402

TIMEOUT = 120


def tags(cwd, *args):
    return subprocess.run([os.environ["WINE"], os.environ["QUILLET_EXE"], "tags", *args],
                          cwd=cwd, capture_output=True, timeout=TIMEOUT, check=False)


class TagsUnderWineTest(unittest.TestCase):
    def test_the_tags_lead_to_their_lines(self):
        with TaggedTree() as tree:
            os.mkdir(os.path.join(tree.top, "out"))
            done = tags(tree.top, "-o", "out\\tags")
            self.assertEqual(done.returncode, 0, done.stderr)
            with open(os.path.join(tree.top, "out", "tags"), encoding="latin-1", newline="") as f:
                rows = [row.split("\t") for row in f.read().split("\n") if row]
            found = {(row[0], row[1], row[-1] if row[-1].startswith("line:") else row[-2])
                     for row in rows if not row[0].startswith("!_")}
            for name, path, line in EXPECTED:
                self.assertIn((name, "../" + path, "line:" + str(line)), found)

            done = tags(tree.top, "-e")
            self.assertEqual(done.returncode, 0, done.stderr)
            with open(os.path.join(tree.top, "TAGS"), "rb") as f:
                sections = parse_etags(f.read())
            for path, entries in sections:
                with open(os.path.join(tree.top, path), "rb") as f:
                    source = f.read()
                for text, name, line, offset in entries:
                    self.assertEqual(source[:offset].count(b"\n"), line - 1, name)
                    self.assertTrue(source[offset:].startswith(text), name)


if __name__ == "__main__":
    unittest.main()
