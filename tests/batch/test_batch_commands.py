"""The batch commands as a user at a shell meets them: `quillet list` in its three formats,
blocks left out for a repeated name, `--encoding auto` at a terminal and in a pipe, `-r` over
a tree, and the command line's help, version and usage errors.

Run with QUILLET_BINARY set to the program: python3 -m unittest -v test_batch_commands
"""

import json
import os
import re
import pty
import shutil
import subprocess
import tempfile
import unittest

BINARY = os.environ.get("QUILLET_BINARY", "")
HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
TIMEOUT = 60


def run(*args, cwd=None, env=None):
    return subprocess.run([BINARY, *args], capture_output=True, cwd=cwd, env=env,
                          timeout=TIMEOUT, check=False)


class RepeatedNamesTest(unittest.TestCase):
    """REPEATS.CLA: two procedures use the names Setup and Close; the file ends inside a block."""

    def setUp(self):
        self.cwd = os.path.join(HERE, "testdata")

    def expected(self, name):
        with open(os.path.join(self.cwd, name), "rb") as f:
            return f.read()

    def test_the_report_leaves_repeats_out_and_says_so(self):
        done = run("report", "REPEATS.CLA", cwd=self.cwd)
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stdout, self.expected("repeats.txt"))
        self.assertEqual(done.stderr,
                         b"quillet report: REPEATS.CLA: 2 blocks left out for a name reported "
                         b"before in the file, at lines 11, 16; --repeats reports them\n")

    def test_many_repeats_are_counted_with_the_first_few_lines(self):
        with tempfile.TemporaryDirectory() as scratch:
            name = os.path.join(scratch, "MANY.CLA")
            with open(name, "wb") as f:
                f.write(b"P PROCEDURE\r\n" + b"  EMBED(~~~~Same~~~~)\r\n  x\r\n  ENDEMBED\r\n" * 13)
            done = run("report", "-o", os.devnull, "MANY.CLA", cwd=scratch)
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stderr,
                         b"quillet report: MANY.CLA: 12 blocks left out for a name reported "
                         b"before in the file, at lines 5, 8, 11, 14, 17 and 7 more; --repeats "
                         b"reports them, 'quillet list' names each\n")

    def test_repeats_reports_every_block(self):
        done = run("report", "--repeats", "REPEATS.CLA", cwd=self.cwd)
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stdout, self.expected("repeats-all.txt"))
        self.assertEqual(done.stderr, b"")
        self.assertIn(b"Set(Labels)\r\n", done.stdout)

    def test_a_repeated_block_ends_where_a_header_an_omit_or_a_block_starts(self):
        # Every command takes the same lines for it, and showing it moves no other block.
        source = (b"P PROCEDURE\r\n  EMBED(~~~~A~~~~)\r\n  ENDEMBED\r\n"
                  b"Q PROCEDURE\r\n  EMBED(~~~~A~~~~)\r\n  q one\r\n  OMIT('**')\r\n"
                  b"  ENDEMBED\r\n  hidden one\r\n  **\r\n  out one\r\n"
                  b"R PROCEDURE\r\n  EMBED(~~~~A~~~~)\r\n  r one\r\n"
                  b"  EMBED(~~~~B~~~~)\r\n  b one\r\n  ENDEMBED\r\n")
        with tempfile.TemporaryDirectory() as scratch:
            with open(os.path.join(scratch, "S.CLA"), "wb") as f:
                f.write(source)
            for repeats in ([], ["--repeats"]):
                listed = run("list", "--format=json", *repeats, "S.CLA", cwd=scratch)
                self.assertEqual(listed.returncode, 0, listed.stderr)
                rows = [json.loads(line) for line in listed.stdout.splitlines()]
                self.assertEqual([(r["line"], r["end_line"], r["lines"], r["name"]) for r in rows],
                                 [(2, 3, 1, "A"), (5, 7, 2, "A"), (13, 15, 2, "A"),
                                  (15, 17, 2, "B")], repeats)
            found = run("grep", "one", "S.CLA", cwd=scratch)
            self.assertEqual([line.split(b":")[1] for line in found.stdout.splitlines()],
                             [b"6", b"14", b"16"], found.stdout)
            done = run("extract", "--repeats", "-o", "T", "S.CLA", cwd=scratch)
            self.assertEqual(done.returncode, 0, done.stderr)
            written = {}
            for name in ("Q/A.clw", "R/A.clw", "R/B.clw"):
                with open(os.path.join(scratch, "T", "S.CLA", name), "rb") as f:
                    written[name] = f.read()
            self.assertEqual(written, {"Q/A.clw": b"  q one\r\n", "R/A.clw": b"  r one\r\n",
                                       "R/B.clw": b"  b one\r\n"})
            report = run("report", "--repeats", "S.CLA", cwd=scratch).stdout
        self.assertIn(b"\r\nb one\r\n", report)
        self.assertNotIn(b"OMIT", report)
        self.assertIn(b"Total number of embeds:   2", report)

    def test_list_as_text(self):
        done = run("list", "REPEATS.CLA", cwd=self.cwd)
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stdout.decode().splitlines(), [
            "REPEATS.CLA:3: Browse: Setup (2 lines)",
            "REPEATS.CLA:6: Browse: Close (2 lines)",
            "REPEATS.CLA:11: Print(Id): Setup (4 lines; left out, its name was reported at line 3)",
            "REPEATS.CLA:16: Print(Id): Close (2 lines; left out, its name was reported at line 6)",
            "REPEATS.CLA:19: Print(Id): Last Page (2 lines; no ENDEMBED before the end of the file)",
        ])
        with_repeats = run("list", "--repeats", "REPEATS.CLA", cwd=self.cwd).stdout.decode()
        self.assertIn("REPEATS.CLA:11: Print(Id): Setup (4 lines)\n", with_repeats)

    def test_list_as_tsv(self):
        done = run("list", "--format=tsv", "REPEATS.CLA", cwd=self.cwd)
        rows = [line.split("\t") for line in done.stdout.decode().splitlines()]
        self.assertEqual(rows[0], ["file", "line", "end_line", "procedure", "procedure_line",
                                   "name", "lines", "state", "name_line"])
        self.assertEqual(rows[1], ["REPEATS.CLA", "3", "5", "Browse", "1", "Setup", "2",
                                   "reported", "3"])
        self.assertEqual(rows[3], ["REPEATS.CLA", "11", "15", "Print(Id)", "9", "Setup", "4",
                                   "repeated", "3"])
        self.assertEqual(rows[5], ["REPEATS.CLA", "19", "", "Print(Id)", "9", "Last Page", "2",
                                   "unterminated", "19"])

    def test_list_as_json_lines(self):
        done = run("list", "--format", "json", "REPEATS.CLA", cwd=self.cwd)
        self.assertEqual(done.returncode, 0)
        rows = [json.loads(line) for line in done.stdout.decode("utf-8").splitlines()]
        self.assertEqual(len(rows), 5)
        self.assertEqual(rows[2], {"file": "REPEATS.CLA", "line": 11, "end_line": 15,
                                   "procedure": "Print(Id)", "procedure_line": 9,
                                   "name": "Setup", "lines": 4, "state": "repeated",
                                   "name_line": 3})
        self.assertEqual(rows[4]["end_line"], None)
        self.assertEqual(rows[4]["state"], "unterminated")

    def test_json_texts_are_utf8(self):
        with tempfile.TemporaryDirectory() as scratch:
            name = os.path.join(scratch, "caf\u00e9 \"q\".cla").encode()
            with open(name, "wb") as f:
                f.write(b"Menu PROCEDURE(Caf\x82)\r\n  EMBED(~~~~\x9b Price~~~~)\r\n  ENDEMBED\r\n")
            bad = os.path.join(scratch.encode(), b"x\xff.cla")
            shutil.copy(name, bad)
            done = run("list", "--format=json", name, bad)
            rows = [json.loads(line) for line in done.stdout.decode("utf-8").splitlines()]
        self.assertEqual(rows[0]["file"], name.decode())
        self.assertEqual(rows[0]["procedure"], "Menu(Caf\u00e9)")
        self.assertEqual(rows[0]["name"], "\u00a2 Price")
        self.assertTrue(rows[1]["file"].endswith("x\u00a0.cla"))  # FFh read as code page 437

    def test_every_row_of_the_examples_leads_to_its_embed_line(self):
        done = run("list", "examples", cwd=TOP)
        self.assertEqual(done.returncode, 0)
        rows = done.stdout.decode().splitlines()
        self.assertEqual(len(rows), 7)
        for row in rows:
            path, line, _ = row.split(":", 2)
            with open(os.path.join(TOP, path), "rb") as f:
                source = f.read().split(b"\n")
            self.assertIn(b"EMBED(", source[int(line) - 1], row)


    @unittest.skipUnless(shutil.which("vim"), "vim is not installed")
    def test_vim_jumps_to_each_block(self):
        with tempfile.TemporaryDirectory() as scratch:
            listing = os.path.join(scratch, "blocks.txt")
            seen = os.path.join(scratch, "seen.txt")
            self.assertEqual(run("list", "-o", listing, "examples", cwd=TOP).returncode, 0)
            subprocess.run(
                ["vim", "-u", "NONE", "-N", "-es", "-q", listing,
                 "-c", "redir! > " + seen,
                 "-c", 'for i in range(len(getqflist())) | exe "cc" (i + 1) | '
                       'echo "@" . expand("%") . ":" . line(".") . ":" . getline(".") | endfor',
                 "-c", "redir END", "-c", "qa!"],
                cwd=TOP, stdin=subprocess.DEVNULL, timeout=TIMEOUT, check=False,
                capture_output=True)
            with open(seen, encoding="utf-8", errors="replace") as f:
                spots = [line[1:].rstrip("\r") for line in f.read().splitlines()
                         if line.startswith("@")]
        self.assertEqual(len(spots), 7)
        self.assertEqual(spots[0], "examples/ORDCUST.CLA:13:  EMBED(~~~~Before Lookup~~~~)")
        for spot in spots:
            self.assertIn("EMBED(", spot)


