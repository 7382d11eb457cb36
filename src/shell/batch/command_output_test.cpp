/*
 * Drives RunToOutput with scripted runs against a real scratch file, and feeds HeldOutput into a
 * sink in memory. ScriptedRun fails where its flags say and logs the steps it was taken through;
 * the memory test derives from it to throw at a chosen step. Both RunToOutput tests compare the
 * returned status, the text on standard error and what the file holds afterwards.
 */
#include "shell/batch/command_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

#include "platform/testing/memory_sink.h"
#include "platform/testing/scratch_directory.h"

namespace quillet {
namespace {

// A run whose steps fail as it is told; it writes "new" when it runs, and notes each step.
class ScriptedRun : public OutputRun {
 public:
  // The flags are set before the run is handed to RunToOutput; left alone, they script no failure.
  bool fail_open = false;
  bool fail_close = false;
  bool read_nothing = false;
  int status = 0;
  // The steps before Done leave a trailing space, so a run stopped at its opening reads "open "
  // and a complete one "open run close done".
  std::string steps;

  bool Open(OutputSink& sink, ErrorState& error) override {
    steps += "open ";
    if (fail_open) {
      error.Set(13, "refused");
      return false;
    }
    // Kept for Run and Close, which are not given the sink.
    sink_ = &sink;
    return sink.Open(error);
  }
  int Run() override {
    steps += "run ";
    // Failures are scripted through the flags, so the write's own error is dropped.
    ErrorState ignored;
    sink_->Write("new\n", ignored);
    return status;
  }
  bool Close(ErrorState& error) override {
    steps += "close ";
    // The sink is closed before the scripted failure is set, so "disk full" replaces whatever the
    // close left in `error`.
    sink_->Close(error);
    if (fail_close) error.Set(28, "disk full");
    return !fail_close;
  }
  void Done() override { steps += "done"; }
  bool ReadNothing() const override { return read_nothing; }

