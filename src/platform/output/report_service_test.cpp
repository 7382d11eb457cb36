#include "platform/output/report_service.h"

#include <gtest/gtest.h>

#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/testing/memory_sink.h"
#include "platform/testing/scratch_directory.h"

namespace quillet {
namespace {

using namespace std::string_literals;

// Section 1: a two-line page header "H" with the page number; section 2: a text and a
// number on one line; section 3: three empty lines.
ReportLayout TestLayout(int page_length, std::string& text, long& number, PagedReport*& self) {
  ReportLayout layout;
  layout.width = 12;
  layout.page_length = page_length;
  layout.page_header = 1;
  layout.sections = {
      {2,
       {ConstantField(1, 1, "H"),
        {1, 2, 3, FieldKind::kNumber,
         [&self] {
           return FieldValue{{}, self->PageNo()};
         }}}},
      {1,
       {{1, 1, 4, FieldKind::kText, [&text] { return FieldValue{text}; }},
        {1, 6, 3, FieldKind::kNumber,
         [&number] {
           return FieldValue{{}, number};
         }}}},
      {3, {}},
  };
  return layout;
}

class ReportWriterTest : public ::testing::Test {
 protected:
  void Make(int page_length) {
    writer_ = std::make_unique<PagedReport>(TestLayout(page_length, text_, number_, self_));
    self_ = writer_.get();
    ASSERT_TRUE(writer_->Open(sink_));
  }
  std::string text_ = "abc";
  long number_ = 7;
  PagedReport* self_ = nullptr;
  std::unique_ptr<PagedReport> writer_;
  MemorySink sink_;
};

TEST_F(ReportWriterTest, FieldsAreAlignedCutAndTrailingBlanksDropped) {
  Make(0);
  EXPECT_EQ(writer_->PageNo(), 0);
  EXPECT_EQ(writer_->LineNo(), 1);
  writer_->Print(2);
  text_ = "abcdefg";  // cut to 4
  number_ = 123;
  writer_->Print(2);
  text_ = "";
  number_ = 123456;  // too wide: whole, from the field's first column, past the line width
  writer_->Print(2);
  text_ = std::string("x\0 ", 3);
  number_ = -5;
  writer_->Print(2);
  ASSERT_TRUE(writer_->Close());
  EXPECT_TRUE(sink_.closed);
  EXPECT_EQ(sink_.bytes, "abc    7\r\nabcd 123\r\n     123456\r\nx\0    -5\r\n"s);
}

TEST_F(ReportWriterTest, NulsInsideALineStay) {
  Make(0);
  text_ = std::string("x\0y", 3);
  number_ = 1;
  writer_->Print(2);
  writer_->Close();
  EXPECT_EQ(sink_.bytes, std::string("x\0y    1\r\n", 10));
}

TEST(PagedReport, ASingleTextFieldKeepsItsColumnAndDropsTrailingBlanks) {
  std::string text;
  ReportLayout layout;
  layout.width = 8;
  layout.page_length = 0;
  layout.sections = {{1, {{1, 3, 4, FieldKind::kText, [&text] { return FieldValue{text}; }}}}};
  PagedReport writer(layout);
  MemorySink sink;
  ASSERT_TRUE(writer.Open(sink));
  for (const char* t : {"ab", "abcdef", "", "   ", "a\t  "}) {
    text = t;
    writer.Print(1);
  }
  ASSERT_TRUE(writer.Close());
  EXPECT_EQ(sink.bytes, "  ab\r\n  abcd\r\n\r\n\r\n  a\t\r\n");
}

TEST(PagedReport, SingleFieldLinesFollowThePageRules) {
  // 4-line pages under a one-line header; the first print opens the first page.
  std::string text;
  ReportLayout layout;
  layout.width = 10;
  layout.page_length = 4;
  layout.page_header = 1;
  layout.sections = {
      {1, {ConstantField(1, 1, "H")}},
      {1, {{1, 2, 5, FieldKind::kText, [&text] { return FieldValue{text}; }}}},
  };
  PagedReport writer(layout);
  MemorySink sink;
  ASSERT_TRUE(writer.Open(sink));
  for (char c = '1'; c <= '7'; ++c) {
    text = std::string(1, c);
    ASSERT_TRUE(writer.Print(2));
  }
  EXPECT_EQ(writer.PageNo(), 3);
  EXPECT_EQ(writer.LineNo(), 2);
  ASSERT_TRUE(writer.Close());
  EXPECT_EQ(sink.bytes, "H\r\n 1\r\n 2\r\n 3\r\nH\r\n 4\r\n 5\r\n 6\r\nH\r\n 7\r\n\r\n\r\n");
}

// A report left open by memory that ran out is dropped as the throw goes on: its last write
// fails again without ending the program.
TEST(PagedReport, AReportLeftOpenByAThrowIsDroppedQuietly) {
  class NoMemorySink : public MemorySink {
   public:
    bool Write(std::string_view, ErrorState&) override { throw std::bad_alloc(); }
  };
  ReportLayout layout;
  layout.width = 10;
  layout.page_length = 4;
  layout.sections = {{1, {ConstantField(1, 1, "line")}}};
  NoMemorySink sink;
  bool caught = false;
  try {
    PagedReport writer(layout);
    ASSERT_TRUE(writer.Open(sink));
    ASSERT_TRUE(writer.Print(1));  // held in the buffer
    throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
    caught = true;
  }
  EXPECT_TRUE(caught);
}

TEST(PagedReport, PrintTextPutsTheGivenTextWhereTheFieldWouldAndKeepsThePageRules) {
  // 3-line pages under a header of two fields; section 2 is one text field in column 2, width 5;
  // section 3, of two fields, shows its own values whatever text is given.
  ReportLayout layout;
  layout.width = 10;
  layout.page_length = 3;
  layout.page_header = 1;
  layout.sections = {
      {1, {ConstantField(1, 1, "H"), ConstantField(1, 3, "h")}},
      {1, {{1, 2, 5, FieldKind::kText, [] { return FieldValue{"unused"}; }}}},
      {1, {ConstantField(1, 1, "a"), ConstantField(1, 3, "b")}},
  };
  PagedReport writer(layout);
  MemorySink sink;
  ASSERT_TRUE(writer.Open(sink));
  for (const char* t : {"1", "234567", "", "  "}) ASSERT_TRUE(writer.PrintText(2, t));
  ASSERT_TRUE(writer.PrintText(3, "x"));
  EXPECT_FALSE(writer.PrintText(4, "x"));
  EXPECT_EQ(writer.PageNo(), 3);
  ASSERT_TRUE(writer.Close());
  EXPECT_EQ(sink.bytes, "H h\r\n 1\r\n 23456\r\nH h\r\n\r\n\r\nH h\r\na b\r\n\r\n");
}

TEST(PagedReport, LinesLongerThanTheBufferArriveWhole) {
  // One- and two-field lines of 100 000 characters between short ones.
  const std::string wide(100000, 'w');
  std::string text;
  ReportLayout layout;
  layout.width = 200000;
  layout.page_length = 0;
  layout.sections = {
      {1, {{1, 2, 200000, FieldKind::kText, [&text] { return FieldValue{text}; }}}},
      {1,
       {ConstantField(1, 1, "a"),
        {1, 3, 200000, FieldKind::kText, [&text] { return FieldValue{text}; }}}},
  };
  PagedReport writer(layout);
  MemorySink sink;
  ASSERT_TRUE(writer.Open(sink));
  std::string expected;
  for (int i = 0; i < 3; ++i) {
    text = "s";
    writer.Print(1);
    text = wide;
    writer.Print(1);
    writer.Print(2);
    expected += " s\r\n " + wide + "\r\na " + wide + "\r\n";
  }
  ASSERT_TRUE(writer.Close());
  EXPECT_EQ(sink.bytes, expected);
}

TEST_F(ReportWriterTest, PageRules) {
  Make(6);
  writer_->Print(2);  // header first: lines 1-2, then line 3
  EXPECT_EQ(writer_->PageNo(), 1);
  EXPECT_EQ(writer_->LineNo(), 3);
  writer_->Print(3);  // 3 + 3 fits in 6
  EXPECT_EQ(writer_->LineNo(), 6);
  writer_->Print(2);  // does not fit: a new page
  EXPECT_EQ(writer_->PageNo(), 2);
  EXPECT_EQ(writer_->LineNo(), 3);
  writer_->Print(1);  // an explicit header does not fill the page before it
  EXPECT_EQ(writer_->PageNo(), 3);
  EXPECT_EQ(writer_->LineNo(), 2);
  ASSERT_TRUE(writer_->Close());  // fills the last page
  EXPECT_EQ(sink_.bytes,
            "H  1\r\n\r\nabc    7\r\n\r\n\r\n\r\n"
            "H  2\r\n\r\nabc    7\r\n"
            "H  3\r\n\r\n\r\n\r\n\r\n\r\n");
}

TEST_F(ReportWriterTest, ClosingAnEmptyReportWritesNothing) {
  Make(60);
  ASSERT_TRUE(writer_->Close());
  EXPECT_EQ(sink_.bytes, "");
  EXPECT_TRUE(sink_.closed);
}

TEST_F(ReportWriterTest, WritesAreBuffered) {
  Make(60);
  for (int i = 0; i < 1000; ++i) writer_->Print(2);
  ASSERT_TRUE(writer_->Close());
  EXPECT_LE(sink_.writes, 2);
  EXPECT_EQ(writer_->PageNo(), 18);  // 58 lines fit under the 2-line header
}

TEST(FileSink, CreatesOrEmptiesTheFile) {
  const ScopedScratchDirectory scratch("quillet-report-sink-");
  const std::string path = scratch / "report.txt";
  std::ofstream(path) << "old contents that must go";
  ReportLayout layout;
  layout.page_length = 0;
  layout.sections = {{1, {ConstantField(1, 1, "new")}}};
  PagedReport writer(layout);
  auto sink = MakeFileSink(path);
  ASSERT_TRUE(writer.Open(*sink));
  writer.Print(1);
  ASSERT_TRUE(writer.Close());
  std::stringstream got;
  got << std::ifstream(path, std::ios::binary).rdbuf();
  EXPECT_EQ(got.str(), "new\r\n");
}

// More pieces than one system call takes, empty ones among them: a file and an output without
// gathered writes hold the same bytes.
TEST(FileSink, WritesGatheredPiecesInOrder) {
  const ScopedScratchDirectory scratch("quillet-report-sink-");
  const std::string path = scratch / "pieces.txt";
  std::vector<std::string> texts;
  for (int i = 0; i < 300; ++i) texts.push_back(i % 7 == 0 ? "" : std::to_string(i) + ",");
  const std::vector<std::string_view> pieces(texts.begin(), texts.end());
  std::string joined;
  for (const std::string& text : texts) joined += text;
  ErrorState error;
  auto sink = MakeFileSink(path);
  ASSERT_TRUE(sink->Open(error));
  EXPECT_TRUE(sink->WriteGathered(pieces, error));
  ASSERT_TRUE(sink->Close(error));
  std::stringstream got;
  got << std::ifstream(path, std::ios::binary).rdbuf();
  EXPECT_EQ(got.str(), joined);
  MemorySink memory;
  EXPECT_TRUE(memory.WriteGathered(pieces, error));
  EXPECT_EQ(memory.bytes, joined);

  auto full = MakeFileSink("/dev/full");
  ASSERT_TRUE(full->Open(error));
  EXPECT_FALSE(full->WriteGathered(pieces, error));
  EXPECT_EQ(error.code, 28);
}

TEST(FileSink, ReportsOpenAndWriteErrors) {
  ReportLayout layout;
  layout.sections = {{1, {ConstantField(1, 1, "line")}}};

  PagedReport missing(layout);
  auto nowhere = MakeFileSink("/nonexistent-dir/report.txt");
  EXPECT_FALSE(missing.Open(*nowhere));
  EXPECT_EQ(missing.Error().code, 2);
  EXPECT_EQ(missing.Error().file, "/nonexistent-dir/report.txt");

  PagedReport full(layout);
  auto device = MakeFileSink("/dev/full");
  ASSERT_TRUE(full.Open(*device));
  full.Print(1);
  EXPECT_FALSE(full.Close());  // the buffered bytes fail on the final flush
  EXPECT_EQ(full.Error().code, 28);
  EXPECT_EQ(full.Error().message, "No space left on device");
  EXPECT_FALSE(full.Print(1));
}

}  // namespace
}  // namespace quillet
