/*
 * Runs TextFile on real files in a scratch directory and compares lines, sizes, positions and
 * error codes with written-out expectations. Write makes the file and Lines reads it to the end in
 * one mode, which covers the tests that need just the list. Tests about positions, rewinding,
 * reopening or refused files drive a TextFile themselves.
 */
#include "platform/files/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/file_system.h"
#include "platform/testing/test_files.h"

namespace quillet {
namespace {

using namespace std::string_literals;

class TextFileTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& bytes, const std::string& name = "f.cla") {
    const std::string path = dir_ + "/" + name;
    // The stream is a temporary, so the file is flushed and closed before the path is returned.
    // Writing the same name again replaces the earlier content.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::vector<std::string> Lines(const std::string& bytes, LineMode mode) {
    TextFile file(mode);
    EXPECT_TRUE(file.Open(Write(bytes)));
    std::vector<std::string> lines;
    while (file.ReadNext()) lines.emplace_back(file.Line());
    // Code 33 tells the end of the file from a read error, which would also end the loop.
    EXPECT_EQ(file.Error().code, 33);
    return lines;
  }

  ScopedScratchDirectory scratch_{"quillet-textfile-"};
  // Initialised from scratch_, so it must stay declared after it.
  const std::string dir_ = scratch_.Path().string();
};

using LineList = std::vector<std::string>;

TEST_F(TextFileTest, SourceLineEnds) {
  struct Case {
    std::string bytes;
    LineList lines;
  };
  // In the last case the tab after "a" becomes 7 spaces, the one at a line's start 8, and the one
  // after "12345678" 8 more, since column 8 is already a multiple of 8. The s suffix keeps the
  // bytes after \0, which a plain literal would lose on its way into the string.
  const std::vector<Case> cases = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},          // LF-only files
      {"a\r\n\r\nb", {"a", "", "b"}},  // a last line without a line end
      {"a\rb\r\n\r", {"a\rb", "\r"}},  // a lone CR is a character
      {"ab\x1A"
       "cd\r\n",
       {"ab"}},  // 1Ah ends the file
      {"ab\r\n\x1A\r\nzz\r\n", {"ab"}},
      {"\x1A"
       "ab\r\n",
       {}},  // not even an empty line before a leading 1Ah
      {"x\0y\r\n"s, {"x\0y"s}},
      {"a\tb\r\n\tc\r\n12345678\td\r\n", {"a       b", "        c", "12345678        d"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Lines(c.bytes, LineMode::kSource), c.lines) << c.bytes;
}

TEST_F(TextFileTest, AnOpenerGivesTheBytesInPlaceOfTheFileSystem) {
  const std::string named = Write("named\r\n", "named.cla");
  const std::string given = Write("given\r\nlines\r\n", "given.cla");
  std::vector<std::string> asked;
  TextFile file(LineMode::kSource);
  file.OpenWith([&](const std::string& name, ErrorState& error) {
    asked.push_back(name);
    // Answers for one name with the content of another file, so the lines show which was read. A
    // null result makes Open fail.
    return name == named ? System().OpenForReading(given, error) : nullptr;
  });
  ASSERT_TRUE(file.Open(named));
  LineList lines;
  while (file.ReadNext()) lines.emplace_back(file.Line());
  EXPECT_EQ(lines, (LineList{"given", "lines"}));
  EXPECT_FALSE(file.Open(dir_ + "/other.cla"));
  // Open closes the file it had before it tries the new name, so a failure leaves none open.
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(asked, (std::vector<std::string>{named, dir_ + "/other.cla"}));
}

TEST_F(TextFileTest, SourceLinesAreCutAt200AfterTabExpansion) {
  const std::string long_line = std::string(250, 'x') + "\r\nnext\r\n";
  EXPECT_EQ(Lines(long_line, LineMode::kSource), (LineList{std::string(200, 'x'), "next"}));

  // 195 is 3 past a multiple of 8, so the tab takes 5 spaces and reaches column 200; "b" has no
  // room left.
  const std::string tabbed = std::string(195, 'a') + "\tb\r\n";
  EXPECT_EQ(Lines(tabbed, LineMode::kSource), (LineList{std::string(195, 'a') + "     "}));

  // 1Ah in the cut-off rest still ends the file.
  const std::string mark_in_rest = std::string(220, 'y') + "\x1A" + "tail\r\nmore\r\n";
  EXPECT_EQ(Lines(mark_in_rest, LineMode::kSource), (LineList{std::string(200, 'y')}));
}

