"""`quillet extract` as a user at a shell meets it: the tree of hostile names, the round trip
of every block over the benchmark corpus, the same tree from one job and from eight, a
directory that is not an extraction, --force beside the user's own files, a run stopped by
Ctrl+C and one that fills its disk, and git diff of two extractions.

Run with QUILLET_BINARY set to the program: python3 -m unittest -v test_extract_command
"""

import hashlib
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from other_user import ReachableCopies

BINARY = os.environ.get("QUILLET_BINARY", "")
HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
TESTDATA = os.path.join(HERE, "testdata")
TIMEOUT = 300


def run(*args, cwd=None):
    return subprocess.run([BINARY, *args], capture_output=True, cwd=cwd, timeout=TIMEOUT,
                          check=False)


def tree(directory):
    """Every file below `directory`, by its path with "/", with a digest of its bytes."""
    found = {}
    for root, _, files in os.walk(directory):
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, directory).replace(os.sep, "/")] = \
                    hashlib.sha256(f.read()).hexdigest()
    return found


def source_lines(path):
    """The lines of a source as the program counts them, line ends kept: a line feed ends a
    line (a CR before it is part of it), 1Ah ends the file."""
    with open(path, "rb") as f:
        data = f.read()
    data = data.split(b"\x1a", 1)[0]
    pieces = data.split(b"\n")
    return [piece + b"\n" for piece in pieces[:-1]] + ([pieces[-1]] if pieces[-1] else [])


