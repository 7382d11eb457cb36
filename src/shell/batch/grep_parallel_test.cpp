// The search on several threads writes what one thread writes, byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/scratch_directory.h"
#include "shell/batch/batch_commands.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

struct Written {
  int status = 0;
  std::string err;
  std::string bytes;
};

// File `n` of the corpus: a few procedures and blocks whose texts vary with `n`, one name
// repeated, and the word of the search now in generated code, now in a block.
std::string Source(int n) {
  std::string text;
  for (int p = 0; p < 3; ++p) {
    text += "Proc" + std::to_string(n % 7) + "_" + std::to_string(p) + "  PROCEDURE\r\n  CODE\r\n";
    text += "  Total = " + std::to_string(n) + "\r\n";
    for (int b = 0; b < 2; ++b) {
      const bool repeat = p == 2 && b == 1;
      text += "  EMBED(~~~~Block " + std::to_string(repeat ? 0 : p * 2 + b) + "~~~~)\r\n";
      for (int l = 0; l < (n + p + b) % 9; ++l) {
        text += (n + l) % 5 == 0
                    ? "  Loc:Total += \x82l\x8ave\r\n"
                    : "  x" + std::to_string(l) + " = " + std::to_string(n * l) + "\r\n";
      }
      text += "  ENDEMBED\r\n";
    }
  }
  return text;
}

class GrepParallelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int n = 0; n < 2000; ++n) {
      const std::string name = dir_ / ("F" + std::to_string(n) + ".CLA");
      std::ofstream(name, std::ios::binary) << Source(n);
      files_.push_back(name);
      if (n == 1000) files_.push_back(dir_ / "MISSING.CLA");
    }
  }

  // Standard output is captured: a run of status 2 (the missing file) leaves no --output file.
  Written Run(std::vector<std::string> args, int jobs) {
    args.insert(args.begin(), {"-j", std::to_string(jobs)});
    args.insert(args.end(), files_.begin(), files_.end());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Written w;
    w.status = RunGrepCommand(args);
    std::fflush(stdout);
    std::fflush(stderr);
    w.err = testing::internal::GetCapturedStderr();
    w.bytes = testing::internal::GetCapturedStdout();
    return w;
  }

  ScopedScratchDirectory dir_{"quillet-grep-parallel-"};
  std::vector<std::string> files_;
};

TEST_F(GrepParallelTest, EveryNumberOfJobsGivesTheBytesOfOne) {
  const std::vector<std::vector<std::string>> cases = {
      {"total"},
      {"-w", "élève"},
      {"-C", "2", "-e", "x3", "-e", "total"},
      {"-c", "-v", "x"},
      {"-l", "-m", "1", "élève"},
      {"-o", "--procedure=proc3*", "x\\d"},
  };
  for (const auto& args : cases) {
    const Written one = Run(args, 1);
    ASSERT_GT(one.bytes.size(), 10000u) << args[0] << one.err;
    EXPECT_EQ(one.status, 2);  // the missing file
    for (const int jobs : {2, 8}) {
      const Written many = Run(args, jobs);
      EXPECT_EQ(many.status, one.status);
      EXPECT_EQ(many.err, one.err);
      EXPECT_TRUE(many.bytes == one.bytes)
          << "-j " << jobs << " " << args[0] << ": " << many.bytes.size() << " bytes, not "
          << one.bytes.size();
    }
  }
  // JSON, its summary too: the time taken only when asked for.
  const Written one = Run({"--format=json", "-A1", "total"}, 1);
  const Written many = Run({"--format=json", "-A1", "total"}, 8);
  EXPECT_GT(one.bytes.size(), 10000u);
  EXPECT_TRUE(one.bytes == many.bytes);
  EXPECT_EQ(one.bytes.find("\"seconds\":"), std::string::npos);
  const Written timed = Run({"--format=json", "--elapsed", "-A1", "total"}, 8);
  EXPECT_EQ(timed.bytes.substr(0, timed.bytes.rfind(",\"seconds\":")) + "}\n", one.bytes);
}

}  // namespace
}  // namespace quillet
