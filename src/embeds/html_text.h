// Text and file names for the HTML pages (the report's and the diff's), escaped one way.
#pragma once

#include <string>
#include <string_view>

namespace quillet {

// Appends code page 437 text as HTML text: markup characters escaped (with `quotes`, the
// double quote too, for attribute values), and every control byte its picture, since a CR or
// FF inside a source line must not start a line of its own in <pre>.
void AppendHtmlText(std::string& out, std::string_view cp437, bool quotes = false);
std::string HtmlText(std::string_view cp437, bool quotes = false);

// Appends a path as escaped HTML, fit for text and attribute values. Linux names are usually
// UTF-8 and are shown so, control bytes as their pictures; a name that is not UTF-8 is taken
// as code page 437, like the text it came with.
void AppendHtmlName(std::string& out, std::string_view name);
std::string HtmlName(std::string_view name);

}  // namespace quillet
