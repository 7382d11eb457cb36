#include "embeds/scan/scanner.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "embeds/clarion/text_functions.h"
#include "embeds/writers/text_report_writer.h"
#include "platform/files/line_feeds.h"
#include "platform/files/source_lines.h"

namespace quillet {
namespace {

constexpr bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether `token`, cut to `width` and upper-cased, is `word` (an upper-case keyword).
bool IsKeyword(std::string_view token, std::size_t width, std::string_view word) {
  token = Clipped(token.substr(0, std::min(token.size(), width)));
  if (token.size() != word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (UpperAscii(token[i]) != word[i]) return false;
  }
  return true;
}

// Index of the first non-blank character of `line`, or its size when there is none.
std::size_t FirstNonBlankAt(std::string_view line) {
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Eight at a time: saves a mispredicted branch per indent, whose length varies line by line.
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    for (; i + 8 <= line.size(); i += 8) {
      std::uint64_t word;
      std::memcpy(&word, line.data() + i, 8);
      const std::uint64_t x = word & 0xDFDFDFDFDFDFDFDFULL;  // a blank byte becomes 0
      const std::uint64_t non_blank = (((x & kLow7) + kLow7) | x) & ~kLow7;
      if (non_blank != 0) return i + static_cast<std::size_t>(std::countr_zero(non_blank)) / 8;
    }
  }
  for (; i < line.size(); ++i) {
    if (!IsBlank(line[i])) return i;
  }
  return line.size();
}

// The first character of the text of the token that starts at index `at` of `stored` (the
// line without its trailing blanks), or a blank when there is no token or its text is empty.
// A quoted string's text starts after its quote. Most lines are told apart by this character
// without being tokenized: a keyword token, whatever its kind, starts with the keyword's first
// letter.
char TokenLead(std::string_view stored, std::size_t at) {
  if (at < stored.size() && stored[at] == '\'') ++at;
  return at < stored.size() ? stored[at] : ' ';
}

constexpr bool IsWordChar(char c) {
  return IsLetter(c) || (c >= '0' && c <= '9') || c == ':' || c == '_';
}

// IsWordChar by table: a load in place of five tests, for each character of a label.
struct WordChars {
  bool is[256] = {};
  constexpr WordChars() {
    for (int c = 0; c < 256; ++c) is[c] = IsWordChar(static_cast<char>(c));
  }
  bool operator()(char c) const { return is[static_cast<unsigned char>(c)]; }
};
constexpr WordChars kWordChar;

// Whether the second token of `stored`, a line that starts with a word, could be the
// keyword of a procedure header: that takes a token whose text starts with P or F. Most lines that
// start in column 1 are data declarations and need not be tokenized.
bool SecondTokenMayBeHeaderWord(std::string_view stored) {
  std::size_t i = 1;
  while (i < stored.size() && kWordChar(stored[i])) ++i;
  if (i < stored.size() && (stored[i] == '$' || stored[i] == '"' || stored[i] == '#')) ++i;
  i += FirstNonBlankAt(stored.substr(i));
  const char c = UpperAscii(TokenLead(stored, i));
  return c == 'P' || c == 'F';
}

// Whether the text of the token at `at`, the first non-blank of `stored`, could be `word` (an
// upper-case keyword): its characters from the token's first. Saves tokenizing the lines that
// merely start with the keyword's letter.
bool TokenMayBe(std::string_view stored, std::size_t at, std::string_view word) {
  if (at < stored.size() && stored[at] == '\'') ++at;
  if (stored.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (UpperAscii(stored[at + i]) != word[i]) return false;
  }
  return true;
}

// Only a letter's two cases differ in bit 5 alone: one mask and compare in place of
// UpperAscii's range test, on every line.
constexpr bool MayStartWith(char first, char upper_letter) {
  return (static_cast<unsigned char>(first) & 0xDF) == static_cast<unsigned char>(upper_letter);
}

constexpr bool MayStartWithIsUpperAscii(char upper_letter) {
  for (int c = -128; c < 128; ++c) {
    const char byte = static_cast<char>(c);
    if (MayStartWith(byte, upper_letter) != (UpperAscii(byte) == upper_letter)) return false;
  }
  return true;
}
static_assert(MayStartWithIsUpperAscii('E') && MayStartWithIsUpperAscii('O'));

// The first place at or after `from` in `bytes` where, without regard to case, a word that can
// move the scan has three of its letters: EMBED and ENDEMBED "bed", OMIT "omi", PROCEDURE
// "ced", FUNCTION "nct"; npos for none. Setting bit 5 lower-cases a letter, and makes a few
// other bytes alike, which only adds places that are then read and found to be nothing.
std::size_t NextKeywordLetters(std::string_view bytes, std::size_t from) {
  const char* const data = bytes.data();
  const std::size_t size = bytes.size();
  const auto lower = [&](std::size_t i) { return static_cast<char>(data[i] | 0x20); };
  const auto starts_word = [&](std::size_t i) {
    const char a = lower(i), b = lower(i + 1), c = lower(i + 2);
    return (b == 'e' && c == 'd' && (a == 'b' || a == 'c')) || (a == 'o' && b == 'm' && c == 'i') ||
           (a == 'n' && b == 'c' && c == 't');
  };
  std::size_t at = from;
#if defined(__SSE2__)
  // The words' last two letters, 32 places at a time: "ed", "mi" and "ct" are rare enough
  // that the first letter is looked at only where they stand.
  const __m128i bit5 = _mm_set1_epi8(0x20);
  const auto places = [&](std::size_t i) {
    const __m128i second =
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1)), bit5);
    const __m128i third =
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 2)), bit5);
    const auto pair = [&](char b, char c) {
      return _mm_and_si128(_mm_cmpeq_epi8(second, _mm_set1_epi8(b)),
                           _mm_cmpeq_epi8(third, _mm_set1_epi8(c)));
    };
    return static_cast<std::uint32_t>(_mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(pair('e', 'd'), pair('m', 'i')), pair('c', 't'))));
  };
  for (; at + 34 <= size; at += 32) {
    std::uint64_t bits = places(at) | static_cast<std::uint64_t>(places(at + 16)) << 16;
    for (; bits != 0; bits &= bits - 1) {
      const std::size_t i = at + static_cast<std::size_t>(std::countr_zero(bits));
      if (starts_word(i)) return i;
    }
  }
