"""The examples of the README and the manual page, run: each `$ command` in the README with the
output shown under it ("..." stands for any lines), and the report and list lines that the
manual page quotes."""
import os
import re
import subprocess
import unittest

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
QUILLET = os.environ.get("QUILLET_BINARY", os.path.join(TOP, "build", "release", "quillet"))


def run(command):
    command = command.replace("build/release/quillet", QUILLET)
    done = subprocess.run(["bash", "-o", "pipefail", "-c", command], cwd=TOP,
                          capture_output=True, env=dict(os.environ, LC_ALL="C.UTF-8"))
    return done.stdout.decode("utf-8", "replace").replace("\r", "").splitlines()


def examples(text):
    """(command, shown output) for every `$ ` line of the indented blocks."""
    found = []
    lines = text.split("\n")
    for i, line in enumerate(lines):
        if not line.startswith("    $ "):
            continue
        shown = []
        for after in lines[i + 1:]:
            if after.startswith("    $ ") or not (after.startswith("    ") or after == ""):
                break
            shown.append(after[4:])
        while shown and shown[-1] == "":
            shown.pop()
        found.append((line[6:], shown))
    return found


def matches(shown, got):
    """Whether `got` is `shown`, each "..." standing for any number of lines."""
    if not shown:
        return not got
    if shown[0] == "...":
        return any(matches(shown[1:], got[k:]) for k in range(len(got) + 1))
    return bool(got) and got[0].rstrip() == shown[0].rstrip() and matches(shown[1:], got[1:])


class DocumentsTest(unittest.TestCase):
    def test_the_readmes_examples_print_what_it_shows(self):
        with open(os.path.join(TOP, "README.md"), encoding="utf-8") as f:
            found = examples(f.read())
        self.assertGreaterEqual(len(found), 3)
        for command, shown in found:
            with self.subTest(command=command):
                got = run(command)
                self.assertTrue(matches(shown, got), "\n".join(got))

    def test_the_manuals_report_and_list_lines_are_the_programs(self):
        with open(os.path.join(TOP, "docs", "quillet.1"), encoding="utf-8") as f:
            manual = f.read()
        report = run("build/release/quillet report examples/")
        header = re.search(r"^Procedure Name: OrderTotal.*$", manual, re.M).group(0)
        self.assertIn(header, report)
        self.assertIn("     File Name: examples/ORDFUNC.CLA", report)
        listed = run("build/release/quillet list examples/")
        for line in re.findall(r"^examples/\S+:\d+: .*\(\d+ lines?\)$", manual, re.M):
            self.assertIn(line, listed)


if __name__ == "__main__":
    unittest.main()
