/*
 * Holds the tags code to the exact bytes it writes. Tags are gathered as a caller would gather
 * them: AddProcedureTag and AddBlockTags append to a vector, a TaggedFile joins that vector to a
 * path, and CtagsText or EtagsText turns a list of such files into one text. Outputs are compared
 * whole, so a change in order, escaping or a separator fails here.
 */
#include "embeds/writers/tags_file.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Only "/" and "\" gain a backslash; "$" and "^" inside a line stay bare, and an empty line still
// gives an anchored pattern.
TEST(TagsPatternTest, EscapesTheSearchDelimiterAndBackslash) {
  const struct {
    const char* line;
    const char* pattern;
  } kCases[] = {
      {"Main PROCEDURE", "/^Main PROCEDURE$/"},
      {"  X = 'a/b' ! c:\\dir", "/^  X = 'a\\/b' ! c:\\\\dir$/"},
      {"", "/^$/"},
      {"  IF A$B THEN ^C.", "/^  IF A$B THEN ^C.$/"},
  };
  for (const auto& c : kCases) EXPECT_EQ(TagsPattern(c.line), c.pattern) << c.line;
}

TEST(TagsNamesTest, ABlockIsTaggedByItsNameAndWithItsProcedure) {
  std::vector<Tag> tags;
  AddProcedureTag("Main", 3, 20, "Main PROCEDURE", tags);
  AddBlockTags("Main", "Menu Choice", 9, 80, "  EMBED(~~~~Menu Choice~~~~)", tags);
  AddBlockTags("", "Program Setup", 1, 0, "  EMBED(~~~~Program Setup~~~~)", tags);
  // Names a tags line cannot hold are left out, not written broken.
  AddBlockTags("Main", "Bad\tName", 12, 90, "x", tags);
  // The block's own name decides: "Main.!_TAG_X" does not start with "!", yet neither form may be
  // added.
  AddBlockTags("Main", "!_TAG_X", 13, 95, "x", tags);
  AddProcedureTag("", 14, 99, "x", tags);
  // One tag for the header, two for the block in Main, one for the block outside a procedure.
  ASSERT_EQ(tags.size(), 4u);
  EXPECT_EQ(tags[0].name, "Main");
  EXPECT_FALSE(tags[0].embed);
  EXPECT_EQ(tags[0].procedure, "");
  EXPECT_EQ(tags[1].name, "Menu Choice");
  EXPECT_EQ(tags[2].name, "Main.Menu Choice");
  EXPECT_EQ(tags[2].procedure, "Main");
  EXPECT_TRUE(tags[2].embed);
  EXPECT_EQ(tags[3].name, "Program Setup");
  EXPECT_EQ(tags[3].procedure, "");
}

TEST(CtagsTextTest, SortsByNameWithCaseFoldedToCapitals) {
  TaggedFile file{"src/A.CLA", {}};
  // Added out of name order. ALPHAB and Alpha_2 part at the sixth character: "B" (42h) comes
  // before "_" (5Fh), but folded to small letters "b" (62h) would come after it.
  AddProcedureTag("beta", 1, 0, "beta PROCEDURE", file.tags);
  AddProcedureTag("Alpha_2", 5, 40, "Alpha_2 PROCEDURE", file.tags);
  AddProcedureTag("ALPHAB", 9, 80, "ALPHAB PROCEDURE", file.tags);
  AddBlockTags("beta", "Go", 3, 20, " EMBED(~~~~Go~~~~)", file.tags);
  const std::string text = CtagsText({file});
  // Folded to capitals, "_" sorts after the letters: ALPHAB before Alpha_2.
  const std::string expected =
      "!_TAG_FILE_FORMAT\t2\t/extended format; --format=1 will not append ;\" to lines/\n"
      "!_TAG_FILE_SORTED\t2\t/0=unsorted, 1=sorted, 2=foldcase/\n"
      "!_TAG_KIND_DESCRIPTION!Clarion\te,embed\t/embed blocks/\n"
      "!_TAG_KIND_DESCRIPTION!Clarion\tp,procedure\t/procedures/\n"
      "!_TAG_PROGRAM_NAME\tquillet\t//\n"
      "ALPHAB\tsrc/A.CLA\t/^ALPHAB PROCEDURE$/;\"\tp\tline:9\n"
      "Alpha_2\tsrc/A.CLA\t/^Alpha_2 PROCEDURE$/;\"\tp\tline:5\n"
      "beta\tsrc/A.CLA\t/^beta PROCEDURE$/;\"\tp\tline:1\n"
      "beta.Go\tsrc/A.CLA\t/^ EMBED(~~~~Go~~~~)$/;\"\te\tline:3\tprocedure:beta\n"
      "Go\tsrc/A.CLA\t/^ EMBED(~~~~Go~~~~)$/;\"\te\tline:3\tprocedure:beta\n";
  EXPECT_EQ(text, expected);
}

TEST(EtagsTextTest, EachSectionCountsItsBytes) {
  TaggedFile first{"A.CLA", {}};
  AddProcedureTag("Main", 2, 7, "Main PROCEDURE", first.tags);
  TaggedFile empty{"B.CLA", {}};
  TaggedFile last{"C.CLA", {}};
  // 7Fh ends the line text in a TAGS entry, so a name holding it must not reach the output.
  AddBlockTags("", "Odd\x7fLine", 1, 0, "x\x7fy", last.tags);
  AddBlockTags("", "Setup", 4, 30, " EMBED(~~~~Setup~~~~)", last.tags);
  // The literal is split after \x01 because a hex escape would take the digit 4 as its own.
  const std::string section =
      " EMBED(~~~~Setup~~~~)\x7fSetup\x01"
      "4,30\n";
  // Main's entry counts 14 bytes of text, 7Fh, 4 of name, 01h and "2,7" with its line end: 24.
  // B.CLA has no tags and so no section.
  EXPECT_EQ(EtagsText({first, empty, last}),
            "\x0c\nA.CLA,24\nMain PROCEDURE\x7fMain\x01"
            "2,7\n"
            "\x0c\nC.CLA," +
                std::to_string(section.size()) + "\n" + section);
}

}  // namespace
}  // namespace quillet