#endif
  for (; at + 3 <= size; ++at) {
    if (starts_word(at)) return at;
  }
  return std::string_view::npos;
}

// The start of the line that holds byte `place` of `bytes`, a line that starts at `from` or
// after it.
std::size_t LineStart(std::string_view bytes, std::size_t from, std::size_t place) {
#if defined(__GLIBC__)
  const void* feed = memrchr(bytes.data() + from, '\n', place - from);
  return feed == nullptr
             ? from
             : static_cast<std::size_t>(static_cast<const char*>(feed) - bytes.data()) + 1;
#else
  while (place > from && bytes[place - 1] != '\n') --place;
  return place;
#endif
}

// The line of `bytes` from `start` to `end` (its line feed, or the end of the bytes) as the
// source reader hands it over: a CR before the line feed dropped, tabs expanded, cut at 200
// columns; `record` holds it when it is not the bytes as they stand.
std::string_view AsReadLine(std::string_view bytes, std::size_t start, std::size_t end,
                            char (&record)[SourceLineReader::kWidth]) {
  std::size_t size = end - start;
  if (end < bytes.size() && size > 0 && bytes[end - 1] == '\r') --size;
  const std::string_view raw = bytes.substr(start, std::min(size, SourceLineReader::kWidth));
  if (raw.find('\t') == std::string_view::npos) return raw;
  return {record, AppendExpanded(record, 0, SourceLineReader::kWidth, raw.data(), raw.size())};
}

