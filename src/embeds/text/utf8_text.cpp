/*
 * Converts code page 437 text to UTF-8 through 256-entry tables, and file names back the other
 * way. Two shared tables, one for each ControlBytes value, serve the free functions and Utf8Sink
 * alike. The two sinks wrap another sink: Write converts and passes on the result, while the other
 * calls go straight through. ShownPath and Cp437Name ask IsUtf8 first, and that answer decides
 * whether a name is read as UTF-8 or as code page 437.
 */
#include "embeds/text/utf8_text.h"

#include <algorithm>
#include <map>
#include <string>

#include "platform/base/cp437.h"

namespace quillet {
namespace {

// The UTF-8 form of a character of the Basic Multilingual Plane, all that the code page needs.
std::string Encode(char32_t c) {
  std::string out;
  auto put = [&out](unsigned value) { out += static_cast<char>(value); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    // For U+00E9 the top bits give C3h and the low six bits A9h.
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else {
    // For U+266A the three groups of bits give E2h 99h AAh.
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
  return out;
}

// The tables are static, so the views that Utf8For hands out stay valid; Cp437Name keeps such
// views as map keys.
const ByteTable& TableFor(ControlBytes controls) {
  static const ByteTable kept(ControlBytes::kLayoutKept);
  static const ByteTable shown(ControlBytes::kAllShown);
  return controls == ControlBytes::kLayoutKept ? kept : shown;
}

// Each code page 437 byte converts on its own, so a text may be split between Write calls at any
// point without changing the output.
class Utf8Sink : public OutputSink {
 public:
  explicit Utf8Sink(OutputSink& inner) : inner_(inner) {}
  std::string Name() const override { return inner_.Name(); }
  bool Open(ErrorState& error) override { return inner_.Open(error); }
  bool Write(std::string_view bytes, ErrorState& error) override {
    converted_.clear();
    AppendUtf8(converted_, bytes, ControlBytes::kLayoutKept);
    return inner_.Write(converted_, error);
  }
  bool Close(ErrorState& error) override { return inner_.Close(error); }

 private:
  OutputSink& inner_;
  // A member rather than a local, so its capacity is reused from one Write to the next.
  std::string converted_;
};

// Code page 437 text for a terminal that is not UTF-8: control bytes that do not shape the
// page are written as ^X, so that a source's escape sequences reach the terminal as text.
class CaretSink : public OutputSink {
 public:
  explicit CaretSink(OutputSink& inner) : inner_(inner) {}
  std::string Name() const override { return inner_.Name(); }
  bool Open(ErrorState& error) override { return inner_.Open(error); }
  bool Write(std::string_view bytes, ErrorState& error) override {
    converted_.clear();
    for (const char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      const bool layout = c == '\t' || c == '\n' || c == '\f' || c == '\r';
      if ((byte < 0x20 && !layout) || byte == 0x7F) {
        converted_ += '^';
        // Flipping bit 40h gives the usual caret letter: 1Bh becomes "[" and 7Fh becomes "?".
        converted_ += static_cast<char>(byte ^ 0x40);
      } else {
        converted_ += c;
      }
    }
    return inner_.Write(converted_, error);
  }
  bool Close(ErrorState& error) override { return inner_.Close(error); }

 private:
  OutputSink& inner_;
  std::string converted_;
};

}  // namespace

std::unique_ptr<OutputSink> MakeCaretSink(OutputSink& inner) {
  return std::make_unique<CaretSink>(inner);
}

ByteTable::ByteTable(ControlBytes controls) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const bool layout = byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r';
    Replace(static_cast<char>(byte), controls == ControlBytes::kLayoutKept && layout
                                         ? std::string(1, static_cast<char>(byte))
                                         : Encode(GlyphFor(byte)));
  }
}

ByteTable& ByteTable::Replace(char byte, std::string_view replacement) {
  Entry& entry = entries_[static_cast<unsigned char>(byte)];
  // An entry holds 8 bytes, and anything longer is cut to fit.
  entry.size = static_cast<std::uint8_t>(std::min(replacement.size(), sizeof entry.bytes));
  std::copy_n(replacement.begin(), entry.size, entry.bytes);
  // Recomputed on every call, since Append copies bytes marked same without looking at their
  // replacement. A single different byte does not count: 00h shown as a space has size 1 but is
  // not the same.
  entry.same = entry.size == 1 && entry.bytes[0] == byte;
  return *this;
}

void ByteTable::Append(std::string& out, std::string_view text) const {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t run = i;
    while (run < text.size() && entries_[static_cast<unsigned char>(text[run])].same) ++run;
    // The run may be empty, as when two replaced bytes follow each other.
    out.append(text.data() + i, run - i);
    // The text ended within a run, so there is no byte at `run` to look up.
    if (run == text.size()) break;
    const Entry& entry = entries_[static_cast<unsigned char>(text[run])];
    out.append(entry.bytes, entry.size);
    i = run + 1;
  }
}

