"""`quillet grep` as a user at a shell meets it: vim's quickfix list jumps to each hit's line
and column, and the JSON Lines parse, their offsets pointing at the matched text.

Run with QUILLET_BINARY set to the program: python3 -m unittest -v test_grep_command
"""

import json
import os
import subprocess
import tempfile
import unittest

BINARY = os.environ.get("QUILLET_BINARY", "")
HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
FIXTURE = "src/shell/testdata/grep"
TIMEOUT = 60


def grep(*args):
    return subprocess.run([BINARY, "grep", *args], capture_output=True, cwd=TOP,
                          timeout=TIMEOUT, check=False)


class QuickfixTest(unittest.TestCase):
    def test_vim_jumps_to_each_hits_line_and_column(self):
        with tempfile.TemporaryDirectory() as scratch:
            hits = os.path.join(scratch, "hits.txt")
            seen = os.path.join(scratch, "seen.txt")
            done = grep("--output=" + hits, "-e", "orders", "-e", "loc:", "-e", "needle", FIXTURE,
                        "examples")
            self.assertEqual(done.returncode, 0, done.stderr)
            subprocess.run(
                ["vim", "-u", "NONE", "-N", "-es", "-q", hits,
                 "-c", "redir! > " + seen,
                 "-c", 'for i in range(len(getqflist())) | exe "cc" (i + 1) | '
                       'echo "@" . expand("%") . ":" . line(".") . ":" . col(".") . ":" . '
                       'getline(".")[col(".") - 1 :] | endfor',
                 "-c", "redir END", "-c", "qa!"],
                cwd=TOP, stdin=subprocess.DEVNULL, timeout=TIMEOUT, check=False,
                capture_output=True)
            with open(seen, encoding="utf-8", errors="replace") as f:
                spots = [line[1:].rstrip("\r") for line in f.read().splitlines()
                         if line.startswith("@")]
            with open(hits, encoding="utf-8") as f:
                listed = f.read().splitlines()
        self.assertEqual(len(spots), len(listed))
        self.assertGreaterEqual(len(spots), 5)
        self.assertIn(FIXTURE + "/GREP.CLA:9:8:Orders)", spots)
        for spot, hit in zip(spots, listed):
            # Where vim stands is where the hit says, and the match begins there.
            self.assertEqual(spot.split(":")[:3], hit.split(":")[:3])
            rest = spot.split(":", 3)[3].lower()
            self.assertTrue(rest.startswith(("orders", "loc:", "needle")), spot)
        # Past the report's 200 columns, and after a tab.
        self.assertIn(FIXTURE + "/OTHER.CLA:7:242:needle", spots)
        self.assertIn(FIXTURE + "/OTHER.CLA:8:11:needle", spots)


class JsonTest(unittest.TestCase):
    def test_every_line_parses_and_the_offsets_point_at_the_match(self):
        done = grep("--format=json", "--elapsed", "-C1", "-e", "caf.", "-e", "orders", FIXTURE,
                    "examples")
        self.assertEqual(done.returncode, 0, done.stderr)
        objects = [json.loads(line) for line in done.stdout.decode("utf-8").splitlines()]
        summary = objects.pop()
        self.assertEqual(summary["type"], "summary")
        self.assertEqual(summary["files"], 5)
        self.assertEqual(summary["hits"], sum(o["type"] == "match" for o in objects))
        self.assertIsInstance(summary["seconds"], float)
        self.assertIn("context", {o["type"] for o in objects})
        for o in objects:
            self.assertLessEqual({"file", "procedure", "procedure_line", "name", "name_line",
                                  "state", "line", "text"}, set(o))
            if o["type"] != "match":
                continue
            encoded = o["text"].encode("utf-8")
            for m in o["matches"]:
                by_bytes = encoded[m["start"]:m["end"]].decode("utf-8")
                self.assertEqual(by_bytes, o["text"][m["start_char"]:m["end_char"]])
                self.assertRegex(by_bytes.lower(), "^(caf.|orders)$")
            self.assertEqual(o["column"], o["matches"][0]["start_char"] + 1)
        self.assertIn("  Loc:Name = 'Café'", [o["text"] for o in objects])


class GrepColorsTest(unittest.TestCase):
    def test_the_colours_it_sets_are_used_and_the_rest_kept(self):
        cases = [
            # (GREP_COLORS, the match's, the file name's, the line number's)
            ("", "01;31", "35", "32"),
            ("ms=04;32:fn=1;33:ln=34", "04;32", "1;33", "34"),
            ("mt=7", "7", "35", "32"),
            # Only SGR parameters: anything else could steer the terminal, and is let be.
            ("ms=31m\x1b]0;x\x07:fn=:ln=36:zz", "01;31", "", "36"),
        ]
        for grep_colors, match, name, number in cases:
            env = dict(os.environ, GREP_COLORS=grep_colors)
            done = subprocess.run([BINARY, "grep", "--color=always", "-w", "name",
                                   FIXTURE + "/GREP.CLA"], capture_output=True, cwd=TOP, env=env,
                                  timeout=TIMEOUT, check=False)
            self.assertEqual(done.returncode, 0, done.stderr)
            out = done.stdout.decode("utf-8")
            self.assertTrue(out.startswith(f"\x1b[{name}m\x1b[K{FIXTURE}/GREP.CLA\x1b[m"), out)
            self.assertIn(f"\x1b[{number}m\x1b[K11\x1b[m", out)
            self.assertIn(f"\x1b[{match}m\x1b[KName\x1b[m", out)


class LargeFileTest(unittest.TestCase):
    def test_a_file_past_the_limit_is_named_and_the_rest_searched(self):
        with tempfile.TemporaryDirectory() as scratch:
            huge = os.path.join(scratch, "HUGE.CLA")
            with open(huge, "wb") as f:
                f.write(b"P PROCEDURE\r\n  EMBED(~~~~A~~~~)\r\n  Cus:Name = 1\r\n")
                f.truncate(64 << 30)  # a hole: no disk, but far more than memory
            small = os.path.join(scratch, "SMALL.CLA")
            with open(small, "wb") as f:
                f.write(b"P PROCEDURE\r\n  EMBED(~~~~B~~~~)\r\n  Cus:Name = 2\r\n  ENDEMBED\r\n")
            done = subprocess.run([BINARY, "grep", "--color=never", "Cus:Name", huge, small],
                                  capture_output=True, timeout=60, check=False)
            self.assertEqual(done.returncode, 2, done.stderr)
            self.assertIn(b"HUGE.CLA: too large to search (more than 1 GiB)", done.stderr)
            self.assertIn(b"SMALL.CLA:3:3: P / B:   Cus:Name = 2", done.stdout)


if __name__ == "__main__":
    unittest.main()