TEST_F(TextFileTest, ViewerLinesEndOnlyAtCrLf) {
  EXPECT_EQ(Lines("a\nb\r\nc\rd\r\n", LineMode::kViewer), (LineList{"a\nb", "c\rd"}));
  const std::string long_line = std::string(300, 'v') + "\r\n";
  EXPECT_EQ(Lines(long_line, LineMode::kViewer), (LineList{std::string(255, 'v')}));
}

TEST_F(TextFileTest, SizeAndPositionFollowTheBytesOfEachLine) {
  TextFile file(LineMode::kViewer);
  ASSERT_TRUE(file.Open(Write("ab\r\n" + std::string(300, 'z') + "\r\nlast")));
  // Before a read this is the whole file, 310 bytes; after one it is the bytes of that line.
  EXPECT_EQ(file.Size(), 4 + 302 + 4);
  ASSERT_TRUE(file.ReadNext());
  EXPECT_EQ(file.Size(), 4);
  EXPECT_EQ(file.Position(), 1);
  ASSERT_TRUE(file.ReadNext());
  // 300 characters and CR LF, although Line() keeps 255 of them. The next line therefore starts at
  // 4 + 302 + 1 = 307.
  EXPECT_EQ(file.Size(), 302);
  EXPECT_EQ(file.Position(), 5);
  ASSERT_TRUE(file.ReadNext());
  EXPECT_EQ(file.Size(), 4);
  EXPECT_EQ(file.Position(), 307);
  EXPECT_FALSE(file.ReadNext());
  EXPECT_EQ(file.Error().code, 33);

  ASSERT_TRUE(file.SetToStart());
  EXPECT_EQ(file.Size(), 310);
  ASSERT_TRUE(file.ReadNext());
  EXPECT_EQ(file.Line(), "ab");
}

TEST_F(TextFileTest, LineEndsSplitAcrossReadBlocks) {
  // The CR is the last byte of the first block and its LF the first of the next.
  const std::size_t block = TextFile::kBlockSize;
  const std::string bytes = std::string(block - 1, 'x') + "\r\nnext\r\n";
  for (LineMode mode : {LineMode::kSource, LineMode::kViewer}) {
    TextFile file(mode);
    ASSERT_TRUE(file.Open(Write(bytes)));
    ASSERT_TRUE(file.ReadNext());
    // The x's take block - 1 bytes and CR LF 2 more, so the next line starts at block + 2, counted
    // from 1.
    EXPECT_EQ(file.Size(), static_cast<long long>(block + 1));
    ASSERT_TRUE(file.ReadNext());
    EXPECT_EQ(file.Line(), "next");
    EXPECT_EQ(file.Position(), static_cast<long long>(block + 2));
    EXPECT_FALSE(file.ReadNext());
  }
  // 1Ah as the first byte of a block adds no empty line.
  EXPECT_EQ(Lines(std::string(block - 2, 'w') + "\r\n\x1Aw\r\n", LineMode::kSource).size(), 1u);
  // A CR at the end of a block that no LF follows stays in the line.
  EXPECT_EQ(Lines(std::string(block - 1, 'y') + "\rz", LineMode::kViewer).size(), 1u);
  TextFile file(LineMode::kViewer);
  ASSERT_TRUE(file.Open(Write(std::string(block - 1, ' ') + "\rz")));
  ASSERT_TRUE(file.ReadNext());
  // Line() is cut at 255 and cannot show the CR, so the size has to: block - 1 spaces, the CR and
  // the "z" make one line.
  EXPECT_EQ(file.Size(), static_cast<long long>(block + 1));
}

TEST_F(TextFileTest, LinesOfEveryLengthAcrossBlocks) {
  // Lengths 0 to 299 with both line ends, over several read blocks, so line feeds fall on
  // every offset of the search; then the same after a rewind.
  std::string bytes;
  LineList expected;
  for (int round = 0; round < 3; ++round) {
    for (std::size_t n = 0; n < 300; ++n) {
      const std::string line(n, static_cast<char>('a' + n % 26));
      // Even lengths end in CR LF and odd ones in LF, so the two line ends alternate.
      bytes += line + (n % 2 == 0 ? "\r\n" : "\n");
      expected.push_back(line.substr(0, 200));
    }
  }
  // A round takes 45,300 bytes, 44,850 of text and 450 of line ends; three make 135,900, just over
  // two blocks of 65,536.
  ASSERT_GT(bytes.size(), 2 * TextFile::kBlockSize);
  EXPECT_EQ(Lines(bytes, LineMode::kSource), expected);
  TextFile file(LineMode::kSource);
  ASSERT_TRUE(file.Open(Write(bytes)));
  // These 500 lines are 65,500 bytes, 36 short of kBlockSize, so the rewind has to forget a block
  // that is not used up.
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(file.ReadNext());
  ASSERT_TRUE(file.SetToStart());
  LineList again;
  while (file.ReadNext()) again.emplace_back(file.Line());
  EXPECT_EQ(again, expected);
}

