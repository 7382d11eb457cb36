#include "embeds/diff/block_diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace quillet {
namespace {

std::vector<std::string_view> Split(std::string_view letters) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < letters.size(); ++i) out.push_back(letters.substr(i, 1));
  return out;
}

// The script as one character per edit: "=" same, "-" removed, "+" added.
std::string Shape(const std::vector<Edit>& script) {
  std::string out;
  for (const Edit& edit : script) {
    out += edit.kind == EditKind::kSame ? '=' : edit.kind == EditKind::kRemoved ? '-' : '+';
  }
  return out;
}

// The hunks applied to `old_lines`, as patch applies a unified diff: what lies between hunks
// is copied, each hunk's same and removed lines are checked against the old ones.
std::vector<std::string_view> Apply(const std::vector<std::string_view>& old_lines,
                                    const std::vector<std::string_view>& new_lines,
                                    const std::vector<Hunk>& hunks) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  for (const Hunk& hunk : hunks) {
    EXPECT_GE(hunk.old_start, at);
    while (at < hunk.old_start) out.push_back(old_lines[at++]);
    std::size_t old_seen = 0;
    std::size_t new_seen = 0;
    for (const Edit& edit : hunk.edits) {
      if (edit.kind != EditKind::kAdded) {
        EXPECT_EQ(edit.old_index, at);
        ++at;
        ++old_seen;
      }
      if (edit.kind != EditKind::kRemoved) {
        out.push_back(new_lines[edit.new_index]);
        ++new_seen;
      }
      if (edit.kind == EditKind::kSame) {
        EXPECT_EQ(old_lines[edit.old_index], new_lines[edit.new_index]);
      }
    }
    EXPECT_EQ(old_seen, hunk.old_count);
    EXPECT_EQ(new_seen, hunk.new_count);
  }
  while (at < old_lines.size()) out.push_back(old_lines[at++]);
  return out;
}

// The length of a longest common subsequence, by the textbook table: the shortest script has
// exactly old + new - 2 * LCS changes.
std::size_t CommonLength(const std::vector<std::string_view>& a,
                         const std::vector<std::string_view>& b) {
  std::vector<std::vector<std::size_t>> table(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      table[i][j] = a[i - 1] == b[j - 1] ? table[i - 1][j - 1] + 1
                                         : std::max(table[i - 1][j], table[i][j - 1]);
    }
  }
  return table[a.size()][b.size()];
}

std::size_t Changes(const std::vector<Edit>& script) {
  return static_cast<std::size_t>(std::count_if(
      script.begin(), script.end(), [](const Edit& e) { return e.kind != EditKind::kSame; }));
}

TEST(DiffTexts, ClassicCases) {
  struct Case {
    const char* old_letters;
    const char* new_letters;
    const char* shape;
  };
  const Case cases[] = {
      {"", "", ""},
      {"", "abc", "+++"},
      {"abc", "", "---"},
      {"abc", "abc", "==="},
      {"abc", "xyz", "---+++"},            // all changed
      {"abcdef", "abXdef", "==-+==="},     // one line changed
      {"abc", "aXbc", "=+=="},             // inserted in the middle
      {"abcd", "bcda", "-===+"},           // a line moved to the end
      {"abcabba", "cbabac", "--=-=+==+"},  // the example of Myers' paper
      {"aaaa", "aa", "==--"},              // repeated lines
      {"abab", "baba", "-===+"},
      {"xaxbx", "xbxax", "=--=++="},
  };
  for (const Case& c : cases) {
    const auto old_lines = Split(c.old_letters);
    const auto new_lines = Split(c.new_letters);
    const std::vector<Edit> script = DiffTexts(old_lines, new_lines);
    EXPECT_EQ(Shape(script), c.shape) << c.old_letters << " -> " << c.new_letters;
    EXPECT_EQ(Changes(script),
              old_lines.size() + new_lines.size() - 2 * CommonLength(old_lines, new_lines));
    EXPECT_EQ(Apply(old_lines, new_lines, MakeHunks(script, 3)), new_lines);
  }
}

TEST(MakeHunks, ContextJoinsNearChangesAndSplitsFarOnes) {
  // Changes at lines 2 and 10 of 14 (0-based 1 and 9).
  const auto old_lines = Split("abcdefghijklmn");
  const auto new_lines = Split("aBcdefghiJklmn");
  const std::vector<Edit> script = DiffTexts(old_lines, new_lines);
  const std::vector<Hunk> far = MakeHunks(script, 3);
  ASSERT_EQ(far.size(), 2u);
  EXPECT_EQ(far[0].old_start, 0u);
  EXPECT_EQ(far[0].old_count, 5u);  // a, B/b, c d e
  EXPECT_EQ(far[1].old_start, 6u);
  EXPECT_EQ(far[1].old_count, 7u);
  const std::vector<Hunk> near = MakeHunks(script, 4);  // 7 same lines between: joined
  ASSERT_EQ(near.size(), 1u);
  EXPECT_EQ(near[0].old_count, 14u);
  EXPECT_EQ(MakeHunks(script, 0).size(), 2u);
  EXPECT_TRUE(MakeHunks(DiffTexts(old_lines, old_lines), 3).empty());
}

TEST(HunkStartNumber, EmptySideNamesTheLineBefore) {
  EXPECT_EQ(HunkStartNumber(0, 3, 120), 120);
  EXPECT_EQ(HunkStartNumber(4, 2, 120), 124);
  EXPECT_EQ(HunkStartNumber(4, 0, 120), 123);
  EXPECT_EQ(HunkStartNumber(0, 0, 1), 0);
}

// Random pairs over a small alphabet, so that lines repeat: the hunks turn old into new and
// the script is as short as a longest common subsequence allows.
TEST(DiffTexts, PropertyHunksApplyAndScriptIsShortest) {
  std::mt19937 random(16);
  const std::string alphabet = "abcde";
  for (int round = 0; round < 400; ++round) {
    const auto make = [&] {
      std::string letters(random() % 30, ' ');
      for (char& c : letters) c = alphabet[random() % (round % 2 == 0 ? 2 : alphabet.size())];
      return letters;
    };
    const std::string old_letters = make();
    std::string new_letters = round % 3 == 0 ? old_letters : make();
    if (round % 3 == 0 && !new_letters.empty()) new_letters[random() % new_letters.size()] = 'z';
    const auto old_lines = Split(old_letters);
    const auto new_lines = Split(new_letters);
    const std::vector<Edit> script = DiffTexts(old_lines, new_lines);
    ASSERT_EQ(Changes(script),
              old_lines.size() + new_lines.size() - 2 * CommonLength(old_lines, new_lines))
        << old_letters << " -> " << new_letters;
    for (const std::size_t context : {0u, 1u, 3u}) {
      ASSERT_EQ(Apply(old_lines, new_lines, MakeHunks(script, context)), new_lines)
          << old_letters << " -> " << new_letters << " with context " << context;
    }
  }
}

}  // namespace
}  // namespace quillet