// The stored characters of a line as a 200-character text whose padding reads as blanks.
TextView AsSourceLine(std::string_view stored) {
  TextView view;
  view.chars = stored;
  view.length = static_cast<long>(decltype(ScanState::SourceLine)::kWidth);
  return view;
}

}  // namespace

EmbedScanner::EmbedScanner(ScanState& state, SpinnerState& spinner, bool skip_empty, ScanHost& host)
    : state_(state), spinner_(spinner), SkipEmpty(skip_empty), host_(host), spinner_turned_([this] {
        host_.SpinnerTurned();
      }) {}

EmbedScanner::~EmbedScanner() = default;

void EmbedScanner::SpinNow() {
  TurnSpinner(spinner_, spinner_turned_);
  quiet_turns_ = QuietSpinnerTurns(spinner_);
}

void EmbedScanner::StoreLine() {
  if (line_stored_) return;
  state_.SourceLine = text_;
  line_stored_ = true;
}

std::string_view EmbedScanner::Token() {
  return NextToken(AsSourceLine(Stored()), ScanPos, TokenKind);
}

bool EmbedScanner::BeginFile() {
  TextFile& file = state_.SourceFile;
  file.Close();
  StatusText = "Processing " + state_.SourceName;
  host_.ShowStatus(StatusText.Clip());
  SpinNow();  // the spinner's count and interval may have changed between files
  if (!file.Open(state_.SourceName)) {
    host_.StartProcedurePage();
    LineText = "*** Error: Failed to open the file. Error " + std::to_string(file.Error().code) +
               ": " + file.Error().message;
    host_.PrintLineDetail(LineText.Clip());
    return false;
  }
  InEmbed = false;
  line_number_ = 0;
  repeat_open_ = showing_repeat_ = false;
  events_->FileOpened(state_.SourceName);
  EmbedNames.Clear();
  state_.ProcedureTitle.Clear();
  EmbedCount = 0;
  file.SetToStart();
  return true;
}

// Line by line: each line read through the text file, the spinner turned before every read, and
// the host told of each printed line, after which it may stop the report (Esc).
class EmbedScanner::HostPrinter {
 public:
  // `lines`: who hears each printed line whole, or null.
  HostPrinter(ScanHost& host, ScanEvents* lines) : host_(host), lines_(lines) {}
  void Settle() {}
  bool Line(PrintedLine line) {
    const bool go_on = !host_.PrintEmbedLine(line.cut);
    if (lines_ != nullptr) lines_->BlockLine(line.whole);
    return go_on;
  }
  void Blank() {
    host_.PrintBlankLine();
    if (lines_ != nullptr) lines_->BlockLine({});
  }

 private:
  ScanHost& host_;
  ScanEvents* lines_;
};

// Straight: the lines and blank lines of blocks written into the report's buffer through a
// cursor while its page has room, through the report's own calls otherwise. The progress hears
// of them once a block read (EndOfBlock).
class EmbedScanner::DirectPrinter {
 public:
  explicit DirectPrinter(TextReportWriter& report) : report_(report) {}
  // The lines written in place go back to the report, before anything else prints on it.
  [[gnu::always_inline]] void Settle() {
    if (cursor_out_) report_.GiveBackLines(cursor_);
    cursor_out_ = false;
  }
  [[gnu::always_inline]] bool Line(PrintedLine line) {
    const std::string_view cut = line.cut;
    printed = true;
    if (Room(cut.size()) && report_writer_detail::CopyUnlessBreaking(cut, cursor_.out)) {
      cursor_.EndLine(cut.size());
      return true;
    }
    Settle();
    report_.PrintEmbedLine(cut);
    return true;
  }
  [[gnu::always_inline]] void Blank() {
    if (Room(0)) {
      cursor_.EndLine(0);
      return;
    }
    report_.PrintBlankLine();
  }

  bool Failed() const { return report_.Error().Failed(); }

  bool printed = false;  // since the progress last heard of it

