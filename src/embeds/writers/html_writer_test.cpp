/*
 * Runs the HTML report writer over Clarion sources held in memory and checks the page as plain
 * text. Most tests store sources through the fixture, pass the paths to a complete report run and
 * search the returned page for exact markup; a path that was not stored plays the file that cannot
 * be opened. The last test calls the writer directly, with sinks told to fail. Since tags, class
 * names and line breaks are compared literally, a change to the page's markup has to be repeated
 * here.
 */
#include "embeds/writers/html_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "embeds/run/report_run_testing.h"
#include "platform/os/in_memory_system.h"

namespace quillet {
namespace {

// Steps one character past each match, so overlapping matches count too. `part` must not be empty.
std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The text between `from` and the next `to`, after `after`.
std::string Between(const std::string& text, const std::string& from, const std::string& to,
                    std::size_t after = 0) {
  // An `after` of npos, from a page.find() that found nothing, ends up here as well: the search
  // fails and the returned "(no ...)" text shows in the failed expectation what was missing.
  const std::size_t start = text.find(from, after);
  if (start == std::string::npos) return "(no " + from + ")";
  // With no `to` in the rest of the text, `end` is npos, the length becomes huge and substr stops
  // at the end, so the result is the whole remainder.
  const std::size_t end = text.find(to, start + from.size());
  return text.substr(start + from.size(), end - start - from.size());
}

class HtmlWriterTest : public ::testing::Test {
 protected:
  std::string Source(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    system_.AddFile(path, bytes);
    return path;
  }

  // The HTML page of a run over `files`.
  std::string Page(const std::vector<std::string>& files, std::uint8_t skip_empty = 1) {
    // The date is fixed, so the title can be compared word for word.
    HtmlReportWriter writer("2026-12-22 01:00 UTC");
    ReportProgress quiet;
    // Starts as kStopped, so the check for kDone passes only if the run really set the status.
    RunStatus status = RunStatus::kStopped;
    const std::string page = RunReportOver(files, skip_empty, quiet, &writer, &status);
    EXPECT_EQ(status, RunStatus::kDone);
    return page;
  }

