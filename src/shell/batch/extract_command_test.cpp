#include <gtest/gtest.h>

#include "shell/batch/batch_commands.h"
#include "shell/batch/command_testing.h"

namespace quillet {
namespace {

TEST(ExtractCommandTest, Placeholder) {}

}  // namespace
}  // namespace quillet
