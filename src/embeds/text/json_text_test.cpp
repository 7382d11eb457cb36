#include "embeds/text/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet {
namespace {

TEST(JsonStringTest, EscapesTheQuoteTheBackslashAndEveryControlByte) {
  using namespace std::string_literals;
  const struct {
    std::string text;
    std::string json;
  } cases[] = {
      {"", R"("")"},
      {"a\"b", R"("a\"b")"},
      {"C:\\SRC", R"("C:\\SRC")"},
      {"\\\"", R"("\\\"")"},
      {"\x1F", R"("\u001f")"},
      {"\x7F", R"("\u007f")"},
      {"\0\t\r\n"s, R"("\u0000\u0009\u000d\u000a")"},
      // The bytes just past the control ones, and a UTF-8 letter, stay as they are.
      {" ~\x80", "\" ~\x80\""},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.json;
}

}  // namespace
}  // namespace quillet
