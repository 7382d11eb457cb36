/*
 * Tests of the name set through its public calls: what counts as the same name, reuse after
 * clearing, and behaviour while the table grows. Insert's result serves as the main probe, being
 * true only for a name not yet held.
 */
#include "embeds/clarion/embed_names.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet {
namespace {

TEST(EmbedNameSet, ANameIsNewOnlyOnce) {
  EmbedNameSet names;
  EXPECT_TRUE(names.Insert("Before Opening Window"));
  EXPECT_FALSE(names.Insert("Before Opening Window"));
  // Byte for byte: letter case, inner blanks and a longer or shorter name all differ.
  EXPECT_TRUE(names.Insert("before opening window"));
  EXPECT_TRUE(names.Insert("Before  Opening Window"));
  EXPECT_TRUE(names.Insert("Before Opening Windo"));
  EXPECT_TRUE(names.Insert("Before Opening Window2"));
  EXPECT_EQ(names.Size(), 5u);
  EXPECT_TRUE(names.Contains("Before Opening Windo"));
  EXPECT_FALSE(names.Contains("Before"));
}

TEST(EmbedNameSet, ClearForgetsEveryNameAndTheSetIsUsableAgain) {
  EmbedNameSet names;
  // Nothing was inserted yet, so there is no table and the answer comes without a probe.
  EXPECT_FALSE(names.Contains("x"));
  for (int round = 0; round < 3; ++round) {
    EXPECT_TRUE(names.Empty());
    EXPECT_TRUE(names.Insert("Init"));
    EXPECT_TRUE(names.Insert("Exit"));
    EXPECT_FALSE(names.Insert("Init"));
    // A slot left set here would point at a dropped entry in the next round.
    names.Clear();
    EXPECT_FALSE(names.Contains("Init"));
  }
}

TEST(EmbedNameSet, ThousandsOfNamesAcrossGrowthAndClears) {
  EmbedNameSet names;
  auto name = [](int i) { return "Embed " + std::to_string(i) + " of the procedure"; };
  // The first round grows the table from 64 to 16384 slots; the second starts with that size and
  // must find it empty.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 5000; ++i) ASSERT_TRUE(names.Insert(name(i))) << i;
    for (int i = 0; i < 5000; ++i) ASSERT_FALSE(names.Insert(name(i))) << i;
    EXPECT_FALSE(names.Contains(name(5000)));
    EXPECT_EQ(names.Size(), 5000u);
    names.Clear();
  }
  EXPECT_TRUE(names.Insert(name(1)));
}

}  // namespace
}  // namespace quillet
