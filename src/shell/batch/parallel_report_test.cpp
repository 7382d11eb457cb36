// Files scanned on several threads give the report, list and messages of one thread, byte for
// byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/testing/scoped_environment.h"
#include "platform/testing/test_files.h"
#include "shell/batch/batch_commands.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

// What two runs are compared by. `bytes` stays empty when the output is no regular file, as with
// an extracted tree or a device.
struct JobsOutcome {
  int status = 0;
  std::string err;
  std::string bytes;
};

// Puts `-o` in front because the callers' arguments already hold `--`, after which it would be
// taken for a path. Standard error is captured around the command alone, so `err` holds the
// messages of this one run.
JobsOutcome RunCommand(int (*command)(const std::vector<std::string>&),
                       std::vector<std::string> args, const std::string& out) {
  args.insert(args.begin(), {"-o", out});
  testing::internal::CaptureStderr();
  JobsOutcome o;
  o.status = command(args);
  std::fflush(stderr);
  o.err = testing::internal::GetCapturedStderr();
  if (fs::is_regular_file(out)) o.bytes = ReadWholeFile(out);
  return o;
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A procedure with one block of `lines` numbered lines: past a thousand pages, and larger than
// a file may hold while it waits for its turn. A block of the same name at its end is left out,
// and named far from where the file's name was heard.
std::string HugeSource(int lines) {
  // With 70000 lines the source comes to about 1.25 MB: a line with a five-digit number takes 18
  // bytes, CR LF included. The second block repeats the first one's name, so a run without
  // `--repeats` has a message to give from the very end of the file.
  std::string text = "Huge  PROCEDURE\r\n  CODE\r\n  EMBED(~~~~Huge block~~~~)\r\n";
  for (int i = 0; i < lines; ++i) text += "  Line " + std::to_string(i) + " = 1\r\n";
  return text + "  ENDEMBED\r\n  EMBED(~~~~Huge block~~~~)\r\n  again\r\n  ENDEMBED\r\n";
}

class ParallelReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeScratchDirectory("quillet-parallel-");
    const fs::path top(QUILLET_SOURCE_DIR);
    for (const char* folder : {"src/embeds/testdata", "fuzz/corpus/embed_report",
                               "fuzz/regressions/embed_report", "examples"}) {
      std::vector<std::string> found;
      for (const auto& entry : fs::directory_iterator(top / folder)) {
        if (entry.is_regular_file()) found.push_back(entry.path().string());
      }
      // A directory is iterated in no specified order; sorting gives the runs the same input order
      // on every machine.
      std::sort(found.begin(), found.end());
      files_.insert(files_.end(), found.begin(), found.end());
    }
    Write(dir_ / "empty.cla", "");
    Write(dir_ / "huge.cla", HugeSource(70000));
    Write(dir_ / "lf_only.cla", "Lf  PROCEDURE\n  EMBED(~~~~Lf~~~~)\n  x = 1\n  ENDEMBED\n");
    // The space after `\x1A` ends the escape: without it the `b` would be read as one more hex
    // digit. The block has no ENDEMBED, and the byte stands both inside a line and at the very
    // end.
    Write(dir_ / "eof_mark.cla", "Mark  PROCEDURE\r\n  EMBED(~~~~M~~~~)\r\n  a\x1A b\r\n\x1A");
    Write(dir_ / "locked.cla", "Locked  PROCEDURE\r\n  EMBED(~~~~L~~~~)\r\n  x\r\n");
    fs::permissions(dir_ / "locked.cla", fs::perms::none);
    // The huge file between the others, and the ones that cannot be opened among them.
    const std::vector<std::string> mixed = {
        (dir_ / "missing.cla").string(), (dir_ / "empty.cla").string(),
        (dir_ / "huge.cla").string(),    (dir_ / "locked.cla").string(),
        (dir_ / "lf_only.cla").string(), (dir_ / "empty.cla/below.cla").string(),
        (dir_ / "eof_mark.cla").string()};
    // Goes in at the middle and again at the end, so the run meets each of these files twice, the
    // huge one included. `empty.cla/below.cla` cannot be opened because its parent is a file, not
    // a directory.
    files_.insert(files_.begin() + static_cast<long>(files_.size() / 2), mixed.begin(),
                  mixed.end());
    files_.insert(files_.end(), mixed.begin(), mixed.end());
  }
  void TearDown() override {
    // The overloads that take an error code keep a failed cleanup from throwing out of the
    // teardown.
    std::error_code ignored;
    fs::permissions(dir_ / "locked.cla", fs::perms::owner_all, ignored);
    fs::remove_all(dir_, ignored);
  }

  // The outcome of `command` with `options` over every file, with -j `jobs`.
  JobsOutcome RunWithJobs(int (*command)(const std::vector<std::string>&),
                          std::vector<std::string> options, int jobs) {
    // `--` ends the options, so that no file path can be read as one. The output is named by the
    // number of jobs, such as `out8`, so the runs of one case do not share a file, while the next
    // case writes over them.
    options.insert(options.end(), {"-j", std::to_string(jobs), "--"});
    options.insert(options.end(), files_.begin(), files_.end());
    return RunCommand(command, options, (dir_ / ("out" + std::to_string(jobs))).string());
  }

  fs::path dir_;
  std::vector<std::string> files_;
};