class EncodingTest(unittest.TestCase):
    def report_at_terminal(self, lang, *args):
        """The report's bytes as a pseudo-terminal receives them, with LANG set to `lang`."""
        env = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
        env["LANG"] = lang
        controller, terminal = pty.openpty()
        # Raw, so that the terminal passes CR LF as they are.
        subprocess.run(["stty", "raw", "-echo"], stdin=terminal, check=True)
        child = subprocess.Popen([BINARY, "report", *(args or ["examples/ORDFUNC.CLA"])], cwd=TOP,
                                 env=env, stdout=terminal, stderr=subprocess.DEVNULL)
        os.close(terminal)
        got = b""
        while True:
            try:
                chunk = os.read(controller, 65536)
            except OSError:  # the child closed the terminal
                break
            if not chunk:
                break
            got += chunk
        os.close(controller)
        self.assertEqual(child.wait(timeout=TIMEOUT), 0)
        return got

    def test_auto_is_utf8_at_a_utf8_terminal_only(self):
        rule = "\u2500".encode() * 80
        self.assertIn(rule, self.report_at_terminal("C.UTF-8"))
        self.assertIn(b"\xc4" * 80, self.report_at_terminal("C"))

    def test_a_terminal_gets_no_control_byte_of_a_source(self):
        with tempfile.TemporaryDirectory() as scratch:
            name = os.path.join(scratch, "HOSTILE.CLA")
            with open(name, "wb") as f:
                f.write(b"P PROCEDURE\r\n  EMBED(~~~~Title~~~~)\r\n  \x1b]0;owned\x07 \x7f\x01\r\n"
                        b"  ENDEMBED\r\nQ PROCEDURE\r\n  EMBED(~~~~X~~~~)\r\n  ENDEMBED\r\n")
            cases = [
                ("a code page 437 terminal", ("C",), b"\x1b]0;owned", b"^[]0;owned^G ^?^A"),
                ("forced code page 437 at a UTF-8 terminal", ("C.UTF-8", "--encoding=cp437"),
                 b"\x1b]0;owned", b"^[]0;owned^G ^?^A"),
                ("a UTF-8 terminal", ("C.UTF-8",), b"\x1b]0;owned",
                 "\u2190]0;owned\u2022 \u2302\u263a".encode()),
            ]
            for what, (lang, *options), unwanted, wanted in cases:
                with self.subTest(what):
                    shown = self.report_at_terminal(lang, *options, name)
                    self.assertNotIn(unwanted, shown)
                    self.assertIn(wanted, shown)
                    self.assertIn(b"\r\n\x0c\r\nProcedure Name: Q", shown)  # the page's own bytes stay
            piped = run("report", name)
            self.assertIn(b"\x1b]0;owned\x07 \x7f\x01", piped.stdout)  # a file keeps its bytes

    def test_file_names_are_text_in_either_encoding(self):
        with tempfile.TemporaryDirectory() as scratch:
            name = "\u00fcn\u00ef\u20ac.cla"
            with open(os.path.join(scratch, name), "wb") as f:
                f.write(b"P PROCEDURE\r\n  EMBED(~~~~N~~~~)\r\n  ENDEMBED\r\n")
            utf8 = run("report", "--encoding=utf-8", name, cwd=scratch)
            cp437 = run("report", "--encoding=cp437", name, cwd=scratch)
        self.assertIn("     File Name: \u00fcn\u00ef?.cla\r\n".encode(), utf8.stdout)
        self.assertIn(b"     File Name: \x81n\x8b?.cla\r\n", cp437.stdout)

    def test_pipes_and_files_keep_code_page_437(self):
        env = dict(os.environ, LANG="C.UTF-8")
        piped = run("report", "examples/ORDFUNC.CLA", cwd=TOP, env=env)
        self.assertIn(b"\xc4" * 80, piped.stdout)
        forced = run("report", "--encoding=utf-8", "examples/ORDFUNC.CLA", cwd=TOP, env=env)
        self.assertIn("\u2500".encode() * 80, forced.stdout)


