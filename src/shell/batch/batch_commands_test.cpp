/*
 * Checks that RunBatchCommand turns a thrown failure into one error line and status 2, and passes
 * a normal return through.
 */
#include "shell/batch/batch_commands.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/batch/command_testing.h"

namespace quillet {
namespace {

// Only fills the declaration field: RunBatchCommand uses the name and the run function and never
// asks for the declaration.
const CommandDeclaration& NoDeclaration() {
  return BatchCommands().front().declaration();
}

TEST(BatchCommands, AFailureThrownOutOfACommandIsSaidAsItsError) {
  struct Case {
    int (*run)(const std::vector<std::string>&);
    int status;
    const char* err;
  };
  for (const Case& c : {
           Case{[](const std::vector<std::string>&) -> int { throw std::bad_alloc(); }, 2,
                "quillet report: out of memory\n"},
           Case{[](const std::vector<std::string>&) -> int {
                  throw std::runtime_error("the index could not be kept");
                },
                2, "quillet report: the index could not be kept\n"},
           Case{[](const std::vector<std::string>& args) { return static_cast<int>(args.size()); },
                1, ""},
       }) {
    // Being static, this can be read by the lambda below without a capture. It is assigned
    // separately because a static's initializer runs once, not for each case.
    static int (*run)(const std::vector<std::string>&) = nullptr;
    run = c.run;
    const Outcome o = RunCapturing(
        [](const std::vector<std::string>& args) {
          return RunBatchCommand({"report", &NoDeclaration, run}, args);
        },
        {"x"});
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.err, c.err);
  }
}

}  // namespace
}  // namespace quillet
