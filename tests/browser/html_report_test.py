"""The HTML report in a real browser: the contents' links land on their sections, nothing from a
source file runs or becomes markup, dark and print styles apply, and a screenshot is kept.

Needs QUILLET_BINARY (the program) and QUILLET_BROWSER_OUTPUT (where the page, the screenshots
and the browser's log go); the browser is $QUILLET_CHROMIUM or chromium on PATH. Without a
browser the test reports itself skipped (status 77).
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

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))


def find_browser():
    named = os.environ.get("QUILLET_CHROMIUM")
    if named:
        return named if os.access(named, os.X_OK) else shutil.which(named)
    return shutil.which("chromium") or shutil.which("chromium-browser")


# Follows every link of the contents from the top of the page and notes where it lands.
FOLLOW_LINKS = """
(async () => {
  const frame = () => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));
  const landed = [];
  for (const link of document.querySelectorAll('nav.toc a[href^="#"]')) {
    window.scrollTo(0, 0);
    await frame();
    link.click();
    await frame();
    const target = document.getElementById(decodeURIComponent(link.hash.slice(1)));
    const heading = target && target.querySelector('h2, h3, h4');
    const end = document.documentElement.scrollHeight - window.innerHeight;
    landed.push({
      href: link.getAttribute('href'), hash: location.hash, link: link.textContent,
      found: !!target, heading: heading ? heading.textContent : null,
      top: target ? target.getBoundingClientRect().top : null,
      scrolled: window.scrollY, atEnd: window.scrollY >= end - 1,
    });
  }
  window.scrollTo(0, 0);
  await frame();
  return landed;
})()
"""


class HtmlReportInBrowserTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = os.environ["QUILLET_BROWSER_OUTPUT"]
        os.makedirs(cls.out, exist_ok=True)
        cls.page_path = os.path.join(cls.out, "report.html")
        done = subprocess.run(
            [os.environ["QUILLET_BINARY"], "report", "--format=html", "-o", cls.page_path,
             "examples", "tests/browser/testdata/MARKUP.CLA", "examples/MISSING.CLA"],
            cwd=TOP, env=dict(os.environ, SOURCE_DATE_EPOCH="1766361600"),
            capture_output=True, text=True)
        assert done.returncode == 1, done.stderr  # the missing file
        cls.profile = tempfile.mkdtemp(prefix="quillet-browser-")
        cls.browser = Browser(find_browser(), cls.profile, os.path.join(cls.out, "browser.log"))
        cls.browser.__enter__()
        cls.page = cls.browser.open_page("file://" + cls.page_path)

    @classmethod
    def tearDownClass(cls):
        cls.browser.__exit__(None, None, None)
        shutil.rmtree(cls.profile, ignore_errors=True)

    def setUp(self):
        self.page.command("Emulation.setEmulatedMedia", media="", features=[])

    def test_contents_links_land_on_their_sections(self):
        landed = self.page.evaluate(FOLLOW_LINKS)
        self.assertEqual(len(landed), 5 + 7 + 8)  # 5 files, 7 procedures, 8 blocks
        for spot in landed:
            with self.subTest(spot["href"]):
                self.assertTrue(spot["found"], spot)
                self.assertEqual(spot["hash"], spot["href"])
                self.assertEqual(spot["heading"], spot["link"])
                # At the top of the window, unless the page ends first.
                if spot["atEnd"]:
                    self.assertGreaterEqual(spot["top"], -1, spot)
                else:
                    self.assertLess(abs(spot["top"]), 1.5, spot)
        self.assertGreater(max(s["scrolled"] for s in landed), 0)

    def test_source_text_stays_text(self):
        found = self.page.evaluate("""({
          scripts: document.scripts.length,
          images: document.images.length,
          bold: document.querySelectorAll('main b').length,
          blocks: [...document.querySelectorAll('pre')].map(p => p.textContent),
          headings: [...document.querySelectorAll('h3')].map(h => h.textContent),
        })""")
        self.assertEqual(found["scripts"], 0)
        self.assertEqual(found["images"], 0)
        self.assertEqual(found["bold"], 0)
        markup = [b for b in found["blocks"] if "</pre><script>alert(1)</script>" in b]
        self.assertEqual(len(markup), 1, found["blocks"])
        self.assertIn("Note = '<b>not bold</b> & <img src=x onerror=alert(3)>'", markup[0])
        self.assertIn("Rule = '─── café ░▒▓'", markup[0])
        self.assertIn("Greet(Name</pre><script>alert(2)", found["headings"])
        self.assertEqual(self.page.events("Page.javascriptDialogOpening"), [])

    def test_copied_lines_leave_their_numbers_out(self):
        found = self.page.evaluate("""(() => {
          const block = document.querySelector('section.block');
          const range = document.createRange();
          range.selectNodeContents(block.querySelector('.lines'));
          const selection = window.getSelection();
          selection.removeAllRanges();
          selection.addRange(range);
          const copied = selection.toString();
          selection.removeAllRanges();
          const code = block.querySelector('.lines > pre:not(.gutter)').getBoundingClientRect();
          const gutter = block.querySelector('.gutter');
          return {copied, numbers: gutter.textContent.trim().split('\\n'),
                  gutterLeft: gutter.getBoundingClientRect().right <= code.left + 1,
                  place: block.querySelector('.source').textContent};
        })()""")
        self.assertEqual(found["copied"].strip().splitlines(),
                         ["EMBED(~~~~Before Lookup~~~~)", "CLEAR(Cus:Record)", "Cus:Name = 'A'",
                          "SET(Cus:NameKey,Cus:NameKey)"])
        self.assertEqual(found["numbers"], ["13", "14", "15", "16"])
        self.assertTrue(found["gutterLeft"])
        self.assertEqual(found["place"], "examples/ORDCUST.CLA:13")

    def test_title_and_failed_file(self):
        title = self.page.evaluate("document.title")
        self.assertEqual(title, "Embed report, 2025-12-22 00:00 UTC: 5 files, 7 procedures, "
                                "8 embeds")
        error = self.page.evaluate("document.querySelector('.file.failed .error').textContent")
        self.assertEqual(error, "Failed to open the file. Error 2: No such file or directory")

    def test_dark_scheme_follows_the_readers_preference(self):
        background = "getComputedStyle(document.documentElement).backgroundColor"
        light = self.page.evaluate(background)
        self.page.command("Emulation.setEmulatedMedia",
                          features=[{"name": "prefers-color-scheme", "value": "dark"}])
        dark = self.page.evaluate(background)
        self.assertNotEqual(light, dark)
        levels = [int(n) for n in re.findall(r"\d+", dark)[:3]]
        self.assertLess(sum(levels), 3 * 64, dark)
        self.save_screenshot("html-screenshot-dark.png")

    def test_print_starts_every_procedure_on_a_new_page(self):
        self.page.command("Emulation.setEmulatedMedia", media="print")
        breaks = self.page.evaluate(
            "[...document.querySelectorAll('section.procedure')]"
            ".map(s => getComputedStyle(s).breakBefore)")
        self.assertEqual(breaks, ["page"] * 7)
        pdf = base64.b64decode(self.page.command("Page.printToPDF")["data"])
        pages = len(re.findall(rb"/Type\s*/Page\b", pdf))
        # The contents, each procedure and the failed file: at least nine pages.
        self.assertGreaterEqual(pages, 9)

    def test_screenshot(self):
        self.save_screenshot("html-screenshot.png")

    def save_screenshot(self, name):
        data = self.page.command("Page.captureScreenshot", format="png")["data"]
        png = base64.b64decode(data)
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
        with open(os.path.join(self.out, name), "wb") as f:
            f.write(png)


if __name__ == "__main__":
    if not find_browser():
        print("no browser: set QUILLET_CHROMIUM or install chromium (scripts/deps.sh --test)")
        sys.exit(77)
    unittest.main(verbosity=2)