class HtmlDateTest(unittest.TestCase):
    def page(self, **env):
        done = run("report", "--format=html", "examples/ORDFUNC.CLA", cwd=TOP,
                   env=dict(os.environ, **env))
        return done

    def test_a_malformed_source_date_epoch_is_refused(self):
        for value in ["yesterday", "12x", "-5", " 5", "1.5", "0x10", "99999999999999999999"]:
            with self.subTest(value):
                done = self.page(SOURCE_DATE_EPOCH=value)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stdout, b"")
                self.assertEqual(done.stderr.decode(), "quillet report: SOURCE_DATE_EPOCH '%s' is "
                                 "not a number of seconds since 1970-01-01 00:00 UTC\n" % value)
        done = self.page(SOURCE_DATE_EPOCH="86400")
        self.assertEqual(done.returncode, 0)
        self.assertIn(b"1970-01-02 00:00 UTC", done.stdout)

    def test_local_time_has_a_numeric_offset(self):
        environment = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
        done = run("report", "--format=html", "examples/ORDFUNC.CLA", cwd=TOP,
                   env=dict(environment, TZ="IST-5:30"))
        self.assertEqual(done.returncode, 0)
        self.assertRegex(done.stdout.decode(), r"<title>Embed report, \d{4}-\d\d-\d\d \d\d:\d\d "
                                               r"\+0530:")