TEST_F(ParallelReportTest, EveryNumberOfJobsGivesTheBytesOfOne) {
  // The HTML page carries its date to the minute; a fixed one keeps runs on either side of a
  // minute's turn equal.
  const ScopedEnv date("SOURCE_DATE_EPOCH", "1700000000");
  const struct {
    int (*command)(const std::vector<std::string>&);
    std::vector<std::string> options;
  } cases[] = {
      {RunReportCommand, {}},
      {RunReportCommand, {"--include-empty"}},
      {RunReportCommand, {"--repeats", "--encoding=utf-8"}},
      {RunReportCommand, {"--format=html"}},
      {RunListCommand, {}},
      {RunListCommand, {"--format=json", "--repeats"}},
  };
  for (const auto& c : cases) {
    const auto one = RunWithJobs(c.command, c.options, 1);
    // Equal outputs prove little if both are nearly empty, so the single-job run must first have
    // written a real amount.
    ASSERT_GT(one.bytes.size(), 10000u) << one.err;
    EXPECT_EQ(one.status, 1);  // the files that cannot be opened
    for (const int jobs : {2, 3, 8}) {
      const auto many = RunWithJobs(c.command, c.options, jobs);
      EXPECT_EQ(many.status, one.status) << jobs;
      EXPECT_EQ(many.err, one.err) << jobs;
      // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not the whole
      // reports.
      EXPECT_TRUE(many.bytes == one.bytes)
          << "-j " << jobs << " " << (c.options.empty() ? "" : c.options[0]) << ": "
          << many.bytes.size() << " bytes, not " << one.bytes.size();
    }
  }
}

// Every file below `directory`, by its path there, with its bytes.
std::map<std::string, std::string> FilesBelow(const fs::path& directory) {
  // Keys are relative to `directory`, so trees written to `tree0-1` and `tree0-8` compare equal
  // when their names and bytes do. A directory without files leaves no trace here.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), directory).string()] = ReadWholeFile(entry.path().string());
    }
  }
  return files;
}

TEST_F(ParallelReportTest, EveryNumberOfJobsExtractsTheTreeOfOne) {
  // A source that cannot be opened leaves no tree, whichever job names it first.
  for (const int jobs : {1, 3, 8}) {
    std::vector<std::string> args = {"-j", std::to_string(jobs), "--"};
    args.insert(args.end(), files_.begin(), files_.end());
    const fs::path out = dir_ / ("refused-" + std::to_string(jobs));
    const JobsOutcome o = RunCommand(RunExtractCommand, args, out.string());
    // Extraction refuses the whole run with 2 where a report goes on past such files and ends with
    // 1.
    EXPECT_EQ(o.status, 2) << jobs;
    EXPECT_NE(o.err.find("missing.cla: No such file or directory\n"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(out)) << jobs;
  }
  std::vector<std::string> readable;
  for (const std::string& file : files_) {
    std::error_code error;
    // The first test drops the missing file and the path below a file. The locked one is still a
    // regular file, since asking for its type needs no right to read it, and so is left out by
    // name.
    if (fs::is_regular_file(file, error) && file.find("locked.cla") == std::string::npos)
      readable.push_back(file);
  }
  const std::vector<std::vector<std::string>> cases = {{}, {"--no-repeats", "--encoding=utf-8"}};
  for (std::size_t c = 0; c < cases.size(); ++c) {
    std::map<std::string, std::string> one;
    JobsOutcome first;
    // One job has to come first: its pass fills `first` and `one`, which the later passes are held
    // against.
    for (const int jobs : {1, 2, 3, 8}) {
      const fs::path out = dir_ / ("tree" + std::to_string(c) + "-" + std::to_string(jobs));
      std::vector<std::string> args = cases[c];
      args.insert(args.end(), {"-j", std::to_string(jobs), "--"});
      args.insert(args.end(), readable.begin(), readable.end());
      const JobsOutcome o = RunCommand(RunExtractCommand, args, out.string());
      const std::map<std::string, std::string> tree = FilesBelow(out);
      if (jobs == 1) {
        first = o;
        one = tree;
        EXPECT_EQ(o.status, 0) << o.err;
        ASSERT_GT(one.size(), 20u) << o.err;
        ASSERT_TRUE(one.contains("index.json"));
        continue;
      }
      EXPECT_EQ(o.status, first.status) << jobs;
      EXPECT_EQ(o.err, first.err) << jobs;
      EXPECT_TRUE(tree == one) << "-j " << jobs << ": " << tree.size() << " files, not "
                               << one.size();
    }
  }
}

TEST_F(ParallelReportTest, PageNumbersGoPastAThousand) {
  const auto report = RunWithJobs(RunReportCommand, {}, 4);
  // The space before and the line end after pin the whole number. At 60 lines a page, the 70000
  // lines of the huge file alone need over 1166 pages.
  EXPECT_NE(report.bytes.find(" Page 999\r\n"), std::string::npos);
  EXPECT_NE(report.bytes.find(" Page 1000\r\n"), std::string::npos);
  EXPECT_EQ(report.bytes.front(), '\r');  // the first page has no page eject
}

TEST_F(ParallelReportTest, AWriteErrorStopsTheRunWithStatus2) {
  std::vector<std::string> args = {"-j", "4", "--"};
  args.insert(args.end(), files_.begin(), files_.end());
  // Every write to `/dev/full` fails for want of space. The files that cannot be opened would by
  // themselves give status 1, so 2 shows that the output error prevails.
  const auto o = RunCommand(RunReportCommand, args, "/dev/full");
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("cannot write '/dev/full': No space left on device"), std::string::npos);
}

}  // namespace
}  // namespace quillet