def stopped_state(pid):
    """The state letter of process `pid` ("T" when it is stopped)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return "Z"


def block_bytes(lines, block):
    first = block["line"]  # the EMBED( line, 1-based; the file holds the lines after it
    last = block["end_line"] - 1 if block["end_line"] else len(lines)
    return b"".join(lines[first:last])


class Corpus:
    """The benchmark corpus and its changed copy, made once for the tests."""
    directory = None

    @classmethod
    def get(cls):
        if cls.directory is None:
            cls.directory = tempfile.mkdtemp(prefix="quillet-extract-corpus-")
            subprocess.run([sys.executable, os.path.join(TOP, "bench", "make_corpus.py"),
                            os.path.join(cls.directory, "old"), "8"],
                           check=True, capture_output=True)
            subprocess.run([sys.executable, os.path.join(TOP, "bench", "change_corpus.py"),
                            os.path.join(cls.directory, "old"), os.path.join(cls.directory, "new")],
                           check=True, capture_output=True)
        return cls.directory


def tearDownModule():
    if Corpus.directory:
        shutil.rmtree(Corpus.directory)


class ExtractTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="quillet-extract-")

    def tearDown(self):
        shutil.rmtree(self.scratch)

    def at(self, *names):
        return os.path.join(self.scratch, *names)

    def extracted_app(self):
        """A source of one block in app/, extracted to out/; their paths."""
        app, out = self.at("app"), self.at("out")
        os.mkdir(app)
        with open(os.path.join(app, "A.CLA"), "wb") as f:
            f.write(b"P PROCEDURE\r\n  EMBED(~~~~Init~~~~)\r\n  x\r\n  ENDEMBED\r\n")
        self.assertEqual(run("extract", "-r", "-o", out, app).returncode, 0)
        return app, out

    def test_hostile_names_give_the_checked_in_tree(self):
        done = run("extract", "--repeats", "-o", self.at("out"), "HOSTILE.CLA", cwd=TESTDATA)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(TESTDATA, "hostile-tree.txt"), encoding="utf-8") as f:
            expected = f.read().splitlines()
        written = sorted(p for p in tree(self.at("out")) if p != "index.json")
        self.assertEqual(written, expected)
        # Every name is one that Windows takes too, and nothing is outside the directory.
        for path in written:
            for name in path.split("/"):
                self.assertFalse(set(name) & set('\\:*?"<>|'), path)
                self.assertFalse(name.endswith((".", " ")), path)
                self.assertNotIn(name.split(".")[0].upper(), {"CON", "NUL", "AUX", "LPT9"}, path)
        self.assertEqual(len({p.lower() for p in written}), len(written))

    def test_every_file_holds_its_blocks_lines_as_they_stand(self):
        corpus = os.path.join(Corpus.get(), "old")
        done = run("extract", "-o", self.at("out"), corpus)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(self.at("out", "index.json"), encoding="utf-8") as f:
            index = json.load(f)
        self.assertEqual(index["version"], 1)
        self.assertEqual(index["options"], {"encoding": "cp437", "repeats": True})
        blocks = index["blocks"]
        self.assertGreater(len(blocks), 1000)
        self.assertEqual(sorted(b["path"] for b in blocks),
                         sorted(p for p in tree(self.at("out")) if p != "index.json"))
        lines = {}
        for block in blocks:
            if block["file"] not in lines:  # named from DIR
                lines[block["file"]] = source_lines(os.path.join(self.at("out"), block["file"]))
            with open(self.at("out", *block["path"].split("/")), "rb") as f:
                self.assertEqual(f.read(), block_bytes(lines[block["file"]], block), block)
        # The same in UTF-8: the code page's text, LF line ends.
        done = run("extract", "--encoding=utf-8", "-o", self.at("utf8"), corpus)
        self.assertEqual(done.returncode, 0, done.stderr)
        for block in blocks[::50]:
            with open(self.at("utf8", *block["path"].split("/")), "rb") as f:
                expected = block_bytes(lines[block["file"]], block).replace(b"\r\n", b"\n")
                self.assertEqual(f.read(), expected.decode("cp437").encode("utf-8"))

    def test_one_job_and_eight_write_the_same_tree(self):
        corpus = os.path.join(Corpus.get(), "old")
        self.assertEqual(run("extract", "-j", "1", "-o", self.at("one"), corpus).returncode, 0)
        self.assertEqual(run("extract", "-j", "8", "-o", self.at("eight"), corpus).returncode, 0)
        self.assertEqual(tree(self.at("one")), tree(self.at("eight")))

    def test_a_directory_of_other_files_is_refused_and_force_keeps_the_users_files(self):
        os.makedirs(self.at("thesis"))
        with open(self.at("thesis", "chapter1.txt"), "w") as f:
            f.write("mine")
        done = run("extract", "--force", "-o", self.at("thesis"), "HOSTILE.CLA", cwd=TESTDATA)
        self.assertEqual(done.returncode, 2)
        self.assertIn(b"holds no index.json of an earlier extraction; nothing written", done.stderr)
        self.assertEqual(os.listdir(self.at("thesis")), ["chapter1.txt"])

        out = self.at("out")
        self.assertEqual(run("extract", "-o", out, "HOSTILE.CLA", cwd=TESTDATA).returncode, 0)
        subprocess.run(["git", "init", "-q", out], check=True)
        with open(os.path.join(out, "HOSTILE.CLA", "CON_", "review.txt"), "w") as f:
            f.write("looked at")
        refused = run("extract", "-o", out, "REPEATS.CLA", cwd=TESTDATA)
        self.assertEqual(refused.returncode, 2)
        os.symlink(out, self.at("link"))
        refused = run("extract", "--force", "-o", self.at("link"), "REPEATS.CLA", cwd=TESTDATA)
        self.assertEqual(refused.returncode, 2)
        self.assertIn(b"is a symbolic link", refused.stderr)
        os.remove(self.at("link"))
        done = run("extract", "--force", "-o", out, "REPEATS.CLA", cwd=TESTDATA)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(os.path.isfile(os.path.join(out, ".git", "HEAD")))
        with open(os.path.join(out, "HOSTILE.CLA", "CON_", "review.txt")) as f:
            self.assertEqual(f.read(), "looked at")
        self.assertFalse(os.path.exists(os.path.join(out, "HOSTILE.CLA", "CON_", "x_y.clw")))
        self.assertTrue(os.path.isfile(os.path.join(out, "REPEATS.CLA", "Browse", "Setup.clw")))
        self.assertEqual(sorted(os.listdir(self.scratch)), ["out", "thesis"])

    def test_ctrl_c_before_the_swap_leaves_the_earlier_tree(self):
        corpus = os.path.join(Corpus.get(), "old")
        out = self.at("out")
        self.assertEqual(run("extract", "-o", out, "HOSTILE.CLA", cwd=TESTDATA).returncode, 0)
        before = tree(out)
        # Enough files that the run is caught while it writes them: it is stopped as soon as its
        # new tree shows, and given Ctrl+C while it cannot go on.
        both = [corpus, os.path.join(Corpus.get(), "new")]
        process = subprocess.Popen([BINARY, "extract", "--force", "-j", "1", "-o", out, *both],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        new_tree = self.at(".out.new-1")
        deadline = time.monotonic() + TIMEOUT
        while not os.path.isdir(new_tree) and process.poll() is None and \
                time.monotonic() < deadline:
            pass
        process.send_signal(signal.SIGSTOP)
        while process.poll() is None and stopped_state(process.pid) not in ("T", "Z"):
            time.sleep(0.001)
        # Still writing: the new tree is there and the swap has not begun.
        caught = os.path.isdir(new_tree) and not os.path.exists(new_tree + "-old") and \
            tree(out) == before
        process.send_signal(signal.SIGINT)
        process.send_signal(signal.SIGCONT)
        process.communicate(timeout=TIMEOUT)
        if not caught:
            self.skipTest("the run was over before it could be stopped")
        self.assertEqual(process.returncode, -signal.SIGINT)
        self.assertEqual(tree(out), before)
        self.assertEqual(sorted(os.listdir(self.scratch)), ["out"])

    def test_a_full_disk_leaves_the_earlier_tree(self):
        if shutil.which("unshare") is None:
            self.skipTest("no unshare")
        corpus = os.path.join(Corpus.get(), "old")
        disk = self.at("disk")
        os.makedirs(disk)
        script = f"""
            mount -t tmpfs -o size=2m tmpfs '{disk}' || exit 77
            '{BINARY}' extract -o '{disk}/out' HOSTILE.CLA || exit 78
            find '{disk}' -type f -exec sha256sum {{}} + | sort > '{self.at("before")}'
            '{BINARY}' extract --force -o '{disk}/out' '{corpus}' 2> '{self.at("err")}'
            echo $? > '{self.at("status")}'
            find '{disk}' -type f -exec sha256sum {{}} + | sort > '{self.at("after")}'
            ls -a '{disk}' > '{self.at("listing")}'
        """
        done = subprocess.run(["unshare", "-Urm", "sh", "-c", script], cwd=TESTDATA,
                              capture_output=True, timeout=TIMEOUT, check=False)
        if done.returncode == 77 or (done.returncode != 0 and b"unshare" in done.stderr):
            self.skipTest("no tmpfs can be mounted here: " + done.stderr.decode(errors="replace"))
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(self.at("status")) as f:
            self.assertEqual(f.read().strip(), "2")
        with open(self.at("err"), "rb") as f:
            self.assertIn(b"No space left on device;", f.read())
        with open(self.at("before")) as f, open(self.at("after")) as g:
            self.assertEqual(f.read(), g.read())
        with open(self.at("listing")) as f:
            self.assertEqual(f.read().split(), [".", "..", "out"])

    def test_the_git_round_trip_keeps_the_hand_code_of_repeated_names(self):
        # Generated procedures share embed names: the second procedure's code is tracked too.
        def source(two):
            return (b"One PROCEDURE\r\n  EMBED(~~~~Init~~~~)\r\n  A = 1\r\n  ENDEMBED\r\n"
                    b"Two PROCEDURE\r\n  EMBED(~~~~Init~~~~)\r\n  " + two + b"\r\n"
                    b"  ENDEMBED\r\n")
        app, out = self.at("app"), self.at("embeds")
        os.mkdir(app)
        git = ["git", "-C", out, "-c", "user.name=t", "-c", "user.email=t@t"]
        for version, two in ((1, b"B = 1"), (2, b"B = 2")):
            with open(os.path.join(app, "LEDGER.CLA"), "wb") as f:
                f.write(source(two))
            done = run("extract", *(["--force"] if version == 2 else []), "-r", "-o", out, app)
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            if version == 1:
                subprocess.run(["git", "init", "-q", out], check=True)
            subprocess.run(git + ["add", "-A"], check=True)
            status = subprocess.run(git + ["diff", "--cached", "--name-status"],
                                    capture_output=True, check=True).stdout.decode()
            subprocess.run(git + ["commit", "-qm", f"Ledger {version}"], check=True)
            if version == 1:
                self.assertIn("A\tLEDGER.CLA/Two/Init.clw", status.splitlines())
        self.assertEqual(sorted(status.splitlines()),
                         ["M\tLEDGER.CLA/Two/Init.clw", "M\tindex.json"])  # its digest
        with open(os.path.join(out, "LEDGER.CLA", "Two", "Init.clw"), "rb") as f:
            self.assertEqual(f.read(), b"  B = 2\r\n")

    def test_a_source_that_cannot_be_read_leaves_the_earlier_tree(self):
        # With --force, a tree without its blocks would show them as deleted after git add -A.
        app, out = self.at("app"), self.at("out")
        os.mkdir(app)
        for name in ("A.CLA", "B.CLA"):
            with open(os.path.join(app, name), "wb") as f:
                f.write(b"P PROCEDURE\r\n  EMBED(~~~~Init~~~~)\r\n  x\r\n  ENDEMBED\r\n")
        self.assertEqual(run("extract", "-r", "-o", out, app).returncode, 0)
        before = tree(out)
        os.chmod(os.path.join(app, "B.CLA"), 0)
        os.symlink("GONE.CLA", self.at("LINK.CLA"))
        as_user, binary = None, BINARY
        if os.geteuid() == 0:  # root reads anything: the run is made as nobody's
            reachable = ReachableCopies()
            self.addCleanup(reachable.remove)
            binary = reachable.copy(BINARY)
            for root, dirs, files in os.walk(self.scratch):
                for name in [root] + [os.path.join(root, n) for n in dirs + files]:
                    os.lchown(name, 65534, 65534)
            as_user = lambda: os.setuid(65534)  # noqa: E731
        for paths, named in (([app], b"B.CLA: Permission denied"),
                             ([app, self.at("LINK.CLA")], b"LINK.CLA: No such file")):
            done = subprocess.run([binary, "extract", "--force", "-r", "-o", out, *paths],
                                  capture_output=True, timeout=TIMEOUT, check=False,
                                  preexec_fn=as_user)
            self.assertEqual(done.returncode, 2, done.stderr)
            self.assertIn(named, done.stderr)
            self.assertIn(b"is as it was", done.stderr)
            self.assertEqual(tree(out), before)
        self.assertEqual(sorted(os.listdir(self.scratch)), ["LINK.CLA", "app", "out"])

    def test_an_edited_file_is_not_overwritten_without_a_word(self):
        app, out = self.extracted_app()
        edited = os.path.join(out, "A.CLA", "P", "Init.clw")
        with open(edited, "wb") as f:
            f.write(b"  y\r\n")
        before = tree(out)
        done = run("extract", "--force", "-r", "-o", out, app)
        self.assertEqual(done.returncode, 2)
        self.assertIn(b"Init.clw' was edited since the extraction wrote it", done.stderr)
        self.assertIn(b"--discard-edits", done.stderr)
        self.assertEqual(tree(out), before)
        done = run("extract", "--force", "--discard-edits", "-r", "-o", out, app)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        with open(edited, "rb") as f:
            self.assertEqual(f.read(), b"  x\r\n")

    def test_the_run_after_a_kill_puts_back_what_the_killed_one_left(self):
        # A debug build stops itself as kill -9 would at a named point of the --force run:
        # while writing, while moving the user's entries, between the renames of the swap and
        # while removing the earlier tree.
        def sources(app, value):
            os.makedirs(app, exist_ok=True)
            for name in ("A.CLA", "B.CLA"):
                with open(os.path.join(app, name), "wb") as f:
                    f.write(b"P PROCEDURE\r\n" + b"".join(
                        b"  EMBED(~~~~E%d~~~~)\r\n  x = %s\r\n  ENDEMBED\r\n" % (i, value)
                        for i in range(3)))
        for point in ("file:2", "move:1", "move:3", "swap:1", "clean:2", "clean:5"):
            with self.subTest(point=point):
                top = self.at(point.replace(":", "-"))
                app, out, fresh = (os.path.join(top, n) for n in ("app", "out", "fresh"))
                sources(app, b"1")
                self.assertEqual(run("extract", "-r", "-o", out, app).returncode, 0)
                subprocess.run(["git", "init", "-q", out], check=True)
                for name, text in (("notes.txt", "mine"), ("A.CLA/P/review.txt", "looked at")):
                    with open(os.path.join(out, *name.split("/")), "w") as f:
                        f.write(text)
                sources(app, b"2")
                killed = subprocess.run([BINARY, "extract", "--force", "-r", "-o", out, app],
                                        capture_output=True, timeout=TIMEOUT, check=False,
                                        env=dict(os.environ, QUILLET_EXTRACT_KILL_AT=point))
                if killed.returncode != -signal.SIGKILL:
                    self.skipTest("a build without the stopping points")
                done = run("extract", "--force", "-r", "-o", out, app)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn(b"interrupted run", done.stderr)
                self.assertEqual(run("extract", "-r", "-o", fresh, app).returncode, 0)
                got = tree(out)
                self.assertTrue(any(p.startswith(".git/") for p in got))
                self.assertEqual({p: h for p, h in got.items() if not p.startswith(".git/")},
                                 dict(tree(fresh), **{
                                     "notes.txt": hashlib.sha256(b"mine").hexdigest(),
                                     "A.CLA/P/review.txt":
                                         hashlib.sha256(b"looked at").hexdigest()}))
                self.assertEqual(sorted(os.listdir(top)), ["app", "fresh", "out"])
                status = subprocess.run(["git", "-C", out, "status", "--short"],
                                        capture_output=True, check=False)
                self.assertEqual(status.returncode, 0, status.stderr)

    def test_dir_keeps_its_permissions_and_an_unwritable_parent_is_refused_first(self):
        app, out = self.extracted_app()
        os.chmod(out, 0o700)
        os.chmod(os.path.join(out, "A.CLA"), 0o750)
        done = run("extract", "--force", "-r", "-o", out, app)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(os.stat(out).st_mode & 0o7777, 0o700)
        self.assertEqual(os.stat(os.path.join(out, "A.CLA")).st_mode & 0o7777, 0o750)
        if os.geteuid() == 0:
            return  # root writes in any directory
        locked = self.at("locked")
        os.mkdir(locked)
        os.chmod(locked, 0o500)
        try:
            done = run("extract", "-r", "-o", os.path.join(locked, "out"), app)
        finally:
            os.chmod(locked, 0o700)
        self.assertEqual(done.returncode, 2)
        self.assertIn(b"cannot write beside", done.stderr)

    def test_git_diff_of_two_extractions_shows_the_changed_blocks_alone(self):
        corpus = Corpus.get()
        for version in ("old", "new"):
            done = run("extract", "-o", self.at(version), version, cwd=corpus)
            self.assertEqual(done.returncode, 0, done.stderr)
        done = subprocess.run(["git", "diff", "--no-index", "--name-status", "--no-renames",
                               "old", "new"], cwd=self.scratch, capture_output=True, check=False)
        self.assertEqual(done.returncode, 1, done.stderr)
        shown = {}
        for line in done.stdout.decode("utf-8").splitlines():
            status, path = line.split("\t")
            shown[path.split("/", 1)[1]] = status
        shown.pop("index.json")

        # What changed, from each block's lines in the two sources.
        def blocks(version):
            with open(self.at(version, "index.json"), encoding="utf-8") as f:
                index = json.load(f)["blocks"]
            lines = {}
            found = {}
            for block in index:
                source = os.path.normpath(os.path.join(self.at(version), block["file"]))
                if source not in lines:
                    lines[source] = source_lines(source)
                below = os.path.relpath(source, os.path.join(corpus, version)).replace(os.sep, "/")
                found[(below, block["procedure"], block["name"])] = \
                    (block["path"], block_bytes(lines[source], block))
            return found
        old, new = blocks("old"), blocks("new")
        expected = {}
        for key in old.keys() | new.keys():
            if key not in new:
                expected[old[key][0]] = "D"
            elif key not in old:
                expected[new[key][0]] = "A"
            elif old[key][1] != new[key][1]:
                expected[new[key][0]] = "M"
            else:
                self.assertEqual(old[key][0], new[key][0], key)  # an unchanged block stays put
        self.assertEqual(shown, expected)
        self.assertGreater(list(expected.values()).count("M"), 10)
        self.assertGreater(list(expected.values()).count("A"), 10)


if __name__ == "__main__":
    unittest.main()
