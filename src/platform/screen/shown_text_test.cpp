#include "platform/screen/shown_text.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(ShownTextTest, NamesShowAsCodePageCells) {
  struct Case {
    std::string name, shown;
  };
  const Case cases[] = {
      {"main.cla", "main.cla"},
      {"caf\xC3\xA9.cla", "caf\x82.cla"},    // é is 82h
      {"\xC3\x84rger.cla", "\x8Erger.cla"},  // Ä is 8Eh
      {"\xE2\x82\xAC.cla", "?.cla"},         // the euro sign has no cell
      {"\xF0\x9F\x98\x80.cla", "?.cla"},     // nor has an emoji
      {"caf\xE9.cla", "caf\xE9.cla"},        // not UTF-8: the bytes as they are
      {"\xC0\xAF.cla", "\xC0\xAF.cla"},      // an overlong form is no UTF-8 either
      {"x\xC3", "x\xC3"},                    // nor a cut sequence
  };
  for (const Case& c : cases) EXPECT_EQ(ShownName(c.name), c.shown) << c.name;
}

TEST(ShownTextTest, ACutNameShowsTheMarkInItsLastColumn) {
  EXPECT_EQ(FittedName("main.cla", 13), "main.cla");
  EXPECT_EQ(FittedName("exactly13.cla", 13), "exactly13.cla");
  EXPECT_EQ(FittedName("verylongfilename_a.cla", 13), "verylongfile\xAF");
  EXPECT_EQ(FittedName("verylongfilename_b.cla", 13), "verylongfile\xAF");
  // Cells are counted after the mapping: 13 characters of which two are two bytes long.
  EXPECT_EQ(FittedName("\xC3\xA9\xC3\xA9"
                       "abcdefghi.c",
                       13),
            "\x82\x82"
            "abcdefghi.c");
}

TEST(ShownTextTest, ALongPathShowsItsEndWithTheMarkFirst) {
  EXPECT_EQ(PathEnd("/home/", 30), "/home/");
  EXPECT_EQ(PathEnd("/home/user/projects/clarion/src/app/", 30),
            "\xAF"
            "ser/projects/clarion/src/app/");
  EXPECT_EQ(PathEnd("/home/user/projects/clarion/src/app/", 30).size(), 30U);
  EXPECT_EQ(PathEnd("/srv/caf\xC3\xA9/", 30), "/srv/caf\x82/");
}

}  // namespace
}  // namespace quillet