class RecursiveTest(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="quillet-tree-")
        for name in ["B.CLA", "a.cla", "notes.txt", "sub/C.Cla", "sub/deep/D.CLA",
                     ".hidden/E.CLA", "sub/.F.CLA", "z/G.CLA"]:
            path = os.path.join(self.top, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(b"P PROCEDURE\r\n  EMBED(~~~~N~~~~)\r\n  ENDEMBED\r\n")
        os.symlink("..", os.path.join(self.top, "sub", "deep", "loop"))
        os.symlink(os.path.join(self.top, "sub"), os.path.join(self.top, "sublink"))
        os.symlink("a.cla", os.path.join(self.top, "link.cla"))

    def tearDown(self):
        shutil.rmtree(self.top)

    def files(self, *args):
        done = run("list", "--format=tsv", *args, self.top)
        self.assertEqual(done.returncode, 0, done.stderr)
        return [os.path.relpath(line.split("\t")[0], self.top)
                for line in done.stdout.decode().splitlines()[1:]]

    def test_recursive_walk_in_byte_order_without_following_links_to_directories(self):
        self.assertEqual(self.files("-r"), ["B.CLA", "a.cla", "link.cla", "sub/C.Cla",
                                            "sub/deep/D.CLA", "z/G.CLA"])
        self.assertEqual(self.files(), ["B.CLA", "a.cla", "link.cla"])
        self.assertEqual(self.files("--recursive", "--mask", "*.TXT"), ["notes.txt"])

    def test_a_tree_without_matches_is_named(self):
        done = run("report", "-r", "--mask=*.prg", self.top)
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"no *.prg files in the directory or below it\n", done.stderr)


    def test_what_matches_but_is_no_file_is_named_as_skipped(self):
        os.symlink("nowhere.cla", os.path.join(self.top, "gone.CLA"))
        os.mkfifo(os.path.join(self.top, "pipe.CLA"))
        os.symlink("lost.cla", os.path.join(self.top, "sub", "lost.cla"))
        os.symlink("nowhere", os.path.join(self.top, "gone.txt"))  # no match: not named
        said = ["%s: a broken symbolic link; skipped" % os.path.join(self.top, "gone.CLA"),
                "%s: a FIFO, not a source file; skipped" % os.path.join(self.top, "pipe.CLA"),
                "%s: a broken symbolic link; skipped" % os.path.join(self.top, "sub", "lost.cla")]
        out = os.path.join(self.top, "out")
        cases = [
            ("report", ["report", "-r", "-o", os.devnull, self.top], 1, 0),
            ("list", ["list", "-r", self.top], 1, 0),
            ("grep", ["grep", "-r", "EMBED", self.top], 1, 1),  # blocks without lines: no hit
            ("diff", ["diff", "-r", self.top, self.top], 2, 0),
            ("extract", ["extract", "-r", "-o", out, self.top], 1, 0),
        ]
        for command, args, sides, status in cases:
            with self.subTest(command):
                done = run(*args)
                self.assertEqual(done.returncode, status, done.stderr)
                lines = done.stderr.decode().splitlines()
                self.assertEqual([line for line in lines if "skipped" in line],
                                 ["quillet %s: %s" % (command, text) for text in said] * sides)
                if command == "extract":
                    shutil.rmtree(out)

    def test_a_fifo_named_as_a_source_is_said_to_be_one_and_skipped(self):
        fifo = os.path.join(self.top, "pipe.CLA")
        os.mkfifo(fifo)
        orders = os.path.join(TOP, "examples", "ORDERS.CLA")
        cases = [
            ("report", ["report", "-o", os.devnull, fifo, orders], 1),
            ("list", ["list", fifo, orders], 1),
            ("grep", ["grep", "Cus", fifo, orders], 2),
            ("diff", ["diff", fifo, orders], 2),
            ("extract", ["extract", "-o", os.path.join(self.top, "out"), fifo, orders], 1),
        ]
        for command, args, status in cases:
            with self.subTest(command):
                done = run(*args)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertIn("quillet %s: %s: a FIFO, not a source file; skipped\n"
                              % (command, fifo), done.stderr.decode())
        # A broken link named is a source that cannot be read, said as the system says it.
        done = run("report", "-o", os.devnull, os.path.join(self.top, "nowhere.CLA"))
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"No such file or directory", done.stderr)

    def test_an_output_that_is_an_input_is_refused_as_such(self):
        source = os.path.join(self.top, "a.cla")
        for command in (["report", "-o", source], ["list", "-o", source],
                        ["grep", "--output=" + source, "N"]):
            with self.subTest(command[0]):
                done = run(*command, self.top)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stderr.decode(), "quillet %s: '%s' is also an input file; "
                                 "it cannot be the output too\n" % (command[0], source))


