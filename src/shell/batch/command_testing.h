// Runs a batch command in the test's process, with what it writes captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace quillet {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// `command` run with `args`, its exit status and its standard output and error.
inline Outcome RunCapturing(int (*command)(const std::vector<std::string>&),
                            const std::vector<std::string>& args) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = command(args);
  std::fflush(stdout);
  std::fflush(stderr);
  Outcome o{status, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
  return o;
}

}  // namespace quillet