 private:
  // Whether the cursor takes a line of `size` more bytes; else the lines go back to the report.
  [[gnu::always_inline]] bool Room(std::size_t size) {
    if (!cursor_out_) cursor_out_ = report_.TakeLines(cursor_);
    if (cursor_out_ && cursor_.line_no < cursor_.page_length && cursor_.out < cursor_.end &&
        size <= PagedReport::kCursorLine - 2)
      return true;
    Settle();
    return false;
  }

  TextReportWriter& report_;
  PagedReport::LineCursor cursor_;
  bool cursor_out_ = false;
};

class EmbedScanner::EventPrinter {
 public:
  // `lines`: who hears each line of a block whole, or null.
  explicit EventPrinter(ScanEvents* lines) : lines_(lines) {}
  void Settle() {}
  bool Line(PrintedLine line) {
    if (lines_ != nullptr) lines_->BlockLine(line.whole);
    return true;
  }
  void Blank() {
    if (lines_ != nullptr) lines_->BlockLine({});
  }
  bool Failed() const { return false; }

  static constexpr bool printed = false;

 private:
  ScanEvents* lines_;
};

template <class Printer>
[[gnu::always_inline]] inline void EmbedScanner::TakeLine(std::string_view text, std::size_t clip,
                                                          const LineLoop& loop, Printer& out) {
  out.Settle();
  text_ = text;
  clip_ = clip;
  line_stored_ = false;
  line_number_ = loop.line;
  ScanPos = 1;
}

template <class Printer>
[[gnu::always_inline]] inline bool EmbedScanner::ScanLine(std::string_view text, LineLoop& loop,
                                                          Printer& out) {
  // One test for an empty line or trailing blanks, most lines having neither: the tests of
  // line lengths are the scan's costliest guesses.
  std::size_t clip = text.size();
  if (IsBlank(clip == 0 ? ' ' : text[clip - 1])) [[unlikely]]
    clip = ClippedSize(text);
  if (loop.omitting) {
    TakeLine(text, clip, loop, out);
    loop.omitting = !HoldsOmitEnd();
    loop.skip_read = true;  // the terminator's line too: the line after it is read at once
    return true;
  }
  if (clip == 0) [[unlikely]] {
    if (InEmbed || showing_repeat_) out.Blank();
    return true;
  }
  const std::string_view stored = text.substr(0, clip);
  const std::size_t at = FirstNonBlankAt(stored);
  if (!InEmbed) return ScanOutsideBlock(text, stored, at, loop, out);
  return ScanInsideBlock(text, stored, at, loop, out);
}

// Comments and OMIT blocks are skipped, the line after them read at once and looked at anew;
// then a label may start a procedure header, an indented EMBED( a block. A repeated block open
// changes none of this: its lines are printed only when repeats are, and it ends where a
// header, an OMIT or a block starts, so showing it never changes what the rest of the file is.
template <class Printer>
[[gnu::always_inline]] inline bool EmbedScanner::ScanOutsideBlock(std::string_view text,
                                                                  std::string_view stored,
                                                                  std::size_t at, LineLoop& loop,
                                                                  Printer& out) {
  if (stored[at] == '!') {  // a comment, a tenth of the lines: told without a call
    ScanPos = 1;
    loop.skip_read = true;
    return !showing_repeat_ || out.Line(PrintedPart(stored));
  }
  const char first = TokenLead(stored, at);
  if (first == '!' || MayStartWith(first, 'O')) {
    TakeLine(text, stored.size(), loop, out);
    const OmitLine kind = OmitStart(stored, at);
    if (kind != OmitLine::kNone) {
      loop.skip_read = true;
      if (kind == OmitLine::kComment) return !showing_repeat_ || out.Line(PrintedPart(stored));
      EndRepeat();
      loop.omitting = true;
      return true;
    }
  }
  const char c = text[0];
  if (IsLetter(c) || c == '_') {
    if (SecondTokenMayBeHeaderWord(stored)) {
      TakeLine(text, stored.size(), loop, out);
      if (TakeProcedureHeader()) return true;
    }
  } else if (IsBlank(c) && MayStartWith(first, 'E') &&
             (repeat_open_ || TokenMayBe(stored, at, "EMBED"))) {
    TakeLine(text, stored.size(), loop, out);
    if (TestEmbedStart()) return out.Line(PrintedPart(stored));
  }
  return !showing_repeat_ || out.Line(PrintedPart(stored));
}

