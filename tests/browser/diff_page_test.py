"""The HTML page of `quillet diff` in a real browser: the contents' links land on their blocks,
the two sides of each changed block line up row by row, nothing from a source file runs or
becomes markup, and dark and print styles apply.

Needs QUILLET_BINARY and QUILLET_BROWSER_OUTPUT, as html_report_test.py; without a browser the
test reports itself skipped (status 77).
"""

import base64
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from cdp_pipe import Browser
import html_report_test
from html_report_test import FOLLOW_LINKS, TOP, find_browser

HERE = os.path.dirname(os.path.abspath(__file__))


class DiffPageInBrowserTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = os.environ["QUILLET_BROWSER_OUTPUT"]
        os.makedirs(cls.out, exist_ok=True)
        cls.trees = tempfile.mkdtemp(prefix="quillet-diff-page-")
        old, new = os.path.join(cls.trees, "old"), os.path.join(cls.trees, "new")
        shutil.copytree(os.path.join(TOP, "examples"), old, ignore=shutil.ignore_patterns("expected"))
        shutil.copytree(os.path.join(TOP, "src", "shell", "testdata", "diff", "new"), new,
                        ignore=shutil.ignore_patterns("expected*"))
        shutil.copy(os.path.join(HERE, "testdata", "MARKUP.CLA"), old)
        shutil.copy(os.path.join(HERE, "testdata", "diff", "MARKUP.CLA"), new)
        cls.page_path = os.path.join(cls.out, "diff.html")
        done = subprocess.run([os.environ["QUILLET_BINARY"], "diff", "--format=html", "-o",
                               cls.page_path, old, new], capture_output=True, text=True)
        assert done.returncode == 1, done.stderr
        cls.profile = tempfile.mkdtemp(prefix="quillet-browser-")
        cls.browser = Browser(find_browser(), cls.profile, os.path.join(cls.out, "diff-browser.log"))
        cls.browser.__enter__()
        cls.page = cls.browser.open_page("file://" + cls.page_path)

    @classmethod
    def tearDownClass(cls):
        cls.browser.__exit__(None, None, None)
        shutil.rmtree(cls.profile, ignore_errors=True)
        shutil.rmtree(cls.trees, ignore_errors=True)

    def setUp(self):
        self.page.command("Emulation.setEmulatedMedia", media="", features=[])

    def test_contents_links_land_on_their_blocks(self):
        landed = self.page.evaluate(FOLLOW_LINKS)
        # 3 changed (two of the examples and MARKUP.CLA), 2 added, 1 removed, 2 moved.
        self.assertEqual(len(landed), 8)
        for spot in landed:
            with self.subTest(spot["href"]):
                self.assertTrue(spot["found"], spot)
                self.assertEqual(spot["hash"], spot["href"])
                self.assertIn(spot["link"].split(" in ")[0], spot["heading"])
                if spot["atEnd"]:
                    self.assertGreaterEqual(spot["top"], -1, spot)
                else:
                    self.assertLess(abs(spot["top"]), 1.5, spot)
        headings = self.page.evaluate(
            "[...document.querySelectorAll('nav.toc h3')].map(h => h.textContent)")
        self.assertEqual(headings, ["Changed 3", "Added 2", "Removed 1", "Moved 2"])

    def test_the_two_sides_line_up_row_by_row(self):
        rows = self.page.evaluate("""
          [...document.querySelectorAll('table.side-by-side tr:not(.fragment)')].map(tr => {
            const cells = [...tr.children].map(td => td.getBoundingClientRect());
            return {tops: cells.map(c => Math.round(c.top)), heights: cells.map(c => Math.round(c.height)),
                    lefts: cells.map(c => Math.round(c.left)),
                    numbers: [...tr.children].filter((_, i) => i % 2 == 0)
                               .map(td => td.dataset.n || ''),
                    text: [...tr.children].filter((_, i) => i % 2 == 1).map(td => td.textContent)};
          })""")
        self.assertGreater(len(rows), 10)
        for row in rows:
            with self.subTest(row["text"]):
                self.assertEqual(len(set(row["tops"])), 1, row)
                self.assertEqual(len(set(row["heights"])), 1, row)
                self.assertEqual(row["lefts"], sorted(row["lefts"]), row)
        changed = [r for r in rows if r["text"][0] == "TBL:Name   = Cus:Name"]
        self.assertEqual(changed, [dict(changed[0], numbers=["22", "22"],
                                        text=["TBL:Name   = Cus:Name", "TBL:Name   = UPPER(Cus:Name)"])])
        inserted = [r for r in rows if r["text"][1] == "OF 3"]
        self.assertEqual(inserted[0]["numbers"], ["", "47"])  # nothing faces an added line
        self.assertEqual(inserted[0]["text"][0], "")
        marked = self.page.evaluate("[...document.querySelectorAll('ins')].map(e => e.textContent)")
        self.assertIn("UPPER(", marked)

    def test_source_text_stays_text(self):
        found = self.page.evaluate("""({
          scripts: document.scripts.length,
          images: document.images.length,
          bold: document.querySelectorAll('main b').length,
          policy: document.querySelector('meta[http-equiv="Content-Security-Policy"]').content,
          cells: [...document.querySelectorAll('td')].map(td => td.textContent),
          del: [...document.querySelectorAll('del')].map(e => e.textContent),
          ins: [...document.querySelectorAll('ins')].map(e => e.textContent),
        })""")
        self.assertEqual(found["scripts"], 0)
        self.assertEqual(found["images"], 0)
        self.assertEqual(found["bold"], 0)
        self.assertEqual(found["policy"], "default-src 'none'; style-src 'unsafe-inline'")
        self.assertIn("<script>alert(5)</script>", found["cells"])
        self.assertIn("Rule = '─── café ░▒▓'", found["cells"])
        self.assertIn("3", found["del"])
        self.assertIn("4", found["ins"])
        self.assertEqual(self.page.events("Page.javascriptDialogOpening"), [])

    def test_dark_and_print(self):
        background = "getComputedStyle(document.documentElement).backgroundColor"
        light = self.page.evaluate(background)
        self.page.command("Emulation.setEmulatedMedia",
                          features=[{"name": "prefers-color-scheme", "value": "dark"}])
        dark = self.page.evaluate(background)
        self.assertNotEqual(light, dark)
        self.assertLess(sum(int(n) for n in re.findall(r"\d+", dark)[:3]), 3 * 64, dark)
        self.save_screenshot("diff-screenshot-dark.png")
        self.page.command("Emulation.setEmulatedMedia", media="print", features=[])
        found = self.page.evaluate("""({
          contents: getComputedStyle(document.querySelector('nav.toc')).breakAfter,
          top: getComputedStyle(document.querySelector('.top')).display,
        })""")
        self.assertEqual(found, {"contents": "page", "top": "none"})
        pdf = base64.b64decode(self.page.command("Page.printToPDF")["data"])
        self.assertGreaterEqual(len(re.findall(rb"/Type\s*/Page\b", pdf)), 2)

    def test_screenshot(self):
        self.save_screenshot("diff-screenshot.png")

    save_screenshot = html_report_test.HtmlReportInBrowserTest.save_screenshot

if __name__ == "__main__":
    if not find_browser():
        print("no browser: set QUILLET_CHROMIUM or install chromium (scripts/deps.sh --test)")
        sys.exit(77)
    unittest.main(verbosity=2)
