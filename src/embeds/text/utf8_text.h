// embeds/text/ owns the encodings of report text: UTF-8, HTML and JSON escaping. It uses
// platform/output and below, never the scanner, a writer or a window.
//
// Code page 437 text as UTF-8: every byte becomes the Unicode character the PC shows for it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/output/report_service.h"

namespace quillet {

enum class ControlBytes {
  // TAB, LF, FF and CR stay themselves, so lines and pages keep their shape; the other
  // control bytes, and 7Fh, become the PC's pictures for them (1Bh is "←", never an escape).
  kLayoutKept,
  // Every control byte becomes its picture: for a page where a lone CR or FF would break a line.
  kAllShown,
};

// Code page 437 text into UTF-8 through a table of 256 replacements, which a format can amend
// (HTML replaces "<" with "&lt;"). Bytes that stand for themselves are copied a run at a time.
class ByteTable {
 public:
  explicit ByteTable(ControlBytes controls);
  // From now on `byte` becomes `replacement`, at most 8 bytes.
  ByteTable& Replace(char byte, std::string_view replacement);
  std::string_view For(std::uint8_t byte) const {
    return {entries_[byte].bytes, entries_[byte].size};
  }
  void Append(std::string& out, std::string_view text) const;

 private:
  struct Entry {
    char bytes[8] = {};
    std::uint8_t size = 0;
    bool same = false;  // the byte itself
  };
  std::array<Entry, 256> entries_;
};

// The UTF-8 bytes of code page 437 byte `byte` (00h is a space, as the screen draws it).
std::string_view Utf8For(std::uint8_t byte, ControlBytes controls);

// Appends the code page 437 text `text` to `out` in UTF-8.
void AppendUtf8(std::string& out, std::string_view text, ControlBytes controls);
// The code page 437 text `text` in UTF-8, every control byte its picture: for texts from the
// sources in line-based outputs.
std::string ShownUtf8(std::string_view text);
// A file name as typed when it is UTF-8 without control bytes (which could steer a terminal or
// split a line or field); others as ShownUtf8 shows them.
std::string ShownPath(std::string_view path);

// A file name from the file system, UTF-8 when it is well-formed UTF-8, as code page 437 text
// for the report's pages: each character the code page has becomes its byte, any other "?".
// A name that is no UTF-8 is kept byte for byte.
std::string Cp437Name(std::string_view name);

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsUtf8(std::string_view text);

// An output that passes on what it is given in UTF-8, control bytes of the layout kept.
// Errors and the name are those of `inner`, which must outlive it.
std::unique_ptr<OutputSink> MakeUtf8Sink(OutputSink& inner);
// An output that passes on what it is given with each control byte other than TAB, LF, FF and
// CR, and 7Fh, written as "^" and a character ("^[" for ESC): code page 437 for a terminal.
std::unique_ptr<OutputSink> MakeCaretSink(OutputSink& inner);

}  // namespace quillet
