"""quillet.exe extract under Wine: the hostile names of tests/batch/testdata/HOSTILE.CLA give
the same tree as on Linux, and an earlier extraction is replaced with --force, the user's files
kept.

Environment: QUILLET_EXE, WINE, and Wine's WINEPREFIX and WINEDEBUG."""

import json
import os
import subprocess
import tempfile
import unittest

TESTDATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "batch", "testdata")
TIMEOUT = 120


def windows_path(path):
    """The Unix path as Wine's Z: drive shows it."""
    return "Z:" + os.path.realpath(path).replace("/", "\\")


def extract(*args):
    return subprocess.run([os.environ["WINE"], os.environ["QUILLET_EXE"], "extract", *args],
                          cwd=TESTDATA, capture_output=True, timeout=TIMEOUT, check=False)


def files_below(directory):
    found = []
    for root, _, files in os.walk(directory):
        for name in files:
            found.append(os.path.relpath(os.path.join(root, name), directory).replace(os.sep, "/"))
    return sorted(found)


class ExtractUnderWineTest(unittest.TestCase):
    def test_hostile_names_give_the_tree_of_linux(self):
        with open(os.path.join(TESTDATA, "hostile-tree.txt"), encoding="utf-8") as f:
            expected = f.read().splitlines()
        with tempfile.TemporaryDirectory(prefix="quillet-wine-extract-") as temp:
            out = os.path.join(temp, "out")
            done = extract("--repeats", "-o", windows_path(out), "HOSTILE.CLA")
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual([p for p in files_below(out) if p != "index.json"], expected)
            with open(os.path.join(out, "index.json"), encoding="utf-8") as f:
                paths = sorted(block["path"] for block in json.load(f)["blocks"])
            self.assertEqual(paths, expected)
            with open(os.path.join(out, "HOSTILE.CLA", "CON_", "x_y.clw"), "rb") as f:
                self.assertEqual(f.read(), b"  line 3\r\n")

            with open(os.path.join(out, "notes.txt"), "w") as f:
                f.write("mine")
            os.makedirs(os.path.join(out, ".git"))  # a dot file, which Windows may show as hidden
            with open(os.path.join(out, ".git", "HEAD"), "w") as f:
                f.write("ref: refs/heads/main\n")
            self.assertEqual(extract("-o", windows_path(out), "REPEATS.CLA").returncode, 2)
            done = extract("--force", "-o", windows_path(out), "REPEATS.CLA")
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertIn("notes.txt", os.listdir(out))
            self.assertTrue(os.path.isfile(os.path.join(out, ".git", "HEAD")))
            self.assertIn("REPEATS.CLA", os.listdir(out))
            self.assertNotIn("HOSTILE.CLA", os.listdir(out))
            self.assertEqual(sorted(os.listdir(temp)), ["out"])


if __name__ == "__main__":
    unittest.main()
