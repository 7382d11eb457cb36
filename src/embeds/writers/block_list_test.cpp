#include "embeds/writers/block_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet {
namespace {

std::vector<std::string> TsvFields(const std::string& line) {
  std::vector<std::string> fields(1);
  for (const char c : line.substr(0, line.size() - 1)) {
    if (c == '\t') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// Each text in each of a row's text fields: a TSV field stays one field of one row and reads
// back as the text (a backslash doubled, so that "C:\tmp\new" is no tab and no line end), and
// a JSON string stays one string.
TEST(BlockListFormats, EveryTextFieldIsEscapedInTsvAndJson) {
  const struct {
    const char* text;  // the file name, or code page 437 from the source
    const char* tsv;
    const char* json;
  } cases[] = {
      {"plain", "plain", "\"plain\""},
      {"C:\\tmp\\new", "C:\\\\tmp\\\\new", "\"C:\\\\tmp\\\\new\""},
      {"end\\", "end\\\\", "\"end\\\\\""},
      {"a\"b", "a\"b", "\"a\\\"b\""},
      {"\\\"", "\\\\\"", "\"\\\\\\\"\""},
      {"x\ty", "x\xE2\x97\x8By", nullptr},  // a tab is its picture in both: see below
  };
  enum Field { kFile = 0, kProcedure = 3, kName = 5 };
  for (const auto& c : cases) {
    for (const Field field : {kFile, kProcedure, kName}) {
      SCOPED_TRACE(std::string(c.text) + " in field " + std::to_string(field));
      BlockRow row;
      row.file = field == kFile ? c.text : "A.CLA";
      row.procedure = field == kProcedure ? c.text : "P";
      row.name = field == kName ? c.text : "N";
      row.line = 2;
      const std::vector<std::string> fields = TsvFields(FormatBlockRow(row, ListFormat::kTsv));
      ASSERT_EQ(fields.size(), 9u);
      EXPECT_EQ(fields[field], c.tsv);
      if (c.json == nullptr) continue;
      const char* key = field == kFile        ? "\"file\":"
                        : field == kProcedure ? "\"procedure\":"
                                              : "\"name\":";
      const std::string json = FormatBlockRow(row, ListFormat::kJson);
      EXPECT_NE(json.find(std::string(key) + c.json + ","), std::string::npos) << json;
      EXPECT_EQ(json.find('\n'), json.size() - 1) << json;
    }
  }
}

// A control byte of a name in JSON: a file name is kept as its bytes, escaped; a source's text
// is shown as its picture, as everywhere else.
TEST(BlockListFormats, ControlBytesInJsonAreEscapedOrShown) {
  BlockRow row;
  row.file = "x\ty\n.CLA";
  row.procedure = "p\tq";
  row.name = "n";
  const std::string json = FormatBlockRow(row, ListFormat::kJson);
  EXPECT_NE(json.find("\"file\":\"x\\u0009y\\u000a.CLA\","), std::string::npos) << json;
  EXPECT_NE(json.find("\"procedure\":\"p\xE2\x97\x8Bq\","), std::string::npos) << json;
}

}  // namespace
}  // namespace quillet
