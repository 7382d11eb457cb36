/*
 * Converts code page 437 bytes to UTF-8 and checks whether a text is well-formed UTF-8. Both
 * conversions read one pair of 256-entry tables, built on first use from GlyphFor: one shows a
 * picture for every byte, the other leaves tab, line feed, form feed and carriage return as they
 * are. The sink converts what is written to it with the second table and hands its other calls
 * straight to the sink it wraps.
 */
#include "embeds/utf8_text.h"

#include <array>

#include "platform/terminal_glyphs.h"

namespace quillet {
namespace {

struct Utf8Character {
  char bytes[4] = {};
  std::uint8_t size = 0;
};

struct Utf8Table {
  std::array<Utf8Character, 256> kept;
  std::array<Utf8Character, 256> shown;
};

// One to three bytes come out. é (U+00E9) gives C0|3 and 80|29h, so C3 A9; ─ (U+2500) gives E2 94
// 80.
Utf8Character Encode(char32_t c) {
  Utf8Character out;
  auto put = [&out](unsigned value) { out.bytes[out.size++] = static_cast<char>(value); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else {  // the code page has nothing beyond the Basic Multilingual Plane
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
  return out;
}

// Built once, on the first call, and not changed afterwards, so the views Utf8For returns into it
// stay valid until static objects are destroyed.
const Utf8Table& Table() {
  static const Utf8Table table = [] {
    Utf8Table t;
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<std::uint8_t>(b);
      t.shown[byte] = Encode(GlyphFor(byte));
      const bool layout = byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r';
      t.kept[byte] = layout ? Encode(byte) : t.shown[byte];
    }
    return t;
  }();
  return table;
}

// 7Fh is left out because it has a picture of its own (⌂).
bool IsPlainAscii(unsigned char c) {
  return c >= 0x20 && c < 0x7F;
}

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
  // Held by reference, so the wrapped sink has to outlive this one.
  OutputSink& inner_;
  std::string converted_;
};

}  // namespace

std::string_view Utf8For(std::uint8_t byte, ControlBytes controls) {
  const Utf8Character& c =
      controls == ControlBytes::kLayoutKept ? Table().kept[byte] : Table().shown[byte];
  return {c.bytes, c.size};
}

void AppendUtf8(std::string& out, std::string_view text, ControlBytes controls) {
  const std::array<Utf8Character, 256>& table =
      controls == ControlBytes::kLayoutKept ? Table().kept : Table().shown;
  std::size_t i = 0;
  while (i < text.size()) {
    // Most report text is ASCII: copy it a run at a time.
    std::size_t run = i;
    while (run < text.size() && IsPlainAscii(static_cast<unsigned char>(text[run]))) ++run;
    out.append(text.data() + i, run - i);
    // Without this the lookup below would read past the end of a text that ends in plain ASCII.
    if (run == text.size()) break;
    const Utf8Character& c = table[static_cast<unsigned char>(text[run])];
    out.append(c.bytes, c.size);
    i = run + 1;
  }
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
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      // After E0 a second byte below A0 encodes something that fits in two bytes: E0 80 AF would
      // be a long form of "/".
      if (lead == 0xE0) low = 0xA0;
      // ED followed by A0 or more would be a surrogate, U+D800 to U+DFFF.
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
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