  // Must stay declared before `in_use_`, which is built from it and, as members are destroyed in
  // reverse order, goes away first.
  InMemorySystem system_;
  ScopedSystem in_use_{system_};
  std::string dir_ = "/home/user/app";
};

// Hostile text enters by three ways: the procedure's header, a block's lines and the name of a
// file that cannot be opened.
TEST_F(HtmlWriterTest, NothingFromASourceFileBecomesMarkup) {
  // The title ends at the first closing parenthesis, the one in "alert(1)", so the ">)" after it
  // is absent from the title expected below.
  const std::string source = Source("evil.cla",
                                    "Show  PROCEDURE(A<b><img src=x onerror=alert(1)>)\r\n"
                                    "  CODE\r\n"
                                    "  EMBED(~~~~Before~~~~)\r\n"
                                    "  </pre><script>alert(1)</script>\r\n"
                                    "  A = B & C ! <!-- --> &amp;\r\n"
                                    "  ENDEMBED\r\n");
  const std::string missing = dir_ + "/<i>gone</i>.cla";
  const std::string page = Page({source, missing});
  // These zero counts also require that the page's own markup uses none of these tags. "<bdi>",
  // which it does use, does not match "<b>".
  EXPECT_EQ(CountOf(page, "<script"), 0u);
  EXPECT_EQ(CountOf(page, "<img"), 0u);
  EXPECT_EQ(CountOf(page, "<b>"), 0u);
  EXPECT_EQ(CountOf(page, "<i>"), 0u);
  EXPECT_EQ(CountOf(page, "<!--"), 0u);
  // "<pre" counts the opening tags with and without a class. One "</pre>" let through from the
  // source would make the closing tags outnumber them.
  EXPECT_EQ(CountOf(page, "</pre>"), CountOf(page, "<pre"));
  EXPECT_NE(page.find("\n&lt;/pre&gt;&lt;script&gt;alert(1)&lt;/script&gt;\n"), std::string::npos);
  // An "&amp;" already in the source is escaped again to "&amp;amp;", so the reader sees the
  // characters of the source and not a bare "&".
  EXPECT_NE(page.find("A = B &amp; C ! &lt;!-- --&gt; &amp;amp;\n"), std::string::npos);
  // The title shows in the heading and in the table of contents.
  EXPECT_EQ(CountOf(page, "Show(A&lt;b&gt;&lt;img src=x onerror=alert(1)</"), 2u);
  // Once in the table of contents and once in the heading of the file's section.
  EXPECT_EQ(CountOf(page, "&lt;i&gt;gone&lt;/i&gt;.cla"), 2u);
  // Scripts could not run even if something slipped through.
  EXPECT_NE(page.find("content=\"default-src 'none'; style-src 'unsafe-inline'\""),
            std::string::npos);
}

// Each block loses the indent of its EMBED line: two columns for One, so "Y = 1" keeps four of its
// six spaces, and four columns for Two, so "Café" keeps four of its eight.
TEST_F(HtmlWriterTest, EachBlockHasItsHeadingPlaceAndSourceLines) {
  const std::string source = Source("blocks.cla",
                                    "Edit  PROCEDURE(Id)\r\n"
                                    "  CODE\r\n"
                                    "  EMBED(~~~~One~~~~)\r\n"
                                    "  IF X\r\n"
                                    "      Y = 1\r\n"
                                    "\r\n"
                                    "  .\r\n"
                                    "  ENDEMBED\r\n"
                                    "    EMBED(~~~~Two~~~~)\r\n"
                                    "        Caf\x82 \xC4\xC4 \x0C\x1B\r\n"
                                    "    ENDEMBED\r\n");
  const std::string page = Page({source});
  // "<pre>" with its closing bracket finds the code and passes over the gutter, whose tag has a
  // class. An HTML parser drops one line break right after the tag, so the leading one adds no
  // empty row.
  EXPECT_EQ(Between(page, "<pre>", "</pre>"), "\nEMBED(~~~~One~~~~)\nIF X\n    Y = 1\n\n.\n");
  EXPECT_EQ(Between(page, "<pre class=\"gutter\" aria-hidden=\"true\">", "</pre>"),
            "\n3\n4\n5\n6\n7\n");
  // The two blank lines between blocks are left out: each block has its own box.
  EXPECT_EQ(Between(page, "<pre>", "</pre>", page.find("<h4>Two</h4>")),
            "\nEMBED(~~~~Two~~~~)\n    Café ── ♀←\n");
  EXPECT_EQ(Between(page, "<pre class=\"gutter\" aria-hidden=\"true\">", "</pre>",
                    page.find("<h4>Two</h4>")),
            "\n9\n10\n");
  EXPECT_NE(
      page.find("<section class=\"block\" id=\"block-2\">\n<h4>Two</h4>\n<p class=\"source\">" +
                source + ":9</p>\n"),
      std::string::npos);
  EXPECT_NE(page.find("<li><a href=\"#block-1\">One</a> <span class=\"count\">line 3</span></li>"),
            std::string::npos);
  EXPECT_NE(page.find("<h3>Edit(Id)</h3>"), std::string::npos);
  EXPECT_NE(page.find("Total number of embeds: 2"), std::string::npos);
}

// The missing file counts among the 3 files. "Quiet" has no embeds and is skipped by default,
// which leaves 1 procedure.
TEST_F(HtmlWriterTest, TitleAndContentsCountFilesProceduresAndEmbeds) {
  const std::string one = Source("one.cla",
                                 "First  PROCEDURE\r\n  CODE\r\n"
                                 "  EMBED(~~~~A~~~~)\r\n  x\r\n  ENDEMBED\r\n"
                                 "  EMBED(~~~~B~~~~)\r\n  y\r\n  ENDEMBED\r\n"
                                 "Quiet  PROCEDURE\r\n  CODE\r\n");
  const std::string none = Source("none.cla", "! nothing here\r\n");
  const std::string missing = dir_ + "/missing.cla";

  const std::string page = Page({one, none, missing});
  EXPECT_NE(page.find("<title>Embed report, 2026-12-22 01:00 UTC: 3 files, 1 procedure, "
                      "2 embeds</title>"),
            std::string::npos);
  EXPECT_NE(page.find("1 file could not be opened"), std::string::npos);
  const std::string toc = Between(page, "<nav", "</nav>");
  EXPECT_NE(toc.find("<li><a href=\"#file-1\">" + one +
                     "</a> <span class=\"count\">1 procedure, 2 embeds</span>"),
            std::string::npos);
  EXPECT_NE(toc.find("<li><a href=\"#proc-1\">First</a> <span class=\"count\">2 embeds</span>"),
            std::string::npos);
  EXPECT_NE(toc.find("<a href=\"#file-2\">" + none + "</a> <span class=\"count\">0 procedures"),
            std::string::npos);
  EXPECT_NE(toc.find("<a href=\"#file-3\">" + missing +
                     "</a> <span class=\"count error\">could not be opened: Error 2: No such "
                     "file or directory</span>"),
            std::string::npos);
  EXPECT_EQ(toc.find("Quiet"), std::string::npos);
  EXPECT_NE(page.find("<section class=\"file note failed\" id=\"file-3\">\n<h2>" + missing +
                      "</h2>\n<p class=\"error\">Failed to open the file. Error 2: No such file "
                      "or directory</p>"),
            std::string::npos);
  EXPECT_NE(page.find("<section class=\"file note\" id=\"file-2\">"), std::string::npos);
  // Every link of the contents has its target, once.
  for (const std::string id : {"file-1", "file-2", "file-3", "proc-1", "contents"}) {
    // Several links may lead to one target, but an id has to be unique in the page for the link to
    // be unambiguous.
    EXPECT_GE(CountOf(page, "href=\"#" + id + "\""), 1u) << id;
    EXPECT_EQ(CountOf(page, "id=\"" + id + "\""), 1u) << id;
  }
  EXPECT_NE(page.find("<p class=\"end\">End of Report</p>\n</body>\n</html>\n"), std::string::npos);

  // With the procedures that have no embeds.
  const std::string all = Page({one}, 0);
  // With `skip_empty` 0 the procedure without embeds is counted, linked and given a section that
  // says so.
  EXPECT_NE(all.find("1 file, 2 procedures, 2 embeds</title>"), std::string::npos);
  EXPECT_NE(all.find("<a href=\"#proc-2\">Quiet</a> <span class=\"count\">0 embeds</span>"),
            std::string::npos);
  EXPECT_NE(
      all.find("<h3>Quiet</h3>\n<p class=\"source\">File: <span class=\"path\" title=\"" + one +
               "\"><bdi>" + one + "</bdi></span></p>\n<p class=\"none\">No embeds.</p>"),
      std::string::npos);
}

// Compares the whole block, so text lost, doubled or moved where the held sections pass from
// memory to the scratch file would show.
TEST_F(HtmlWriterTest, ALargeReportComesOutWholeAndInOrder) {
  // Far more than the writer holds in memory.
  std::string text = "Big  PROCEDURE\r\n  CODE\r\n  EMBED(~~~~All~~~~)\r\n";
  std::string expected = "\nEMBED(~~~~All~~~~)\n";
  for (int i = 0; i < 40000; ++i) {
    const std::string line = "Line " + std::to_string(i) + " <" + std::string(40, 'x') + ">";
    text += "  " + line + "\r\n";
    expected += "Line " + std::to_string(i) + " &lt;" + std::string(40, 'x') + "&gt;\n";
  }
  text += "  ENDEMBED\r\nSmall  PROCEDURE\r\n  CODE\r\n  EMBED(~~~~One~~~~)\r\n  ENDEMBED\r\n";
  const std::string page = Page({Source("big.cla", text)});
  // The escaped lines alone come to 2,388,890 bytes against a limit of 2,097,152. The check stops
  // the test if the input ever becomes too small to mean anything.
  ASSERT_GT(page.size(), 2u << 20);
  EXPECT_EQ(Between(page, "<pre>", "</pre>"), expected);
  // A short procedure after the large one shows that the order holds once the big block has ended.
  EXPECT_EQ(Between(page, "<pre>", "</pre>", page.find("<h3>Small</h3>")),
            "\nEMBED(~~~~One~~~~)\n");
  EXPECT_NE(page.find("1 file, 2 procedures, 2 embeds</title>"), std::string::npos);
  EXPECT_NE(page.find("</main>\n<p class=\"end\">End of Report</p>\n</body>\n</html>\n"),
            std::string::npos);
}

TEST_F(HtmlWriterTest, LinesBeforeTheFirstProcedureHaveTheirOwnSection) {
  const std::string source = Source("early.cla",
                                    "  EMBED(~~~~Globals~~~~)\r\n  Count LONG\r\n  ENDEMBED\r\n"
                                    "Main  PROCEDURE\r\n  CODE\r\n");
  const std::string page = Page({source});
  EXPECT_NE(page.find("<h3>(before the first procedure)</h3>"), std::string::npos);
  // The one procedure counted is the section for the early lines; Main has no embeds and is
  // skipped.
  EXPECT_NE(page.find("1 file, 1 procedure, 1 embed</title>"), std::string::npos);
}

// Neither file exists, so the names reach the page through the failed opening. The bytes C3 A9 are
// valid UTF-8 and stay; a lone 82 is not, so that whole name is read as code page 437, where 82 is
// "é" and 1B is "←".
TEST_F(HtmlWriterTest, NamesAreShownAsUtf8WhenTheyAreAndAsCodePage437Otherwise) {
  const std::string page = Page({dir_ + "/caf\xC3\xA9.cla", dir_ + "/caf\x82\x1B.cla"});
  EXPECT_NE(page.find("/caf\xC3\xA9.cla</a>"), std::string::npos);
  EXPECT_NE(page.find("/café←.cla</a>"), std::string::npos);
  EXPECT_EQ(page.find('\x1B'), std::string::npos);
}

TEST_F(HtmlWriterTest, BlocksLeftOutForTheirNameAreListedUnderTheirProcedure) {
  const std::string source =
      Source("repeats.cla",
             "A  PROCEDURE\r\n  EMBED(~~~~Setup~~~~)\r\n  ENDEMBED\r\n"
             "B  PROCEDURE\r\n  EMBED(~~~~Setup~~~~)\r\n  b\r\n  ENDEMBED\r\n");
  const std::string page = Page({source});
  // B has nothing reported, but shows what was left out.
  EXPECT_NE(page.find("1 file, 2 procedures, 1 embed</title>"), std::string::npos);
  EXPECT_NE(page.find("<h3>B</h3>"), std::string::npos);
  // Blocks left out take part in the numbering too, so this one is block-2 and the contents can
  // link to it.
  EXPECT_NE(page.find("<p class=\"left-out\" id=\"block-2\">Left out: <span class=\"name\">Setup"
                      "</span> at " +
                      source + ":5, a name reported at line 2"),
            std::string::npos);
  EXPECT_NE(page.find("<li class=\"left-out\"><a href=\"#block-2\">Setup</a> <span "
                      "class=\"count\">line 5, left out</span></li>"),
            std::string::npos);
  EXPECT_EQ(page.find(">b\n"), std::string::npos);

  HtmlReportWriter writer("2026-12-22 01:00 UTC");
  ReportProgress quiet;
  RunStatus status = RunStatus::kStopped;
  const std::string all = RunReportOver({source}, 1, quiet, &writer, &status, true);
  EXPECT_EQ(all.find("class=\"left-out\""), std::string::npos);
  EXPECT_NE(all.find("<pre>\nEMBED(~~~~Setup~~~~)\nb\n</pre>\n<pre class=\"gutter\" "
                     "aria-hidden=\"true\">\n5\n6\n</pre>"),
            std::string::npos);
}

// The same writer is used twice: a failed Open leaves it closed but usable, and the next
// successful Open clears the error.
TEST_F(HtmlWriterTest, OutputErrorsComeBackFromOpenAndClose) {
  HtmlReportWriter writer("today");
  MemorySink refuses;
  refuses.fail_open = true;
  EXPECT_FALSE(writer.Open(refuses));
  EXPECT_EQ(writer.Error().code, 13);
  EXPECT_FALSE(writer.IsOpen());

  MemorySink full;
  ASSERT_TRUE(writer.Open(full));
  EXPECT_FALSE(writer.Error().Failed());
  writer.StartFile("a.cla");
  writer.StartProcedure("P");
  writer.EmbedLine("x");
  writer.EmbedTotal(1);
  // Set only now, as the page is written in Close, and that is where the failure must come back.
  // The writer still ends up closed.
  full.fail_write = true;
  EXPECT_FALSE(writer.Close());
  EXPECT_EQ(writer.Error().code, 28);
  EXPECT_FALSE(writer.IsOpen());
}

}  // namespace
}  // namespace quillet