// Every line is printed but an indented one whose first token is ENDEMBED, which ends the block.
template <class Printer>
[[gnu::always_inline]] inline bool EmbedScanner::ScanInsideBlock(std::string_view text,
                                                                 std::string_view stored,
                                                                 std::size_t at, LineLoop& loop,
                                                                 Printer& out) {
  if (!IsBlank(text[0]) || !MayStartWith(TokenLead(stored, at), 'E'))
    return out.Line(PrintedPart(stored));
  TakeLine(text, stored.size(), loop, out);
  KeyWord = Token();
  if (!IsKeyword(KeyWord.Clip(), 60, "ENDEMBED")) return out.Line(PrintedPart(stored));
  InEmbed = false;
  EndBlock();
  return true;
}

// The stored characters only: the padding is blank anyway and need not be copied or clipped.
[[gnu::always_inline]] inline EmbedScanner::PrintedLine EmbedScanner::PrintedPart(
    std::string_view stored) {
  const std::size_t from = static_cast<std::size_t>(PrintColumn - 1);
  const std::string_view whole = from < stored.size() ? stored.substr(from) : std::string_view();
  std::string_view cut = whole.substr(0, std::min<std::size_t>(whole.size(), 80));
  // The stored line has no trailing blanks: only a cut inside it may end in some.
  if (from + 80 < stored.size()) cut = Clipped(cut);
  if (PrintColumn == 2) PrintColumn = 1;
  return {cut, whole};
}

void EmbedScanner::KeepLastLine(std::string_view last, const LineLoop& loop) {
  line_number_ = loop.line;
  if (loop.line > 0) {
    text_ = last;
    line_stored_ = false;
  }
  StoreLine();
}

ScanResult EmbedScanner::ScanFile() {
  if (!BeginFile()) return ScanResult::kOpenFailed;
  TextFile& file = state_.SourceFile;
  HostPrinter out(host_, events_->WantsBlockLines() ? events_ : nullptr);
  LineLoop loop;
  std::string_view last;
  for (;;) {
    if (loop.ReadTurns()) Spin();
    if (!file.ReadNext()) break;
    ++loop.line;
    last = file.Line();
    if (!ScanLine(last, loop, out)) {
      KeepLastLine(last, loop);
      return ScanResult::kStopped;
    }
  }
  KeepLastLine(last, loop);  // a read at the end leaves the last line in place
  EndFile();
  return ScanResult::kFileDone;
}

void EmbedScanner::EndFile() {
  CloseProcedure();
  events_->FileEnded(line_number_);
}

// The host hears of the spinner once for all the turns: the redraw shows its last character.
void EmbedScanner::SpinLines(long lines) {
  if (quiet_turns_ >= lines) {
    quiet_turns_ -= static_cast<std::int32_t>(lines);
    spinner_.SpinnerCount += static_cast<std::int32_t>(lines);
    return;
  }
  const bool turned = TurnSpinnerTimes(spinner_, lines);
  quiet_turns_ = QuietSpinnerTurns(spinner_);
  if (turned) host_.SpinnerTurned();
}

template <class Printer>
bool EmbedScanner::EndOfBlock(LineLoop& loop, Printer& out, bool& stopped) {
  out.Settle();
  line_number_ = loop.line;
  SpinLines(std::exchange(loop.turns, 0));
  if constexpr (!std::is_same_v<Printer, EventPrinter>) {
    if (out.printed) {
      out.printed = false;
      if (host_.EmbedLinePrinted()) {
        stopped = true;
        return false;
      }
    }
  }
  // An output that failed takes nothing more: the rest of the file need not be read.
  return !out.Failed();
}