 private:
  OutputSink* sink_ = nullptr;
};

// The sequence puts FILE in place only when the output was written and the run ends well,
// and says what failed with the command's name.
TEST(RunToOutput, OpensRunsClosesAndPutsTheFileInPlaceOnlyWhenAllWentWell) {
  const struct {
    const char* what;
    bool fail_open, fail_close, read_nothing;
    // What Run returns, beside what RunToOutput must return: they differ when the open or the
    // close fails, where 0 turns into 2.
    int run_status;
    int status;
    const char* file;  // after the run
    const char* steps;
    const char* error;  // after "quillet test: "
  } cases[] = {
      {"all well", false, false, false, 0, 0, "new\n", "open run close done", ""},
      {"a file unread", false, false, false, 1, 1, "new\n", "open run close done", ""},
      {"trouble", false, false, false, 2, 2, "old\n", "open run close done", ""},
      {"nothing read", false, false, true, 1, 1, "old\n", "open run close done", ""},
      {"no output", true, false, false, 0, 2, "old\n", "open ", "cannot create 'OUT': refused"},
      {"a write fails", false, true, false, 0, 2, "old\n", "open run close ",
       "cannot write 'OUT': disk full"},
  };
  const std::filesystem::path dir = MakeScratchDirectory("quillet-command-output-");
  const std::string out = (dir / "out.txt").string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Written afresh for each case, so that "new" left by the case before cannot pass for this
    // one's result.
    std::ofstream(out, std::ios::binary) << "old\n";
    ScriptedRun run;
    run.fail_open = c.fail_open;
    run.fail_close = c.fail_close;
    run.read_nothing = c.read_nothing;
    run.status = c.run_status;
    testing::internal::CaptureStderr();
    int status = 0;
    {
      // Ends with the inner block, before the file is read, so the checks below see the state
      // after its destructor has run.
      CommandOutput destination("test", out);
      status = RunToOutput(destination, run);
    }
    std::fflush(stderr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(ReadWholeFile(out), c.file);
    EXPECT_EQ(run.steps, c.steps);
    std::string error = c.error;
    // The table says OUT because the scratch path is known only at run time: "cannot create 'OUT':
    // refused" gets the real path between its quotes.
    if (const std::size_t at = error.find("OUT"); at != std::string::npos)
      error.replace(at, 3, out);
    EXPECT_EQ(err, error.empty() ? "" : "quillet test: " + error + "\n");
  }
  std::filesystem::remove_all(dir);
}

// Memory that runs out at any step leaves FILE as it was and no temporary file, and is said.
TEST(RunToOutput, MemoryThatRunsOutLeavesTheFileAsItWas) {
  enum class Step { kOpen, kRun, kClose };
  // For kOpen and kRun the base step is done first, so the exception comes with the sink already
  // opened and, for kRun, with "new" already written. For kClose it comes before the base step,
  // which leaves the sink unclosed by the run.
  class RunOutOfMemory : public ScriptedRun {
   public:
    explicit RunOutOfMemory(Step step) : step_(step) {}
    bool Open(OutputSink& sink, ErrorState& error) override {
      const bool opened = ScriptedRun::Open(sink, error);
      if (step_ == Step::kOpen) throw std::bad_alloc();
      return opened;
    }
    int Run() override {
      ScriptedRun::Run();
      if (step_ == Step::kRun) throw std::bad_alloc();
      return 0;
    }
    bool Close(ErrorState& error) override {
      if (step_ == Step::kClose) throw std::bad_alloc();
      return ScriptedRun::Close(error);
    }
    std::string_view Work() const override { return "test the output"; }

   private:
    Step step_;
  };
  const std::filesystem::path dir = MakeScratchDirectory("quillet-command-output-");
  const std::string out = (dir / "out.txt").string();
  for (const Step step : {Step::kOpen, Step::kRun, Step::kClose}) {
    SCOPED_TRACE(static_cast<int>(step));
    std::ofstream(out, std::ios::binary) << "old\n";
    RunOutOfMemory run(step);
    testing::internal::CaptureStderr();
    int status = 0;
    {
      CommandOutput destination("test", out);
      status = RunToOutput(destination, run);
    }
    std::fflush(stderr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "quillet test: not enough memory to test the output\n");
    EXPECT_EQ(status, 2);
    EXPECT_EQ(ReadWholeFile(out), "old\n");
    // The one entry is out.txt itself; a temporary file left beside it would make two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
  }
  std::filesystem::remove_all(dir);
}

// Pieces are written together, and a write that fails stops the writing and shows at the close.
TEST(HeldOutput, WritesInLargePiecesAndKeepsTheFirstError) {
  MemorySink sink;
  HeldOutput output;
  ErrorState error;
  ASSERT_TRUE(output.Open(sink, error));
  output.Add("a\n");
  output.Add("b\n");
  // Four bytes are far below the 64 KiB at which Add writes, so they are only held.
  EXPECT_EQ(sink.writes, 0);
  const std::string large(64 * 1024, 'x');
  output.Add(large);
  // The large piece brings the held bytes to 65540, and they leave in a single write with the
  // small pieces in front.
  EXPECT_EQ(sink.writes, 1);
  EXPECT_EQ(sink.bytes, "a\nb\n" + large);
  EXPECT_TRUE(output.Close(error));
  EXPECT_TRUE(sink.closed);

  MemorySink full;
  full.fail_after = 10;
  HeldOutput failing;
  ASSERT_TRUE(failing.Open(full, error));
  // This piece alone reaches the 64 KiB limit, so the write, and its failure, happen inside Add,
  // which has no way to return an error; Written tells of it.
  failing.Add(large);
  EXPECT_FALSE(failing.Written());
  // Held only until Close, which drops it without a write, since an earlier one failed.
  failing.Add("more\n");
  EXPECT_FALSE(failing.Close(error));
  EXPECT_EQ(full.writes, 0);
  // The text comes from the failed write, which HeldOutput kept until it was closed.
  EXPECT_NE(error.message.find("No space left"), std::string::npos) << error.message;
}

}  // namespace
}  // namespace quillet
