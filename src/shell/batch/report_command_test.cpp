/*
 * Runs the report command, and in one test the list command, in process through RunCapturing, then
 * checks exit status, standard error and the bytes written. The fixture moves to the source tree,
 * where the relative example paths resolve, and gives each test a scratch directory for output and
 * made-up sources. The tests share one scale of statuses: 0 for a good run, 1 when an input could
 * not be read though a report is still made of the rest, 2 for usage and output errors.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/scoped_environment.h"
#include "platform/testing/test_files.h"
#include "shell/batch/batch_commands.h"
#include "shell/batch/command_testing.h"

namespace quillet {
namespace {

Outcome RunReport(const std::vector<std::string>& args) {
  return RunCapturing(RunReportCommand, args);
}

class ReportCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ErrorState error;
    ASSERT_TRUE(RealSystem().ChangeDirectory(QUILLET_SOURCE_DIR, error)) << error.message;
    dir_ = MakeScratchDirectory("quillet-report-command-").string();
    out_ = dir_ + "/report.txt";
  }
  // Access is given back before the removal, because a directory without permissions cannot be
  // listed and so not emptied. Tests that make no "locked" fail harmlessly here: the error goes
  // into a variable instead of being thrown.
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::permissions(dir_ + "/locked", std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(dir_, ignored);
  }
  // A member and not a local of SetUp, so that it is constructed before the directory changes and
  // destroyed after TearDown.
  ScopedCurrentDirectory saved_cwd_;
  std::string dir_;
  std::string out_;
};

TEST_F(ReportCommandTest, TheExamplesGiveTheirCheckedInReports) {
  const std::string plain = ReadWholeFile("examples/expected/report.txt");
  const std::string all = ReadWholeFile("examples/expected/report-include-empty.txt");
  // With an empty expected text, a run that wrote nothing would pass the comparisons below.
  ASSERT_FALSE(plain.empty());
  const std::vector<std::string> files = {"examples/ORDCUST.CLA", "examples/ORDERS.CLA",
                                          "examples/ORDFUNC.CLA"};
  const struct {
    std::vector<std::string> args;
    const std::string& expected;
  } cases[] = {
      {{"-o", out_, files[0], files[1], files[2]}, plain},
      {{"--include-empty", "--output=" + out_, "--", files[0], files[1], files[2]}, all},
      {{"-o" + out_, "examples"}, plain},  // a directory stands for its *.cla files, sorted
      {{"--include-empty", "--output", out_, "examples/"}, all},
  };
  // The cases write to the same file, and the expected text alternates between the two reports, so
  // a report left by the case before does not pass for the new one.
  for (const auto& c : cases) {
    const Outcome o = RunReport(c.args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(ReadWholeFile(out_), c.expected) << c.args.back();
  }
  const Outcome to_stdout = RunReport({"-", files[0], files[1], files[2]});
  EXPECT_EQ(to_stdout.status, 1);  // "-" is a path like any other
  EXPECT_NE(to_stdout.out.find("File Name: -\r\n"), std::string::npos);
  // Without -o the report goes to standard output, with the same bytes as the file.
  const Outcome piped = RunReport({files[0], files[1], files[2]});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out, plain);
}

TEST_F(ReportCommandTest, AListedFileNameCannotSteerTheTerminalNorSplitARow) {
  // The name holds a terminal colour sequence and a tab. The first would recolour a terminal, the
  // second would add a column to a TSV row.
  const std::string named = dir_ + "/A\x1b[31m\tB.CLA";
  std::filesystem::copy_file("examples/ORDERS.CLA", named);
  const struct {
    const char* format;
    // Two of the literals are broken after \x8B because the B of B.CLA is itself a hexadecimal
    // digit and would be read as part of the escape.
    const char* file;  // how the name is shown
  } cases[] = {
      {"--format=text",
       "A\xE2\x86\x90[31m\xE2\x97\x8B"
       "B.CLA:22: "},  // ESC and tab as their pictures
      {"--format=tsv",
       "A\xE2\x86\x90[31m\xE2\x97\x8B"
       "B.CLA\t22\t"},
      {"--format=json", "A\\u001b[31m\\u0009B.CLA\",\"line\":22"},
  };
  for (const auto& c : cases) {
    const Outcome o = RunCapturing(RunListCommand, {c.format, named});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out.find('\x1b'), std::string::npos) << c.format;
    EXPECT_NE(o.out.find(c.file), std::string::npos) << c.format << ": " << o.out;
  }
}

TEST_F(ReportCommandTest, TheOtherFormatsComeFromTheSameRun) {
  std::string utf8 = ReadWholeFile("examples/expected/report.txt");
  ASSERT_FALSE(utf8.empty());
  // C4 is the horizontal line in CP437, so this turns the expected CP437 text into its UTF-8 form.
  // The search starts afresh each time and still ends, since the replacement, E2 94 80, holds no
  // C4.
  for (std::size_t at; (at = utf8.find('\xC4')) != std::string::npos;) utf8.replace(at, 1, "─");
  for (const char* encoding : {"--encoding=utf-8", "--encoding=UTF8"}) {
    const Outcome o = RunReport({"-o", out_, encoding, "examples"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(ReadWholeFile(out_), utf8) << encoding;
  }

  Outcome html, html_again;
  {
    // 86400 seconds is one day after the epoch, which gives the 1970-01-02 00:00 UTC looked for
    // below. Without a fixed time the title would change with each run.
    const ScopedEnv epoch("SOURCE_DATE_EPOCH", "86400");
    html = RunReport({"--format", "html", "-o", out_, "examples", dir_ + "/missing.cla"});
    // No -o here, so this page goes to standard output and the first page stays in the file to be
    // read below.
    html_again = RunReport({"--format=HTML", "--encoding=utf-8", "examples"});
  }
  EXPECT_EQ(html.status, 1);
  EXPECT_EQ(html.err, "quillet report: " + dir_ + "/missing.cla: No such file or directory\n");
  const std::string page = ReadWholeFile(out_);
  // rfind with position 0 can match at the start alone, so this asks whether the page begins with
  // the text.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  // The missing file is counted too: three examples and one that could not be opened make 4. The
  // second run, without it, counts 3.
  EXPECT_NE(page.find("<title>Embed report, 1970-01-02 00:00 UTC: 4 files, 6 procedures, 7 embeds"
                      "</title>"),
            std::string::npos);
  EXPECT_NE(page.find("could not be opened: Error 2: No such file or directory"),
            std::string::npos);
  EXPECT_EQ(html_again.status, 0) << html_again.err;
  EXPECT_NE(html_again.out.find("1970-01-02 00:00 UTC: 3 files, 6 procedures, 7 embeds"),
            std::string::npos);
}

TEST_F(ReportCommandTest, AFileThatCannotBeOpenedGetsItsPageAndStatus1) {
  // The missing file comes first, so finding FormatPhone and the closing line shows that the run
  // went on past the failure.
  const Outcome o = RunReport({"-o", out_, dir_ + "/missing.cla", "examples/ORDFUNC.CLA"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "quillet report: " + dir_ + "/missing.cla: No such file or directory\n");
  const std::string report = ReadWholeFile(out_);
  EXPECT_NE(
      report.find("*** Error: Failed to open the file. Error 2: No such file or directory\r\n"),
      std::string::npos);
  EXPECT_NE(report.find("FormatPhone(Phone)"), std::string::npos);
  EXPECT_NE(report.find("**** End of Report ****"), std::string::npos);
}

TEST_F(ReportCommandTest, DirectoriesExpandToTheirClaFilesInByteOrder) {
  // One name for each rule: the extension in either case, another extension, and a leading dot. By
  // bytes A.CLA sorts before b.cla, as A is 41h and b is 62h.
  for (const char* name : {"b.cla", "A.CLA", "c.txt", ".hidden.cla"}) {
    std::ofstream(dir_ + "/" + name) << "P PROCEDURE\r\n";
  }
  // A directory whose own name fits *.cla: it must not be listed as a source. Being empty, it also
  // serves the last check of this test.
  ASSERT_TRUE(std::filesystem::create_directory(dir_ + "/sub.cla"));
  // The sources hold a bare procedure without embeds, hence --include-empty.
  const Outcome o = RunReport({"--include-empty", "-o", dir_ + "/out.txt", dir_});
  EXPECT_EQ(o.status, 0) << o.err;
  const std::string report = ReadWholeFile(dir_ + "/out.txt");
  const std::size_t a = report.find("File Name: " + dir_ + "/A.CLA");
  const std::size_t b = report.find("File Name: " + dir_ + "/b.cla");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  EXPECT_LT(a, b);
  EXPECT_EQ(report.find("c.txt"), std::string::npos);
  EXPECT_EQ(report.find("hidden"), std::string::npos);
  EXPECT_EQ(report.find("sub.cla"), std::string::npos);

  ASSERT_TRUE(std::filesystem::create_directory(dir_ + "/locked"));
  std::filesystem::permissions(dir_ + "/locked", std::filesystem::perms::none);
  if (!RunningAsRoot()) {  // root reads any directory
    const Outcome locked = RunReport({"-o", out_, dir_ + "/locked"});
    EXPECT_EQ(locked.status, 1);
    EXPECT_EQ(locked.err, "quillet report: " + dir_ + "/locked: Permission denied\n");
  }
  const Outcome empty = RunReport({"-o", out_, dir_ + "/sub.cla"});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err, "quillet report: " + dir_ + "/sub.cla: no *.cla files in the directory\n");
}

TEST_F(ReportCommandTest, UsageAndOutputErrorsGiveStatus2) {
  // The rows with x.cla fail on their options, so that file need not exist. The last two name a
  // real source, which leaves the output as the thing that fails: one file cannot be created,
  // while /dev/full opens and then refuses the bytes.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "quillet report: no PATH given\n"},
      {{"--include-empty"}, "quillet report: no PATH given\n"},
      {{"--bogus", "x.cla"}, "quillet report: unrecognized option '--bogus'\n"},
      {{"-x", "x.cla"}, "quillet report: invalid option -- 'x'\n"},
      {{"x.cla", "-o"}, "quillet report: option requires an argument -- 'o'\n"},
      {{"--format", "pdf", "x.cla"}, "quillet report: unknown format 'pdf' (text or html)\n"},
      {{"--encoding=latin1", "x.cla"},
       "quillet report: unknown encoding 'latin1' (cp437, utf-8 or auto)\n"},
      {{"x.cla", "--format"}, "quillet report: option '--format' requires an argument\n"},
      {{"-j", "0", "x.cla"}, "quillet report: the number of jobs '0' is not from 1 to 1024\n"},
      {{"--jobs=2x", "x.cla"}, "quillet report: the number of jobs '2x' is not from 1 to 1024\n"},
      {{"--format=html", "--encoding", "cp437", "x.cla"},
       "quillet report: the HTML report is always UTF-8"},
      {{"-o", "/nonexistent-dir/r.txt", "examples/ORDERS.CLA"},
       "quillet report: cannot create '/nonexistent-dir/r.txt': No such file or directory\n"},
      {{"-o", "/dev/full", "examples/ORDERS.CLA"},
       "quillet report: cannot write '/dev/full': No space left on device\n"},
  };
  for (const auto& c : cases) {
    const Outcome o = RunReport(c.args);
    EXPECT_EQ(o.status, 2);
    // Compared as a prefix because the HTML row gives only the start of its message.
    EXPECT_EQ(o.err.substr(0, c.message.size()), c.message);
    EXPECT_EQ(o.out, "");
  }
}

TEST_F(ReportCommandTest, RefusesToWriteOverAnInput) {
  const std::string source = dir_ + "/keep.cla";
  std::ofstream(source) << "P PROCEDURE\r\n";
  const Outcome o = RunReport({"-o", source, source});
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("is also an input file"), std::string::npos);
  // The status alone would not show whether the source had been emptied before the refusal.
  EXPECT_EQ(ReadWholeFile(source), "P PROCEDURE\r\n");
}

TEST_F(ReportCommandTest, HelpAndVersion) {
  const Outcome help = RunReport({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: quillet report [OPTION]... [--] PATH...\n", 0), 0u);
  const Outcome version = RunReport({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("quillet 1.0.0\nCopyright (c) 2026 The Quillet authors\n", 0), 0u);
}

}  // namespace
}  // namespace quillet
