/*
 * Escapes code page 437 text and file names for HTML and puts together the head and style of a
 * page. Text goes through one of two ByteTables, and names are first split into runs so that only
 * their ASCII part passes through a table. The page functions insert their arguments as given, so
 * a title must arrive already escaped.
 */
#include "embeds/text/html_text.h"

#include "embeds/text/utf8_text.h"

namespace quillet {
namespace {

// Both tables are built on first use and then only read. Append looks up each source byte once and
// never rescans its output, so the "&" inside "&lt;" is not escaped again, and the order of the
// Replace calls does not matter.
const ByteTable& Table(bool quotes) {
  static const ByteTable text = [] {
    ByteTable t(ControlBytes::kAllShown);
    t.Replace('<', "&lt;").Replace('>', "&gt;").Replace('&', "&amp;");
    return t;
  }();
  static const ByteTable quoted = [] {
    ByteTable t(ControlBytes::kAllShown);
    t.Replace('<', "&lt;").Replace('>', "&gt;").Replace('&', "&amp;").Replace('"', "&quot;");
    return t;
  }();
  return quotes ? quoted : text;
}

}  // namespace

void AppendHtmlText(std::string& out, std::string_view cp437, bool quotes) {
  Table(quotes).Append(out, cp437);
}

std::string HtmlText(std::string_view cp437, bool quotes) {
  std::string out;
  AppendHtmlText(out, cp437, quotes);
  return out;
}

void AppendHtmlName(std::string& out, std::string_view name) {
  if (!IsUtf8(name)) {
    AppendHtmlText(out, name, true);
    return;
  }
  // ASCII runs as code page 437 (its pictures for control bytes), the rest as it is.
  std::size_t i = 0;
  // With "caf\xC3\xA9\".cla", "caf" goes through the table, C3h A9h are copied, then the quote and
  // ".cla" go through the table. Either run may be empty but not both, so the loop advances.
  while (i < name.size()) {
    std::size_t ascii = i;
    while (ascii < name.size() && static_cast<unsigned char>(name[ascii]) < 0x80) ++ascii;
    AppendHtmlText(out, name.substr(i, ascii - i), true);
    std::size_t other = ascii;
    while (other < name.size() && static_cast<unsigned char>(name[other]) >= 0x80) ++other;
    out.append(name.substr(ascii, other - ascii));
    i = other;
  }
}

std::string HtmlPageHead(std::string_view title_html, std::string_view style) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" "
         "content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta name=\"color-scheme\" content=\"light dark\">\n<title>" +
         std::string(title_html) + "</title>\n<style>" + std::string(style) +
         "</style>\n</head>\n<body>\n";
}

// The page's own rules come last so that, at equal specificity, they override the shared ones.
std::string HtmlStyle(std::string_view palette, std::string_view own) {
  return std::string(palette) + std::string(kHtmlBaseStyle) + std::string(own);
}

std::string HtmlName(std::string_view name) {
  std::string out;
  AppendHtmlName(out, name);
  return out;
}

}  // namespace quillet