// The same rules over lines read a block at a time, the lines of blocks printed straight on
// `report`: the same report, events and spinner turns, with a third of the work. The scanner's
// variables are set, and the lines given back, only for the rare lines that are tokenized.
ScanResult EmbedScanner::ScanFileDirect(TextReportWriter& report) {
  DirectPrinter out(report);
  return ScanByBlocks(out);
}

ScanResult EmbedScanner::LocateBlocks() {
  EventPrinter out(events_->WantsBlockLines() ? events_ : nullptr);
  return ScanByBlocks(out);
}

ScanResult EmbedScanner::LocateBlocksIn(std::string_view bytes) {
  if (!BeginFile()) return ScanResult::kOpenFailed;
  bytes = bytes.substr(0, std::min(bytes.size(), bytes.find('\x1a')));  // as the reader ends
  EventPrinter out(nullptr);
  LineLoop loop;
  char record[SourceLineReader::kWidth];
  std::string_view last;
  std::size_t at = 0;  // the start of line loop.line + 1
  while (at < bytes.size()) {
    const std::size_t place = NextLineThatMayMove(bytes, at, loop);
    if (place == std::string_view::npos) break;
    const std::size_t start = LineStart(bytes, at, place);
    loop.line += LineFeedsIn(bytes.substr(at, start - at)) + 1;
    const std::size_t end = std::min(bytes.size(), bytes.find('\n', place));
    last = AsReadLine(bytes, start, end, record);
    ScanLine(last, loop, out);
    at = end + 1;
  }
  if (at < bytes.size()) {
    // The lines after the last one read: counted, and the last of them kept.
    const std::size_t feeds = static_cast<std::size_t>(LineFeedsIn(bytes.substr(at)));
    loop.line += static_cast<long>(feeds) + (bytes.back() != '\n');
    const std::size_t end = bytes.size() - (bytes.back() == '\n');
    last = AsReadLine(bytes, LineStart(bytes, at, end), end, record);
  }
  KeepLastLine(last, loop);
  EndFile();
  return ScanResult::kFileDone;
}

std::size_t EmbedScanner::NextLineThatMayMove(std::string_view bytes, std::size_t from,
                                              const LineLoop& loop) const {
  if (!loop.omitting) return NextKeywordLetters(bytes, from);
  // A terminator with a blank may take one from a tab's expansion or the padding: every line
  // is read then.
  if (omit_end_.find_first_of(" \t") != std::string_view::npos) return from;
  return omit_end_.empty() ? std::string_view::npos : bytes.find(omit_end_, from);
}

template <class Printer>
ScanResult EmbedScanner::ScanByBlocks(Printer& out) {
  if (!BeginFile()) return ScanResult::kOpenFailed;
  if (!reader_) reader_ = std::make_unique<SourceLineReader>();
  LineLoop loop;
  bool stopped = false;
  // The loop is written out here, not handed to the reader: the loop's state then stays in
  // registers.
  SourceLineReader& reader = *reader_;
  reader.Start(state_.SourceFile);
  SourceLineReader::Block read;
  const char* last_data = nullptr;  // the last line, apart: its copy through a view would stall
  std::size_t last_size = 0;
  while (reader.ReadBlock(read)) {
    SourceLineReader::Block block = read;
    std::string_view text;
    while (reader.Next(block, text)) {
      last_data = text.data();
      last_size = text.size();
      loop.turns += loop.ReadTurns() ? 1 : 0;
      ++loop.line;
      ScanLine(text, loop, out);
    }
    last_data = reader.Keep(last_data, last_size);
    if (!EndOfBlock(loop, out, stopped)) break;
  }
  out.Settle();
  KeepLastLine(std::string_view(last_data, last_size), loop);
  if (stopped) return ScanResult::kStopped;
  loop.turns += loop.ReadTurns() ? 1 : 0;  // the read that found the end
  SpinLines(loop.turns);
  EndFile();
  return ScanResult::kFileDone;
}