class EscapingTest(unittest.TestCase):
    """A source named with a quote and backslashes, holding a block named with backslashes, read
    back from each format as it was written: no attribute broken out of, no field split."""

    NAME = 'q"C:\\tmp\\new" onmouseover="x.CLA'
    BLOCK = "C:\\tmp\\new"

    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="quillet-escaping-")
        for side in ("old", "new"):
            os.mkdir(os.path.join(self.top, side))
            with open(os.path.join(self.top, side, self.NAME), "wb") as f:
                f.write(b"P PROCEDURE\r\n  EMBED(~~~~%s~~~~)\r\n  x = %s\r\n  ENDEMBED\r\n"
                        % (self.BLOCK.encode(), side.encode()))
        self.source = os.path.join(self.top, "new", self.NAME)

    def tearDown(self):
        shutil.rmtree(self.top)

    def page(self, *args):
        """The HTML page's attributes and texts, as a browser's parser reads them."""
        import html.parser

        class Page(html.parser.HTMLParser):
            def __init__(self):
                super().__init__()
                self.attributes, self.texts = [], []

            def handle_starttag(self, tag, attrs):
                self.attributes.extend(attrs)

            def handle_data(self, data):
                self.texts.append(data)

        done = run(*args)
        self.assertIn(done.returncode, (0, 1), done.stderr)
        page = Page()
        page.feed(done.stdout.decode())
        return page

    def test_html_pages(self):
        report = self.page("report", "--format=html", self.source)
        self.assertIn(("title", self.source), report.attributes)
        self.assertNotIn("onmouseover", [name for name, _ in report.attributes])
        self.assertIn(self.BLOCK, "".join(report.texts))
        diff = self.page("diff", "--format=html", os.path.join(self.top, "old", self.NAME),
                         self.source)
        self.assertNotIn("onmouseover", [name for name, _ in diff.attributes])
        self.assertIn(self.source, "".join(diff.texts))

    def test_tsv_rows(self):
        done = run("list", "--format=tsv", self.source)
        self.assertEqual(done.returncode, 0, done.stderr)
        rows = done.stdout.decode().splitlines()
        self.assertEqual(len(rows), 2)

        def unescaped(field):
            return re.sub(r"\\(.)", lambda m: {"t": "\t", "n": "\n", "r": "\r"}.get(
                m.group(1), m.group(1)), field)

        fields = [unescaped(field) for field in rows[1].split("\t")]
        self.assertEqual((fields[0], fields[5]), (self.source, self.BLOCK))

    def test_json_lines(self):
        done = run("list", "--format=json", self.source)
        self.assertEqual(done.returncode, 0, done.stderr)
        row = json.loads(done.stdout)
        self.assertEqual((row["file"], row["name"]), (self.source, self.BLOCK))
        done = run("grep", "--format=json", "x =", self.source)
        self.assertEqual(done.returncode, 0, done.stderr)
        files = {json.loads(line).get("file") for line in done.stdout.decode().splitlines()}
        self.assertIn(self.source, files)


