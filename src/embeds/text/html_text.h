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

// The start of a page up to its <body>: the head with a content security policy that allows no
// script and nothing loaded (inline style only), `title_html` (escaped already) and `style`.
std::string HtmlPageHead(std::string_view title_html, std::string_view style);

// A page's style: its palette of colours, the rules both pages share, then its own rules.
std::string HtmlStyle(std::string_view palette, std::string_view own);

// The style rules both pages share.
inline constexpr std::string_view kHtmlBaseStyle = R"(* { box-sizing: border-box; }
html { background: var(--page); color: var(--text); }
body { margin: 0 auto; max-width: 64rem; padding: 1.5rem 1.25rem 3rem;
       font: 16px/1.5 system-ui, -apple-system, "Segoe UI", sans-serif; }
h1 { font-size: 1.6rem; margin: 0 0 .25rem; }
h2 { font-size: 1.15rem; margin: 2.5rem 0 .5rem; padding-bottom: .25rem;
     border-bottom: 2px solid var(--rule); overflow-wrap: anywhere; }
h3 { font-size: 1rem; margin: 1.75rem 0 .25rem; overflow-wrap: anywhere; }
)";

}  // namespace quillet
