// The search that reads only the lines holding a plain string writes what the search of every
// line writes, byte for byte, in every form.
#include "embeds/search/file_search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/scratch_directory.h"

namespace quillet {
namespace {

// A source of random lines from pieces that move the scanner and the search: headers, blocks
// with repeated and missing ends, OMIT, comments, the strings searched for in and out of
// blocks, characters above ASCII, CR LF or LF, and now and then an 1Ah or no last line end.
std::string RandomSource(std::mt19937& random) {
  static const std::vector<std::string> pieces = {
      "Proc1  PROCEDURE",
      "Proc2  FUNCTION(Id)",
      "  CODE",
      "  EMBED(~~~~Start~~~~)",
      "  EMBED(~~~~Start~~~~)",
      "  EMBED(~~~~Other~~~~)",
      "  EMBED(~~~~CusPhone~~~~)",
      "  ENDEMBED",
      "  ENDEMBED",
      "  OMIT('**')",
      "  **",
      "! CusPhone in a comment",
      "  CusPhone = Cus:Phone",
      "  x = CusPhoneCusPhone",
      "\x82l\x8ave CusPhone \x82",
      "\tCusPhone\tTab",
      "CusPhone",
      "  Cus:Name = 'CusPhon'",
      "  Phone",
      "  total = 0",
      "",
  };
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> percent(0, 99);
  std::string text;
  const int lines = percent(random) + 1;
  for (int i = 0; i < lines; ++i) {
    text += pieces[pick(random)];
    text += percent(random) < 70 ? "\r\n" : "\n";
    if (percent(random) == 0) text += '\x1a';
  }
  if (percent(random) < 20) text += "  CusPhone at the end";
  return text;
}

struct Way {
  std::string output;
  long hits;
  long blocks;
  std::vector<std::string> failures;
  bool operator==(const Way&) const = default;
};

Way SearchWith(FileSearcher& searcher, const std::string& path) {
  FileSearch found;
  searcher.Search(path, found);
  EXPECT_TRUE(found.opened) << path;
  return {found.output, found.hits, found.blocks, found.failures};
}

TEST(FileSearchTest, LinesHoldingAStringGiveWhatEveryLineGives) {
  ScopedScratchDirectory dir("quillet-file-search-");
  std::vector<std::string> files;
  std::mt19937 random(20240101);
  // Two files of one size, read into the same place one after the other: the string in the
  // second only.
  const std::vector<std::pair<std::string, std::string>> same_size = {{"Without.CLA", "Phone123"},
                                                                      {"With.CLA", "CusPhone"}};
  for (const auto& [name, line] : same_size) {
    files.push_back(dir / name);
    std::ofstream(files.back(), std::ios::binary)
        << "  EMBED(~~~~X~~~~)\r\n  " << line << "\r\n  ENDEMBED\r\n";
  }
  for (int n = 0; n < 150; ++n) {
    const std::string name = dir / ("F" + std::to_string(n) + ".CLA");
    std::ofstream(name, std::ios::binary) << RandomSource(random);
    files.push_back(name);
  }
  for (const char* fixtures :
       {QUILLET_EMBEDS_DIR "/testdata", QUILLET_EMBEDS_DIR "/../../examples"}) {
    for (const auto& entry : std::filesystem::directory_iterator(fixtures)) {
      if (entry.path().extension() == ".cla" || entry.path().extension() == ".CLA")
        files.push_back(entry.path().string());
    }
  }

  struct Case {
    std::vector<std::string> patterns;
    bool whole_line = false;
    GrepForm form = GrepForm::kLines;
    bool colour = false;
    long most_hits = 0;
    bool filtered = false;
    // Patterns that match only themselves, as regular expressions and in any case, are looked
    // for in the raw bytes too.
    CaseRule case_rule = CaseRule::kRespect;
    bool fixed = true;
    bool word = false;
  };
  const std::vector<Case> cases = {
      {{"CusPhone"}},
      {{"CusPhone"}, false, GrepForm::kLines, true},
      {{"CusPhone", "Phone", "Cus"}, false, GrepForm::kOnlyMatching, true},
      {{"CusPhone"}, false, GrepForm::kCountPerBlock},
      {{"CusPhone"}, false, GrepForm::kFilesWithHits},
      {{"CusPhone"}, false, GrepForm::kQuiet},
      {{"CusPhone", "Tab"}, false, GrepForm::kJson},
      {{"CusPhone"}, false, GrepForm::kLines, false, 2},
      {{"CusPhone"}, false, GrepForm::kJson, false, 1},
      {{"CusPhone"}, true, GrepForm::kLines},
      {{"Phone"}, false, GrepForm::kLines, false, 0, true},
      {{"CODE", "EMBED"}, false, GrepForm::kCountPerBlock, true, 0, true},
      {{"cusphone"}, false, GrepForm::kLines, false, 0, false, CaseRule::kIgnore},
      {{"cusPHONE", "tab"}, false, GrepForm::kJson, false, 0, false, CaseRule::kIgnore, false},
      {{"CusPhone"}, false, GrepForm::kOnlyMatching, true, 0, false, CaseRule::kRespect, false},
      {{"  cus:name = 'cusphon'"},
       true,
       GrepForm::kLines,
       false,
       0,
       false,
       CaseRule::kIgnore,
       false},
      {{"cusphone"},
       false,
       GrepForm::kCountPerBlock,
       false,
       1,
       false,
       CaseRule::kIgnore,
       false,
       true},
  };
  for (const Case& c : cases) {
    PatternOptions options;
    options.patterns = c.patterns;
    options.fixed = c.fixed;
    options.whole_line = c.whole_line;
    options.word = c.word;
    options.case_rule = c.case_rule;
    std::string error;
    const auto matcher = LineMatcher::Compile(options, error);
    ASSERT_TRUE(matcher) << error;
    ASSERT_TRUE(matcher->FindsInRawBytes());
    GrepSettings settings;
    settings.form = c.form;
    settings.colour = c.colour;
    settings.most_hits = c.most_hits;
    if (c.filtered) settings.blocks = BlockFilter({"Proc2"}, {"Start"});
    GrepSettings every_line = settings;
    every_line.every_line = true;
    // The quick way as the program has it, one searcher for file after file; the other anew
    // for each file.
    FileSearcher searcher(*matcher, settings);
    long hits = 0;
    for (const std::string& file : files) {
      const Way quick = SearchWith(searcher, file);
      FileSearcher plain(*matcher, every_line);
      EXPECT_EQ(quick, SearchWith(plain, file)) << file << " with " << c.patterns.front();
      hits += quick.hits;
    }
    EXPECT_GT(hits, 0) << c.patterns.front();
  }
}

// Each match of a line written once and in place, however many the line holds; an empty match
// written by no form (as -o of grep), though it selects its line.
TEST(FileSearchTest, EveryNonEmptyMatchOfALongLineIsWrittenInPlace) {
  ScopedScratchDirectory dir("quillet-file-search-");
  const std::string file = dir / "LONG.CLA";
  constexpr int kPieces = 3000;
  std::string line = "  ";
  for (int i = 0; i < kPieces; ++i) line += "ab\x82 ";
  std::ofstream(file, std::ios::binary) << "P PROCEDURE\r\n  EMBED(~~~~E~~~~)\r\n"
                                        << line << "\r\n  axbx\r\n  ENDEMBED\r\n";
  const auto search = [&](std::vector<std::string> patterns, bool fixed, GrepForm form) {
    PatternOptions options;
    options.patterns = std::move(patterns);
    options.fixed = fixed;
    options.case_rule = CaseRule::kRespect;
    std::string error;
    const auto matcher = LineMatcher::Compile(options, error);
    EXPECT_TRUE(matcher) << error;
    GrepSettings settings;
    settings.form = form;
    FileSearcher searcher(*matcher, settings);
    FileSearch found;
    searcher.Search(file, found);
    return found;
  };
  // A string the line lacks beside one it holds thousands of times; each match's column in
  // characters, the é before it one character of two bytes.
  std::string pieces;
  for (int i = 0; i < kPieces; ++i)
    pieces += file + ":3:" + std::to_string(3 + 4 * i) + ": P / E: ab\n";
  for (const bool fixed : {true, false}) {
    const FileSearch o = search({"zz", "ab"}, fixed, GrepForm::kOnlyMatching);
    EXPECT_EQ(o.hits, 1);
    EXPECT_TRUE(o.output == pieces) << "fixed " << fixed << ": " << o.output.size() << " bytes";
  }
  const FileSearch json = search({"x*"}, false, GrepForm::kJson);
  EXPECT_EQ(json.hits, 2);
  const std::string last = json.output.substr(json.output.rfind("\"line\":4,"));
  EXPECT_EQ(last,
            "\"line\":4,\"column\":1,\"text\":\"  axbx\",\"matches\":[{\"start\":3,\"end\":4,"
            "\"start_char\":3,\"end_char\":4},{\"start\":5,\"end\":6,\"start_char\":5,"
            "\"end_char\":6}]}\n");
  // The long line, every character an empty match: none of them listed.
  EXPECT_NE(json.output.find("\"matches\":[]}\n"), std::string::npos);
  EXPECT_EQ(search({"x*"}, false, GrepForm::kOnlyMatching).output,
            file + ":4:4: P / E: x\n" + file + ":4:6: P / E: x\n");
}

}  // namespace
}  // namespace quillet