TEST_F(TextFileTest, LineFeedsAfterTheEndMarkAreNotLines) {
  EXPECT_EQ(Lines("a\r\nb\x1A\r\nc\r\n\n\n", LineMode::kSource), (LineList{"a", "b"}));
  // A line feed left in the block from an earlier, longer read.
  const std::string many(TextFile::kBlockSize - 2, '\n');
  TextFile file(LineMode::kSource);
  ASSERT_TRUE(file.Open(Write(many)));
  while (file.ReadNext()) {
  }
  // The 1Ah cuts the block to 4 bytes, but line feeds still stand in the buffer from byte 5 on. If
  // the search counted them, "y" would end at one of them and more lines would follow.
  ASSERT_TRUE(file.Open(Write("x\r\ny\x1A" + many, "g.cla")));
  ASSERT_TRUE(file.ReadNext());
  EXPECT_EQ(file.Line(), "x");
  ASSERT_TRUE(file.ReadNext());
  EXPECT_EQ(file.Line(), "y");
  EXPECT_FALSE(file.ReadNext());
}

TEST_F(TextFileTest, TheLastLineStaysAfterTheEnd) {
  // The second case reads a whole new block after the last line; 1Ah starts it, so it holds
  // no line.
  const std::size_t block = TextFile::kBlockSize;
  // With 8 bytes left in the block, CR LF and "last" with its CR LF fill it exactly, so the 1Ah is
  // the first byte of the next. The j's then overwrite the place where "last" stood.
  const std::string first(block - 8, 'x');
  const std::string cut = first.substr(0, 200);
  const struct {
    std::string bytes;
    LineList lines;
  } cases[] = {
      {"a\r\nlast\r\n", {"a", "last"}},
      {first + "\r\nlast\r\n\x1A" + std::string(block, 'j'), {cut, "last"}},
      {first + "\r\nlas\tt", {cut, "las     t"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Lines(c.bytes, LineMode::kSource), c.lines);
    // Lines copies each line as it comes and would not notice a lost one, so a second reading
    // looks at Line() after the failed read.
    TextFile file(LineMode::kSource);
    ASSERT_TRUE(file.Open(Write(c.bytes)));
    while (file.ReadNext()) {
    }
    EXPECT_EQ(file.Line(), c.lines.back());
  }
}

TEST_F(TextFileTest, RefusesWhatIsNotARegularFile) {
  // One TextFile serves all the refusals, so each failed Open must replace the error of the one
  // before.
  TextFile file;
  EXPECT_FALSE(file.Open(dir_ + "/missing.cla"));
  // Errno numbers as on Linux: 2 is ENOENT, 21 EISDIR and 22 EINVAL.
  EXPECT_EQ(file.Error().code, 2);
  EXPECT_EQ(file.Error().message, "No such file or directory");
  EXPECT_EQ(file.Error().file, dir_ + "/missing.cla");

  EXPECT_FALSE(file.Open(dir_));
  EXPECT_EQ(file.Error().code, 21);
  EXPECT_EQ(file.Error().message, "Is a directory");

  const std::string fifo = dir_ + "/pipe.cla";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(file.Open(fifo));  // must not block waiting for a writer
  EXPECT_EQ(file.Error().code, 22);
  EXPECT_FALSE(file.IsOpen());
  // With no file open, ReadNext fails with an error set instead of touching the block, which no
  // Open has allocated here.
  EXPECT_FALSE(file.ReadNext());
  EXPECT_NE(file.Error().code, 0);
}

TEST_F(TextFileTest, PathQueries) {
  const std::string path = Write("x");
  EXPECT_TRUE(IsDirectory(dir_));
  EXPECT_FALSE(IsDirectory(path));
  EXPECT_FALSE(IsDirectory(dir_ + "/none"));
  // The link has a path of its own but leads to the same file, so SameFile has to follow it rather
  // than compare names.
  ASSERT_EQ(symlink(path.c_str(), (dir_ + "/link").c_str()), 0);
  EXPECT_TRUE(SameFile(path, dir_ + "/link"));
  EXPECT_FALSE(SameFile(path, dir_));
  EXPECT_FALSE(SameFile(path, dir_ + "/none"));
}

}  // namespace
}  // namespace quillet
