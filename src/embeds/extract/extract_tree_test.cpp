/*
 * Checks that the header compiles by itself; its one test is empty.
 */
#include "embeds/extract/extract_tree.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(ExtractTree, Placeholder) {}

}  // namespace
}  // namespace quillet
