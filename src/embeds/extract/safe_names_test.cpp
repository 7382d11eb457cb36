#include "embeds/extract/safe_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet {
namespace {

TEST(SafeName, ReplacesWhatAnySystemRefuses) {
  struct Case {
    std::string text;
    std::string safe;
  };
  const std::vector<Case> cases = {
      {"Init", "Init"},
      {"a/b", "a_b"},
      {"a\\b", "a_b"},
      {"a:b*c?d\"e<f>g|h", "a_b_c_d_e_f_g_h"},
      {std::string("tab\there\x01\x7f", 10), "tab_here__"},
      {std::string("nul\0x", 5), "nul_x"},
      {"..", "__"},
      {".", "_"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"ends with dots...", "ends with dots___"},
      {"ends with space  ", "ends with space__"},
      {"CON", "CON_"},
      {"con", "con_"},
      {"Con.txt", "Con_.txt"},
      {"NUL.tar.gz", "NUL_.tar.gz"},
      {"PRN", "PRN_"},
      {"aux", "aux_"},
      {"COM1", "COM1_"},
      {"com\xFD.txt", "com\u00B2_.txt"},  // code page 437's superscript 2: COM2 to Windows
      {"CONOUT$", "CONOUT$_"},
      {"com9.x", "com9_.x"},
      {"LPT5", "LPT5_"},
      {"CON .txt", "CON_ .txt"},
      {"CONIN$", "CONIN$_"},
      {"COM10", "COM10"},
      {"CONSOLE", "CONSOLE"},
      {"LPT", "LPT"},
      {"Before Opening Files", "Before Opening Files"},
      {"", "_"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SafeName(c.text, NameText::kCp437), c.safe) << c.text;
  }
}

TEST(SafeName, TurnsCodePage437IntoUtf8AndCutsLongNames) {
  EXPECT_EQ(SafeName("Gr\x81\xe1"
                     "e \x8e\x99\x9a",
                     NameText::kCp437),
            "Gr\u00fc\u00df"
            "e \u00c4\u00d6\u00dc");
  EXPECT_EQ(SafeName("COM\xfd", NameText::kCp437), "COM\u00b2_");  // COM² is a device too
  // A file system's name stays as it is when it is UTF-8, and is read as code page 437 else.
  EXPECT_EQ(SafeName("caf\u00e9.cla", NameText::kFileSystem), "caf\u00e9.cla");
  EXPECT_EQ(SafeName("caf\x82.cla", NameText::kFileSystem), "caf\u00e9.cla");

  const std::string long_name(300, 'x');
  EXPECT_EQ(SafeName(long_name, NameText::kCp437), std::string(120, 'x'));
  // A cut never splits a character: 0x8E is two bytes of UTF-8.
  const std::string wide_name(100, '\x8e');
  EXPECT_EQ(SafeName(wide_name, NameText::kCp437).size(), 120u);
  EXPECT_EQ(SafeName("x" + wide_name, NameText::kCp437).size(), 119u);
}

TEST(NamesInDirectory, TellsTwinsApartWithStableSuffixes) {
  // Twins by case or by replaced characters get their text's hash, whatever their order.
  const std::vector<std::string> names =
      NamesInDirectory({"Init", "INIT", "a:b", "a?b", "Other"}, NameText::kCp437, ".clw");
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names[4], "Other.clw");
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(names[i].find('~'), names[i].size() - 11) << names[i];  // "~" + 6 digits + ".clw"
  }
  EXPECT_EQ(names[0].substr(0, 5), "Init~");
  EXPECT_EQ(names[1].substr(0, 5), "INIT~");
  EXPECT_NE(FoldedName(names[0]), FoldedName(names[1]));
  EXPECT_NE(names[2], names[3]);
  const std::vector<std::string> reversed =
      NamesInDirectory({"a?b", "INIT", "a:b", "Init"}, NameText::kCp437, ".clw");
  EXPECT_EQ(reversed[0], names[3]);
  EXPECT_EQ(reversed[1], names[1]);
  EXPECT_EQ(reversed[2], names[2]);
  EXPECT_EQ(reversed[3], names[0]);
}

TEST(NamesInDirectory, NumbersARepeatedNameInOrder) {
  EXPECT_EQ(NamesInDirectory({"Init", "Done", "Init", "Init"}, NameText::kCp437, ".clw"),
            (std::vector<std::string>{"Init.clw", "Done.clw", "Init (2).clw", "Init (3).clw"}));
  // A number is never one that another entry has already.
  EXPECT_EQ(NamesInDirectory({"A", "A", "A (2)"}, NameText::kCp437, ""),
            (std::vector<std::string>{"A", "A (3)", "A (2)"}));
  // Names kept free stay free: a source called index.json.
  EXPECT_EQ(NamesInDirectory({"INDEX.JSON"}, NameText::kFileSystem, "", {"index.json"}),
            (std::vector<std::string>{"INDEX.JSON (2)"}));
  // Case twins in code page 437 beyond ASCII: ä and Ä, σ and Σ.
  const std::vector<std::string> twins =
      NamesInDirectory({"\x84", "\x8e", "\xe5", "\xe4"}, NameText::kCp437, "");
  EXPECT_NE(FoldedName(twins[0]), FoldedName(twins[1]));
  EXPECT_NE(FoldedName(twins[2]), FoldedName(twins[3]));
  EXPECT_NE(twins[0].find('~'), std::string::npos);
}

}  // namespace
}  // namespace quillet
