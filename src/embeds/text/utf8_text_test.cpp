/*
 * Pins the conversion from code page 437 to UTF-8 against a table written out as characters: byte
 * by byte, then as whole texts, then through a sink. The first test builds its expected strings
 * from that table; the others spell out their bytes and results. The validity check is fed both
 * converter output and malformed sequences, and the sink test looks into a memory sink to see what
 * arrived.
 */
#include "embeds/text/utf8_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "embeds/run/report_run_testing.h"

namespace quillet {
namespace {

// What the PC shows for each byte, sixteen to a row.
const char* const kCodePage437[16] = {
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼",       // 00h
    "►◄↕‼¶§▬↨↑↓→←∟↔▲▼",       // 10h
    " !\"#$%&'()*+,-./",      // 20h
    "0123456789:;<=>?",       // 30h
    "@ABCDEFGHIJKLMNO",       // 40h
    "PQRSTUVWXYZ[\\]^_",      // 50h
    "`abcdefghijklmno",       // 60h
    "pqrstuvwxyz{|}~⌂",       // 70h
    "ÇüéâäàåçêëèïîìÄÅ",       // 80h
    "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ",       // 90h
    "áíóúñÑªº¿⌐¬½¼¡«»",       // A0h
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",       // B0h
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧",       // C0h
    "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",       // D0h
    "αßΓπΣσµτΦΘΩδ∞φε∩",       // E0h
    "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0",  // F0h
};

// The 256 characters of the table, split at UTF-8 lead bytes.
std::vector<std::string> Expected() {
  std::vector<std::string> characters;
  for (const char* row : kCodePage437) {
    for (const char* p = row; *p != '\0'; ++p) {
      // A byte of the form 10xxxxxx continues a character; any other starts a new one. "☺" is E2
      // 98 BA, so E2 adds a string and 98 and BA extend it. The first row has to begin with a lead
      // byte, or back() would be called on an empty vector.
      if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) characters.emplace_back();
      characters.back() += *p;
    }
  }
  return characters;
}

bool KeptForLayout(int byte) {
  return byte == 0x09 || byte == 0x0A || byte == 0x0C || byte == 0x0D;
}

TEST(Utf8TextTest, EveryByteBecomesThePcCharacter) {
  const std::vector<std::string> expected = Expected();
  // Stops here when the table has lost or gained a character, since the loop indexes expected up
  // to 255.
  ASSERT_EQ(expected.size(), 256u);
  std::string all_bytes;
  std::string shown;
  std::string kept;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    all_bytes += static_cast<char>(b);
    const std::string layout =
        KeptForLayout(b) ? std::string(1, static_cast<char>(b)) : expected[b];
    EXPECT_EQ(Utf8For(byte, ControlBytes::kAllShown), expected[b]) << "byte " << b;
    EXPECT_EQ(Utf8For(byte, ControlBytes::kLayoutKept), layout) << "byte " << b;
    shown += expected[b];
    kept += layout;
  }
  // Whole texts go through the same table, ASCII runs and all.
  std::string out = "x";
  // The leading x must survive: the converted text is added to out, not put in its place.
  AppendUtf8(out, all_bytes, ControlBytes::kAllShown);
  EXPECT_EQ(out, "x" + shown);
  out.clear();
  AppendUtf8(out, all_bytes + all_bytes, ControlBytes::kLayoutKept);
  EXPECT_EQ(out, kept + kept);
  EXPECT_TRUE(IsUtf8(shown));
  EXPECT_TRUE(IsUtf8(kept));
}

TEST(Utf8TextTest, AReportLineKeepsItsLayout) {
  std::string out;
  // 1Bh is none of the four layout bytes, so it becomes its picture ←, while the form feed and the
  // line ends pass through.
  AppendUtf8(out, "\f\r\nProcedure Name: Caf\x82\r\n\xC4\xC4\xC4\r\n\x1B[2J",
             ControlBytes::kLayoutKept);
  EXPECT_EQ(out, "\f\r\nProcedure Name: Café\r\n───\r\n←[2J");
}

TEST(Utf8TextTest, RecognisesWellFormedUtf8) {
  const struct {
    std::string text;
    bool well_formed;
  } cases[] = {
      {"", true},
      {"plain ascii", true},
      {"café ─ €  𝄞", true},
      {"\xC3", false},              // cut short
      {"\xC3\x28", false},          // bad continuation
      {"\xC0\xAF", false},          // overlong "/"
      {"\xE0\x80\xAF", false},      // overlong, three bytes
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\x82", false},              // a code page 437 "é"
      {"\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsUtf8(c.text), c.well_formed) << c.text;
}

TEST(Utf8TextTest, TheSinkConvertsWhatPassesAndReportsTheInnerErrors) {
  MemorySink inner;
  const auto sink = MakeUtf8Sink(inner);
  ErrorState error;
  EXPECT_EQ(sink->Name(), "memory");
  ASSERT_TRUE(sink->Open(error));
  EXPECT_TRUE(inner.opened);
  EXPECT_TRUE(sink->Write("\xC4\xC4\r\n", error));
  EXPECT_TRUE(sink->Write("\x81", error));
  EXPECT_EQ(inner.bytes, "──\r\nü");
  // From here the inner sink refuses writes; its code and message have to come out through the
  // wrapper unchanged, and Close still has to reach it.
  inner.fail_write = true;
  EXPECT_FALSE(sink->Write("x", error));
  EXPECT_EQ(error.code, 28);
  EXPECT_EQ(error.message, "No space left on device");
  EXPECT_TRUE(sink->Close(error));
  EXPECT_FALSE(inner.opened);
}

}  // namespace
}  // namespace quillet