class CommandLineTest(unittest.TestCase):
    def test_help_and_version_at_the_top(self):
        for flag in ["-h", "--help", "--he"]:
            done = run(flag)
            self.assertEqual(done.returncode, 0, flag)
            self.assertTrue(done.stdout.startswith(b"Usage: quillet [DIR]\n"), flag)
        version = run("--version").stdout.decode().splitlines()
        self.assertEqual(version[:2], ["quillet 1.0.0", "Copyright (c) 2026 The Quillet authors"])
        self.assertIn("MIT licence", version[2])

    @unittest.skipUnless(os.path.exists("/dev/full"), "needs /dev/full")
    def test_help_and_version_that_cannot_be_written_fail(self):
        for command in [[], ["report"], ["list"], ["diff"]]:
            for flag in ["--help", "--version"]:
                with open("/dev/full", "wb") as full:
                    done = subprocess.run([BINARY, *command, flag], stdout=full,
                                          stderr=subprocess.PIPE, timeout=TIMEOUT, check=False)
                self.assertEqual(done.returncode, 2, (command, flag))
                prefix = " ".join(["quillet", *command]).encode()
                self.assertEqual(done.stderr, prefix + b": cannot write standard output: "
                                 b"No space left on device\n", (command, flag))

    def test_help_lines_fit_in_80_columns(self):
        for command in [[], ["report"], ["list"]]:
            text = run(*command, "--help").stdout.decode()
            for line in text.splitlines():
                self.assertLess(len(line), 80, line)
            for option in (["--include-empty", "--repeats", "--format", "--encoding", "--output",
                            "--recursive", "--mask"] if command == ["report"] else []):
                self.assertIn(option, text)

    def test_usage_errors_say_what_and_give_status_2(self):
        cases = [
            (["--bogus"], b"quillet: unrecognized option '--bogus'\n"
                          b"Try 'quillet --help' for more information.\n"),
            (["-x"], b"quillet: invalid option -- 'x'\nTry 'quillet --help' for more information.\n"),
            (["report", "--bogus", "x"], b"quillet report: unrecognized option '--bogus'\n"
                                         b"Try 'quillet report --help' for more information.\n"),
            (["list", "--include-empty", "x"],
             b"quillet list: unrecognized option '--include-empty'\n"
             b"Try 'quillet list --help' for more information.\n"),
            (["report", "--re", "x"],
             b"quillet report: option '--re' is ambiguous; possibilities: '--repeats' "
             b"'--recursive'\nTry 'quillet report --help' for more information.\n"),
            (["list", "--format=xml", "x"],
             b"quillet list: unknown format 'xml' (text, tsv or json)\n"
             b"Try 'quillet list --help' for more information.\n"),
        ]
        for args, message in cases:
            done = run(*args)
            self.assertEqual((done.returncode, done.stderr), (2, message), args)
            self.assertEqual(done.stdout, b"")

    def test_names_in_messages_are_quoted_when_they_need_it(self):
        done = run("list", "no such.cla", "plain.cla", "tab\there.cla")
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr.decode().splitlines(), [
            "quillet list: 'no such.cla': No such file or directory",
            "quillet list: plain.cla: No such file or directory",
            "quillet list: 'tab'$'\\t''here.cla': No such file or directory",
        ])

    def test_prefixes_and_options_after_operands(self):
        with tempfile.TemporaryDirectory() as scratch:
            out = os.path.join(scratch, "r.txt")
            done = run("report", "examples", "--incl", "--out=" + out, cwd=TOP)
            self.assertEqual(done.returncode, 0, done.stderr)
            with open(out, "rb") as f, \
                    open(os.path.join(TOP, "examples/expected/report-include-empty.txt"), "rb") as g:
                self.assertEqual(f.read(), g.read())


if __name__ == "__main__":
    unittest.main()