EmbedScanner::OmitLine EmbedScanner::OmitStart(std::string_view stored, std::size_t at) {
  ScanPos = 1;
  // A "!" as the first character is the first token, a comment.
  if (at < stored.size() && stored[at] == '!') return OmitLine::kComment;
  const char first = TokenLead(stored, at);
  if (first != '!' && !MayStartWith(first, 'O')) return OmitLine::kNone;
  if (first != '!' && !TokenMayBe(stored, at, "OMIT")) return OmitLine::kNone;  // OF, OPEN...
  OmitMark.OmitText = Token();
  // A quoted one, such as '! without its closing quote.
  if (OmitMark.OmitText == "!") return OmitLine::kComment;
  if (!IsKeyword(OmitMark.OmitText.Clip(), 32, "OMIT")) return OmitLine::kNone;
  OmitMark.OmitText = Token();
  if (OmitMark.OmitText != "(") return OmitLine::kNone;
  OmitMark.OmitText = Token();
  if (TokenKind != kStringToken) return OmitLine::kNone;
  // The token ends with the closing quote; an empty one gives -1, which never matches.
  OmitMark.OmitLength = ClipLength(OmitMark.OmitText) - 1;
  omit_end_ = OmitMark.OmitLength > 0 ? OmitMark.OmitText.View().substr(
                                            0, static_cast<std::size_t>(OmitMark.OmitLength))
                                      : std::string_view();
  return OmitLine::kBlock;
}

bool EmbedScanner::HoldsOmitEnd() {
  if (omit_end_.empty()) return false;
  if (text_.find(omit_end_) != std::string_view::npos) return true;
  // A terminator that ends in blanks may reach into the line's padding.
  if (omit_end_.back() != ' ') return false;
  StoreLine();
  return state_.SourceLine.View().find(omit_end_) != std::string_view::npos;
}

bool EmbedScanner::TakeProcedureHeader() {
  LabelWord = Token();
  KeyWord = Token();
  if (!IsKeyword(KeyWord.Clip(), 60, "PROCEDURE") && !IsKeyword(KeyWord.Clip(), 60, "FUNCTION"))
    return false;
  EndRepeat();
  CloseProcedure();
  StoreLine();
  const std::string_view all = state_.SourceLine.View();
  const std::size_t from = static_cast<std::size_t>(ScanPos - 1);
  std::size_t end = all.find(')', from);  // 0-based; the title runs up to and including it
  if (end == std::string_view::npos) end = all.find(' ', from);
  if (end == std::string_view::npos) end = 79;
  // Built in place, cut to the title's width: saves a string's allocation for every header.
  constexpr std::size_t kTitleWidth = decltype(ScanState::ProcedureTitle)::kWidth;
  char title[kTitleWidth];
  const std::string_view label = LabelWord.Clip();
  std::size_t size = std::min(label.size(), kTitleWidth);
  std::memcpy(title, label.data(), size);
  if (end >= from) {  // an end before ScanPos leaves the parameter part empty
    std::string_view params = all.substr(from, end - from + 1);
    while (!params.empty() && IsBlank(params.front())) params.remove_prefix(1);
    const std::size_t more = std::min(params.size(), kTitleWidth - size);
    std::memcpy(title + size, params.data(), more);
    size += more;
  }
  state_.ProcedureTitle = std::string_view(title, size);
  events_->ProcedureHeader(line_number_, state_.ProcedureTitle.Clip());
  return true;
}

// Whether the line starts a new embed block; then the block has been opened.
bool EmbedScanner::TestEmbedStart() {
  // A line that starts no block may stand inside a repeated block shown, printed from its
  // column.
  const long column = PrintColumn;
  if (PastEmbedParenthesis()) {
    const std::string_view name = EmbedName(Stored());
    if (!name.empty()) return OpenBlock(name);
  }
  PrintColumn = column;
  return false;
}

