#include "embeds/text/html_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet {
namespace {

using namespace std::string_literals;

// Each text as it stands between tags and inside a double-quoted attribute: only there may a
// quote end what it is in, so only there is it escaped.
TEST(HtmlTextTest, EscapesMarkupInTextAndTheQuoteTooInAnAttribute) {
  const struct {
    std::string cp437;
    const char* text;
    const char* attribute;
  } cases[] = {
      {"", "", ""},
      {"plain", "plain", "plain"},
      {"a\"b", "a\"b", "a&quot;b"},
      {"<b>&amp;</b>", "&lt;b&gt;&amp;amp;&lt;/b&gt;", "&lt;b&gt;&amp;amp;&lt;/b&gt;"},
      {"\" onmouseover=\"x", "\" onmouseover=\"x", "&quot; onmouseover=&quot;x"},
      {"it's", "it's", "it's"},  // every attribute is written in double quotes
      {"C:\\tmp\\new", "C:\\tmp\\new", "C:\\tmp\\new"},
      // A control byte is its picture, so that a CR or FF starts no line of its own.
      {"a\rb\x0C"
       "c\0"s,
       "a\xE2\x99\xAA"
       "b\xE2\x99\x80"
       "c ",
       "a\xE2\x99\xAA"
       "b\xE2\x99\x80"
       "c "},
      {"\x82t\xE9", "\xC3\xA9t\xCE\x98", "\xC3\xA9t\xCE\x98"},  // code page 437 as UTF-8
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HtmlText(c.cp437), c.text) << c.cp437;
    EXPECT_EQ(HtmlText(c.cp437, true), c.attribute) << c.cp437;
    std::string appended = "<";
    AppendHtmlText(appended, c.cp437, true);
    EXPECT_EQ(appended, "<"s + c.attribute) << c.cp437;
  }
}

// A file name goes in both places at once (a title attribute and the text it titles), so its
// one form must hold in an attribute.
TEST(HtmlTextTest, AFileNameIsEscapedForAnAttribute) {
  const struct {
    const char* name;
    const char* html;
  } cases[] = {
      {"a\"b.CLA", "a&quot;b.CLA"},
      {"x\" onclick=\"y.CLA", "x&quot; onclick=&quot;y.CLA"},
      {"<script>&.CLA", "&lt;script&gt;&amp;.CLA"},
      {"C:\\tmp\\new.CLA", "C:\\tmp\\new.CLA"},
      {"caf\xC3\xA9\".cla", "caf\xC3\xA9&quot;.cla"},  // UTF-8 kept, the quote still escaped
      {"\x82\".cla", "\xC3\xA9&quot;.cla"},            // not UTF-8: code page 437
      {"tab\there.cla", "tab\xE2\x97\x8Bhere.cla"},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlName(c.name), c.html) << c.name;
}

}  // namespace
}  // namespace quillet
