/*
 * Reads the same bytes twice, line by line through TextFile::ReadNext and in blocks through
 * SourceLineReader::Run, and expects equal lists, so TextFile serves as the reference. The inputs
 * are a fixed list aimed at block ends, then random files around block sizes. The last test uses
 * literal expectations instead, for stopping early and for the calls after each block.
 */
#include "platform/files/source_lines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/os/in_memory_system.h"

namespace quillet {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

constexpr std::size_t kBlock = SourceLineReader::kBlockSize;

class SourceLinesTest : public ::testing::Test {
 protected:
  // The lines as the text-file service reads them, one call per line.
  Lines ReadOneByOne(const std::string& bytes) {
    system_.AddFile("/f.cla", bytes);
    TextFile file;
    EXPECT_TRUE(file.Open("/f.cla"));
    Lines lines;
    while (file.ReadNext()) lines.emplace_back(file.Line());
    return lines;
  }
  // The same file through the block reader; `blocks` counts the calls after a block.
  Lines ReadInBlocks(const std::string& bytes, int* blocks = nullptr) {
    system_.AddFile("/f.cla", bytes);
    TextFile file;
    EXPECT_TRUE(file.Open("/f.cla"));
    Lines lines;
    SourceLineReader reader;
    EXPECT_TRUE(reader.Run(
        file,
        [&](std::string_view line) {
          lines.emplace_back(line);
          return true;
        },
        [&] {
          if (blocks != nullptr) ++*blocks;
          return true;
        }));
    // Run tries to read another block after the last line, so the view must not depend on the
    // block: Run moves the line out with Keep first.
    EXPECT_EQ(reader.LastLine(), lines.empty() ? "" : lines.back());
    return lines;
  }

  InMemorySystem system_;
  // Built from system_, so it is declared after it and destroyed before it.
  ScopedSystem use_{system_};
};

// `before` bytes of filler lines, then `tail`: puts `tail` at a block's end.
std::string AtBlockEnd(std::size_t before, const std::string& tail) {
  // `before` must be at least 1, for the closing line feed. For 65533 the loop adds 2259 lines of
  // 29 bytes, 65511 in all, and 21 y's with a line feed fill the other 22.
  std::string bytes;
  while (bytes.size() + 30 < before) bytes += std::string(27, 'x') + "\r\n";
  bytes += std::string(before - bytes.size() - 1, 'y') + "\n";
  return bytes + tail;
}

TEST_F(SourceLinesTest, AgreesWithTheTextFileOnEveryKindOfLine) {
  // A literal is split after \x1A where a hex digit follows, since the escape would take in that
  // digit too.
  const std::vector<std::string> cases = {
      "",
      "a\r\nb\r\n",
      "a\nb\n",
      "a\r\n\r\nb",
      "a\rb\r\n\r",
      "ab\x1A"
      "cd\r\n",
      "ab\r\n\x1A\r\nzz\r\n",
      "\x1A"
      "ab\r\n",
      "\tx\r\n12\t3\r\n" + std::string(30, '\t') + "end\r\n",
      std::string(250, 'L') + "\r\n" + std::string(199, 'M') + "\r\r\n",
      std::string(201, 'N') + "\r\n" + std::string(200, 'O') + "\r",
      "a\0b\r\n"s,
      // across a block's end: a CR LF split, a long line, a tab, 1Ah at the start, a lone CR
      AtBlockEnd(kBlock - 3, "ab\r\ncd\r\n"),
      AtBlockEnd(kBlock - 1, "\r\nnext\r\n"),
      AtBlockEnd(kBlock - 2, "q\r\nz"),
      AtBlockEnd(kBlock - 100, std::string(300, 'w') + "\r\n"),
      AtBlockEnd(kBlock - 4, "\t\tab\tc\r\n"),
      AtBlockEnd(kBlock,
                 "\x1A"
                 "after\r\n"),
      AtBlockEnd(kBlock - 2,
                 "ab\x1A"
                 "c\r\n"),
      AtBlockEnd(kBlock - 1, "\rx\r\n"),
      AtBlockEnd(kBlock - 1, "\r"),
      AtBlockEnd(kBlock - 2, "ab\r"),
      AtBlockEnd(2 * kBlock - 5, "12345678\n"),
  };
  for (const std::string& bytes : cases) {
    EXPECT_EQ(ReadInBlocks(bytes), ReadOneByOne(bytes)) << bytes.substr(0, 60);
  }
}

TEST_F(SourceLinesTest, AgreesWithTheTextFileOnRandomFiles) {
  std::mt19937 random(20261222);
  const std::string alphabet = "ab \t\r\n\x1A";
  for (int round = 0; round < 30; ++round) {
    std::string bytes;
    // From 600 bytes below a multiple of the block size to 599 above it, so files end on both
    // sides of a block's end.
    const std::size_t size = kBlock - 600 + random() % 1200 + (round % 3) * kBlock;
    while (bytes.size() < size) {
      const auto pick = static_cast<unsigned>(random() % 100);
      // Picks 92 to 99 give a tab, CR or LF. Every fifth round takes them modulo 4, so 95 and 99
      // give 1Ah and the file ends early; the other rounds hold none and run through their block
      // ends.
      bytes += pick < 92 ? alphabet[pick % 3] : alphabet[3 + (pick % (round % 5 == 0 ? 4 : 3))];
    }
    ASSERT_EQ(ReadInBlocks(bytes), ReadOneByOne(bytes)) << "round " << round;
  }
}

TEST_F(SourceLinesTest, StopsWhenTheCallerSaysSo) {
  system_.AddFile("/f.cla", "a\nb\nc\n");
  TextFile file;
  ASSERT_TRUE(file.Open("/f.cla"));
  SourceLineReader reader;
  Lines lines;
  EXPECT_FALSE(reader.Run(
      file,
      [&](std::string_view line) {
        lines.emplace_back(line);
        // The line is stored before the answer, so the "b" that stops Run is in the list and "c"
        // is not.
        return line != "b";
      },
      [] { return true; }));
  EXPECT_EQ(lines, (Lines{"a", "b"}));

  int blocks = 0;
  EXPECT_EQ(ReadInBlocks(std::string(3 * kBlock, '\n'), &blocks).size(), 3 * kBlock);
  EXPECT_EQ(blocks, 4);  // three full blocks and the read that finds the end
}

}  // namespace
}  // namespace quillet
