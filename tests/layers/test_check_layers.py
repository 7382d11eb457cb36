"""The layer check fails on includes and links that point up, sideways or from the batch
core into window code, and passes the tree as it is."""
import pathlib
import shutil
import sys
import tempfile
import unittest

TOP = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(TOP / "scripts"))
import check_layers  # noqa: E402  (found beside the tree's other scripts)


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.src = pathlib.Path(self.scratch.name) / "src"
        shutil.copytree(TOP / "src", self.src, ignore=shutil.ignore_patterns("testdata"))

    def tearDown(self):
        self.scratch.cleanup()

    def plant(self, relative, line):
        path = self.src / relative
        path.write_text(line + "\n" + path.read_text(encoding="utf-8"), encoding="utf-8")

    def test_the_tree_as_it_is_passes(self):
        self.assertEqual(check_layers.problems(self.src), [])

    def test_planted_includes_and_links_fail(self):
        cases = [
            ("platform/files/text_file.cpp", '#include "platform/output/report_service.h"',
             "not below platform/files/"),
            ("embeds/scan/scanner.cpp", '#include "platform/screen/window_layer.h"',
             "the batch core (embeds/scan/)"),
            ("shell/batch/report_command.cpp", '#include "shell/interactive/globals.h"',
             "the batch core (shell/batch/)"),
            ("select/tag_lists.cpp", '#include "embeds/run/embed_report.h"',
             "not below select/"),
            ("embeds/writers/html_writer.cpp", '#include <ncursesw/curses.h>',
             "only platform/display/"),
            ("platform/os/system_posix.cpp", '#include "platform/testing/test_files.h"',
             "not below platform/os/"),
            ("embeds/CMakeLists.txt",
             "target_link_libraries(quillet_embeds_scan PUBLIC quillet_platform_screen)",
             "quillet_embeds_scan (batch core) links quillet_platform_screen"),
        ]
        for relative, line, expected in cases:
            with self.subTest(relative=relative, line=line):
                original = (self.src / relative).read_text(encoding="utf-8")
                self.plant(relative, line)
                found = check_layers.problems(self.src)
                (self.src / relative).write_text(original, encoding="utf-8")
                self.assertEqual(len(found), 1, found)
                self.assertIn(expected, found[0])


if __name__ == "__main__":
    unittest.main()
