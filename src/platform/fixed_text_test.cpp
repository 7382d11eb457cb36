/*
 * Pins down the padding, comparison, position and upper-casing rules of fixed-width text.
 */
#include "platform/fixed_text.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(FixedText, AssignmentTruncatesOrPadsWithBlanks) {
  FixedText<5> t;
  EXPECT_EQ(t.View(), "     ");
  t = "abcdefg";
  EXPECT_EQ(t.View(), "abcde");
  // Shorter than before: filled_ drops from 5 to 2, and just those three characters are blanked
  // again.
  t = "xy";
  EXPECT_EQ(t.View(), "xy   ");
  EXPECT_EQ(t.ClipLength(), 2u);
}

TEST(FixedText, ComparisonIgnoresTrailingBlanksAndNuls) {
  // The length is given because a plain literal would end at its first NUL.
  FixedText<8> t{std::string_view("ab\0 \0", 5)};
  EXPECT_TRUE(t == "ab");
  EXPECT_TRUE(t == "ab    ");
  EXPECT_FALSE(t == " ab");
  EXPECT_EQ(t.ClipLength(), 2u);
  EXPECT_TRUE(SameText("x\t", "x\t  "));
  EXPECT_FALSE(SameText("x\t", "x"));  // a tab is not a blank
}

TEST(FixedText, PositionsAreOneBased) {
  FixedText<3> t{"abc"};
  EXPECT_EQ(t.At(1), 'a');
  EXPECT_EQ(t.At(3), 'c');
  EXPECT_EQ(t.At(0), ' ');
  EXPECT_EQ(t.At(4), ' ');
}

TEST(FixedText, UpperCasingChangesOnlyAsciiLetters) {
  // The brace is the character right after z, so it tests the range's upper edge.
  EXPECT_EQ(UpperAscii("abz{\x82}AZ09_"), "ABZ{\x82}AZ09_");
}

}  // namespace
}  // namespace quillet