bool EmbedScanner::PastEmbedParenthesis() {
  const std::string_view chars = Stored();
  const std::size_t at = FirstNonBlankAt(chars);
  if (chars.size() - at > 5 && chars[at + 5] == '(' &&
      TokenMayBe(chars.substr(0, at + 5), at, "EMBED") && chars[at] != '\'') {
    // EMBED( as it is written: the two tokens as the tokenizer would find them.
    PrintColumn = static_cast<long>(at) + 1;
    ScanPos = static_cast<long>(at) + 7;
    TokenKind = kSymbolToken;
    KeyWord = "(";
    return true;
  }
  KeyWord = Token();
  if (!IsKeyword(KeyWord.Clip(), 60, "EMBED")) {
    // Outside a block only a refused block's end matters.
    if (repeat_open_ && IsKeyword(KeyWord.Clip(), 60, "ENDEMBED")) EndBlock();
    return false;
  }
  PrintColumn = ScanPos - 5;
  KeyWord = Token();
  return KeyWord == "(";
}

// Past four "~", then past blanks, up to the next "~": the search functions' rules over the
// stored characters (the limit is their length), each search a short walk in place of a call.
std::string_view EmbedScanner::EmbedName(std::string_view chars) {
  const long length = static_cast<long>(chars.size());
  auto past_tilde = [&](long pos) {  // 1-based, as SkipPastText moves it
    if (pos <= 0) pos = 1;
    if (pos > length) return pos;
    while (pos <= length && chars[static_cast<std::size_t>(pos - 1)] != '~') ++pos;
    return pos <= length ? pos + 1 : length + 1;
  };
  for (int i = 0; i < 4; ++i) ScanPos = past_tilde(ScanPos);
  if (ScanPos <= 0) ScanPos = 1;
  while (ScanPos <= length && IsBlank(chars[static_cast<std::size_t>(ScanPos - 1)])) ++ScanPos;
  if (ScanPos > length) ScanPos = 0;  // no blank-free character before the limit
  long p = ScanPos <= 0 ? 1 : ScanPos;
  while (p <= length && chars[static_cast<std::size_t>(p - 1)] != '~') ++p;
  if (p > length) p = 0;
  if (ScanPos >= p) return {};
  const long from = ScanPos == 0 ? 1 : ScanPos;
  // The name as a 60-character text would hold it, without its copy.
  return Clipped(chars.substr(static_cast<std::size_t>(from - 1),
                              std::min(static_cast<std::size_t>(p - ScanPos), std::size_t{60})));
}

bool EmbedScanner::OpenBlock(std::string_view name) {
  EndRepeat();
  BlockStart block;
  block.line = block.first_line = line_number_;
  block.name = name;
  if (!EmbedNames.Insert(block.name, line_number_)) {
    block.first_line = EmbedNames.LineOf(block.name);
    repeat_open_ = true;
    if (!ReportRepeats) {
      block.reported = false;
      events_->BlockStarted(block);
      return false;
    }
    showing_repeat_ = true;
  }
  if (EmbedCount == 0) {
    host_.StartProcedurePage();
  } else {
    host_.PrintBlankLine();
    host_.PrintBlankLine();
  }
  InEmbed = !showing_repeat_;
  ++EmbedCount;
  events_->BlockStarted(block);
  return true;
}

void EmbedScanner::EndBlock() {
  repeat_open_ = showing_repeat_ = false;
  events_->BlockEnded(line_number_);
}

void EmbedScanner::EndRepeat() {
  if (repeat_open_) EndBlock();
}

void EmbedScanner::CloseProcedure() {
  if (EmbedCount != 0) {
    host_.PrintEmbedTotal(EmbedCount);
  } else if (!state_.ProcedureTitle.IsBlankText() && !SkipEmpty) {
    host_.StartProcedurePage();
    host_.PrintEmbedTotal(0);
  }
  EmbedCount = 0;
  state_.ProcedureTitle.Clear();
}

}  // namespace quillet