std::string_view Utf8For(std::uint8_t byte, ControlBytes controls) {
  return TableFor(controls).For(byte);
}

std::string ShownUtf8(std::string_view text) {
  std::string out;
  AppendUtf8(out, text, ControlBytes::kAllShown);
  return out;
}

void AppendUtf8(std::string& out, std::string_view text, ControlBytes controls) {
  TableFor(controls).Append(out, text);
}

// Both tests are needed: an ESC is well-formed UTF-8 but must still be shown as its picture.
std::string ShownPath(std::string_view path) {
  const bool plain = std::none_of(path.begin(), path.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
  return plain && IsUtf8(path) ? std::string(path) : ShownUtf8(path);
}

std::string Cp437Name(std::string_view name) {
  const bool ascii = std::all_of(name.begin(), name.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii || !IsUtf8(name)) return std::string(name);
  // The characters of bytes 80h to FFh; below them a character is its own byte.
  static const std::map<std::string_view, char> kByteOf = [] {
    std::map<std::string_view, char> bytes;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
      // Either ControlBytes value would do here, as the two tables differ only in the layout
      // bytes, all below 80h.
      bytes.emplace(Utf8For(static_cast<std::uint8_t>(byte), ControlBytes::kLayoutKept),
                    static_cast<char>(byte));
    }
    return bytes;
  }();
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    const auto lead = static_cast<unsigned char>(name[i]);
    // The lead byte alone gives the length because IsUtf8 has already accepted the name; without
    // that check a step could run past the end or land inside a character.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (length == 1) {
      out += name[i];
    } else {
      const auto found = kByteOf.find(name.substr(i, length));
      // C3h A9h becomes 82h. An "e" followed by a combining accent gives "e?", since the two
      // characters are looked up separately. Four-byte characters always give "?", as Encode makes
      // three bytes at most.
      out += found != kByteOf.end() ? found->second : '?';
    }
    i += length;
  }
  return out;
}

bool IsUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;  // the range of the second byte, which rules out the bad forms
    unsigned char high = 0xBF;
    // C0h and C1h are left out, as they could only start overlong forms of ASCII; they fall
    // through to the final refusal, like a stray continuation byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      // E0h followed by 80h to 9Fh would encode a value below U+0800, which fits in two bytes.
      if (lead == 0xE0) low = 0xA0;
      // EDh A0h would begin the surrogates at U+D800.
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      // F0h with a second byte below 90h would encode a value under U+10000, which fits in three
      // bytes.
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // A character cut off by the end of the text is refused, which also keeps the loop below
    // within bounds.
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return false;
    }
    i += length;
  }
  return true;
}

std::unique_ptr<OutputSink> MakeUtf8Sink(OutputSink& inner) {
  return std::make_unique<Utf8Sink>(inner);
}

}  // namespace quillet
