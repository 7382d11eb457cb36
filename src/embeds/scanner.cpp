#include "embeds/scanner.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "embeds/text_functions.h"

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

// The first character of the text of the line's first token; see TokenLead.
char FirstTokenLead(std::string_view stored) {
  return TokenLead(stored, FirstNonBlankAt(stored));
}

constexpr bool IsWordChar(char c) {
  return IsLetter(c) || (c >= '0' && c <= '9') || c == ':' || c == '_';
}

// Whether the second token of `stored`, a line that starts with a word, could be the
// keyword of a procedure header: that takes a token whose text starts with P or F. Most lines that
// start in column 1 are data declarations and need not be tokenized.
bool SecondTokenMayBeHeaderWord(std::string_view stored) {
  std::size_t i = 1;
  while (i < stored.size() && IsWordChar(stored[i])) ++i;
  if (i < stored.size() && (stored[i] == '$' || stored[i] == '"' || stored[i] == '#')) ++i;
  while (i < stored.size() && IsBlank(stored[i])) ++i;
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

// Whether the first token of `stored` could be EMBED; see TokenMayBe. Saves the tokenizing of
// every ELSE, END and ENDCASE line outside a block.
bool MayBeEmbedWord(std::string_view stored) {
  return TokenMayBe(stored, FirstNonBlankAt(stored), "EMBED");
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

// The stored characters of a line as a 200-character text whose padding reads as blanks.
TextView AsSourceLine(std::string_view stored) {
  TextView view;
  view.chars = stored;
  view.length = static_cast<long>(decltype(ScanState::SourceLine)::kWidth);
  return view;
}

}  // namespace

EmbedScanner::EmbedScanner(ScanState& state, SpinnerState& spinner, std::uint8_t skip_empty,
                           ScanHost& host)
    : state_(state), spinner_(spinner), SkipEmpty(skip_empty), host_(host), spinner_turned_([this] {
        host_.SpinnerTurned();
      }) {}

void EmbedScanner::SpinNow() {
  TurnSpinner(spinner_, spinner_turned_);
  quiet_turns_ = QuietSpinnerTurns(spinner_);
}

inline bool EmbedScanner::ReadLine() {
  if (!state_.SourceFile.ReadNext()) return false;
  text_ = state_.SourceFile.Line();
  ++line_number_;
  clip_ = ClippedSize(text_);
  line_stored_ = false;
  return true;
}

void EmbedScanner::StoreLine() {
  if (line_stored_) return;
  state_.SourceLine = text_;
  line_stored_ = true;
}

std::string_view EmbedScanner::Token() {
  return NextToken(AsSourceLine(Stored()), ScanPos, TokenKind);
}

ScanResult EmbedScanner::ScanFile() {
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
    return ScanResult::kOpenFailed;
  }
  InEmbed = 0;
  line_number_ = 0;
  refused_open_ = false;
  if (events_ != nullptr) events_->FileOpened(state_.SourceName);
  EmbedNames.Clear();
  state_.ProcedureTitle.Clear();
  EmbedCount = 0;
  file.SetToStart();

  for (;;) {
    Spin();
    if (!ReadLine()) break;
    if (clip_ == 0) {
      if (InEmbed == 1) host_.PrintBlankLine();
      continue;
    }
    char first = FirstTokenLead(Stored());
    if (InEmbed == 0) {
      if (first == '!' || MayStartWith(first, 'O')) {
        if (!SkipOmitted()) break;
        if (clip_ == 0) continue;
        first = FirstTokenLead(Stored());
      }
      ScanPos = 1;
      const char c = text_[0];
      if (IsLetter(c) || c == '_') {
        if (SecondTokenMayBeHeaderWord(Stored())) TestProcedureHeader();
      } else if (IsBlank(c) && MayStartWith(first, 'E') &&
                 (refused_open_ || MayBeEmbedWord(Stored()))) {
        if (TestEmbedStart() && !PrintLine()) {
          StoreLine();
          return ScanResult::kStopped;
        }
      }
      continue;
    }
    ScanPos = 1;
    if (!IsBlank(text_[0]) || !MayStartWith(first, 'E')) {
      if (!PrintLine()) {
        StoreLine();
        return ScanResult::kStopped;
      }
      continue;
    }
    KeyWord = Token();
    if (IsKeyword(KeyWord.Clip(), 60, "ENDEMBED")) {
      InEmbed = 0;
      EndBlocks();
    } else if (!PrintLine()) {
      StoreLine();
      return ScanResult::kStopped;
    }
  }
  StoreLine();  // a read at the end leaves the last line in place
  CloseProcedure();
  if (events_ != nullptr) events_->FileEnded(line_number_);
  return ScanResult::kFileDone;
}

// Skips comment lines and OMIT blocks; false when the file ended while skipping.
bool EmbedScanner::SkipOmitted() {
  for (;;) {
    ScanPos = 1;
    const std::string_view stored = Stored();
    const std::size_t at = FirstNonBlankAt(stored);
    // A "!" as the first character is the first token, a comment.
    if (at < stored.size() && stored[at] == '!') {
      if (!ReadLine()) return false;
      continue;
    }
    const char first = TokenLead(stored, at);
    if (first != '!' && !MayStartWith(first, 'O')) return true;
    if (first != '!' && !TokenMayBe(stored, at, "OMIT")) return true;  // OF, OPEN, OROF...
    OmitMark.OmitText = Token();
    if (OmitMark.OmitText == "!") {  // a quoted one, such as '! without its closing quote
      if (!ReadLine()) return false;
      continue;
    }
    if (!IsKeyword(OmitMark.OmitText.Clip(), 32, "OMIT")) return true;
    OmitMark.OmitText = Token();
    if (OmitMark.OmitText != "(") return true;
    OmitMark.OmitText = Token();
    if (TokenKind != kStringToken) return true;
    // The token ends with the closing quote; an empty one gives -1, which never matches.
    OmitMark.OmitLength = ClipLength(OmitMark.OmitText) - 1;
    const std::string_view terminator =
        OmitMark.OmitLength > 0
            ? OmitMark.OmitText.View().substr(0, static_cast<std::size_t>(OmitMark.OmitLength))
            : std::string_view();
    // A terminator that ends in blanks may reach into the line's padding.
    const bool padded = !terminator.empty() && terminator.back() == ' ';
    while (ReadLine()) {
      if (terminator.empty()) continue;
      if (text_.find(terminator) != std::string_view::npos) break;
      if (padded) {
        StoreLine();
        if (state_.SourceLine.View().find(terminator) != std::string_view::npos) break;
      }
    }
    if (!ReadLine()) return false;
  }
}

void EmbedScanner::TestProcedureHeader() {
  LabelWord = Token();
  KeyWord = Token();
  if (!IsKeyword(KeyWord.Clip(), 60, "PROCEDURE") && !IsKeyword(KeyWord.Clip(), 60, "FUNCTION"))
    return;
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
  if (events_ != nullptr) events_->ProcedureHeader(line_number_, state_.ProcedureTitle.Clip());
}

// Whether the line starts a new embed block; then the block has been opened.
bool EmbedScanner::TestEmbedStart() {
  const TextView line = AsSourceLine(Stored());
  KeyWord = Token();
  if (!IsKeyword(KeyWord.Clip(), 60, "EMBED")) {
    // Outside a block only a refused block's end matters.
    if (refused_open_ && IsKeyword(KeyWord.Clip(), 60, "ENDEMBED")) EndBlocks();
    return false;
  }
  PrintColumn = ScanPos - 5;
  KeyWord = Token();
  if (KeyWord != "(") return false;
  const long length = ClipLength(line);
  for (int i = 0; i < 4; ++i) SkipPastText("~", line, ScanPos, length);
  SkipBlanks(line, ScanPos, length);
  const long p = FindText("~", line, ScanPos, length);
  if (ScanPos >= p) return false;
  const long from = ScanPos == 0 ? 1 : ScanPos;
  const FixedText<60> name(
      line.chars.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(p - ScanPos)));
  if (name.IsBlankText()) return false;
  BlockStart block;
  block.line = block.first_line = line_number_;
  block.name = name.Clip();
  if (!EmbedNames.Insert(block.name, line_number_)) {
    block.first_line = EmbedNames.LineOf(block.name);
    if (ReportRepeats == 0) {
      if (events_ != nullptr) {
        block.reported = false;
        refused_open_ = true;
        events_->BlockStarted(block);
      }
      return false;
    }
  }
  if (EmbedCount == 0) {
    host_.StartProcedurePage();
  } else {
    host_.PrintBlankLine();
    host_.PrintBlankLine();
  }
  InEmbed = 1;
  ++EmbedCount;
  if (events_ != nullptr) events_->BlockStarted(block);
  return true;
}

void EmbedScanner::EndBlocks() {
  refused_open_ = false;
  if (events_ != nullptr) events_->BlockEnded(line_number_);
}

// Prints the current line of a block; false when the host asks to stop.
inline bool EmbedScanner::PrintLine() {
  // The stored characters only: the padding is blank anyway and need not be copied or clipped.
  // The cut goes to the host as it stands: a copy into LineText would gain nothing.
  const std::string_view text = Stored();
  const std::size_t from = static_cast<std::size_t>(PrintColumn - 1);
  const std::string_view cut = from < text.size() ? text.substr(from, 80) : std::string_view();
  if (PrintColumn == 2) PrintColumn = 1;
  return !host_.PrintEmbedLine(Clipped(cut));
}

void EmbedScanner::CloseProcedure() {
  if (EmbedCount != 0) {
    host_.PrintEmbedTotal(EmbedCount);
  } else if (!state_.ProcedureTitle.IsBlankText() && SkipEmpty == 0) {
    host_.StartProcedurePage();
    host_.PrintEmbedTotal(0);
  }
  EmbedCount = 0;
  state_.ProcedureTitle.Clear();
}

}  // namespace quillet
