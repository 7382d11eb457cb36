#include "embeds/scanner.h"

#include <algorithm>
#include <string>

#include "embeds/text_functions.h"

namespace quillet {
namespace {

bool IsLetter(char c) {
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

// The first non-blank character of `line`, or a blank when there is none. The first token of
// a line starts with it, so most lines are told apart without being tokenized.
char FirstNonBlank(std::string_view line) {
  for (char c : line) {
    if (!IsBlank(c)) return c;
  }
  return ' ';
}

bool MayStartWith(char first, char upper_letter) {
  return UpperAscii(first) == upper_letter;
}

}  // namespace

EmbedScanner::EmbedScanner(GlobalState& globals, ScanHost& host)
    : globals_(globals), host_(host), spinner_turned_([this] { host_.SpinnerTurned(); }) {}

void EmbedScanner::Spin() {
  TurnSpinner(globals_, spinner_turned_);
}

bool EmbedScanner::ReadLine() {
  if (!globals_.SourceFile.ReadNext()) return false;
  globals_.SourceLine = globals_.SourceFile.Line();
  return true;
}

std::string_view EmbedScanner::Token() {
  return NextToken(globals_.SourceLine, ScanPos, TokenKind);
}

ScanResult EmbedScanner::ScanFile() {
  TextFile& file = globals_.SourceFile;
  file.Close();
  StatusText = "Processing " + globals_.SourceName;
  host_.ShowStatus(StatusText.Clip());
  Spin();
  if (!file.Open(globals_.SourceName)) {
    host_.StartProcedurePage();
    LineText = "*** Error: Failed to open the file. Error " + std::to_string(file.Error().code) +
               ": " + file.Error().message;
    host_.PrintLineDetail(LineText.Clip());
    return ScanResult::kOpenFailed;
  }
  InEmbed = 0;
  EmbedNames.clear();
  globals_.ProcedureTitle.Clear();
  EmbedCount = 0;
  file.SetToStart();

  const FixedText<200>& line = globals_.SourceLine;
  for (;;) {
    Spin();
    if (!ReadLine()) break;
    if (line.ClipLength() == 0) {
      if (InEmbed == 1) host_.PrintBlankLine();
      continue;
    }
    if (InEmbed == 0 && !SkipOmitted()) break;
    ScanPos = 1;
    const char c = line.At(1);
    if (InEmbed == 0) {
      if (IsLetter(c) || c == '_') {
        TestProcedureHeader();
      } else if (IsBlank(c) && MayStartWith(FirstNonBlank(line.Clip()), 'E')) {
        if (TestEmbedStart() && !PrintLine()) return ScanResult::kStopped;
      }
      continue;
    }
    if (!IsBlank(c) || !MayStartWith(FirstNonBlank(line.Clip()), 'E')) {
      if (!PrintLine()) return ScanResult::kStopped;
      continue;
    }
    KeyWord = Token();
    if (IsKeyword(KeyWord.Clip(), 60, "ENDEMBED")) {
      InEmbed = 0;
    } else if (!PrintLine()) {
      return ScanResult::kStopped;
    }
  }
  CloseProcedure();
  return ScanResult::kFileDone;
}

// Skips comment lines and OMIT blocks; false when the file ended while skipping.
bool EmbedScanner::SkipOmitted() {
  const FixedText<200>& line = globals_.SourceLine;
  for (;;) {
    ScanPos = 1;
    const char first = FirstNonBlank(line.Clip());
    if (first != '!' && !MayStartWith(first, 'O')) return true;
    OmitMark.OmitText = Token();
    if (OmitMark.OmitText == "!") {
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
    while (ReadLine()) {
      if (!terminator.empty() && line.View().find(terminator) != std::string_view::npos) break;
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
  const std::string_view all = globals_.SourceLine.View();
  const std::size_t from = static_cast<std::size_t>(ScanPos - 1);
  std::size_t end = all.find(')', from);  // 0-based; the title runs up to and including it
  if (end == std::string_view::npos) end = all.find(' ', from);
  if (end == std::string_view::npos) end = 79;
  std::string title(LabelWord.Clip());
  if (end >= from) {  // an end before ScanPos leaves the parameter part empty
    std::string_view params = all.substr(from, end - from + 1);
    while (!params.empty() && IsBlank(params.front())) params.remove_prefix(1);
    title += params;
  }
  globals_.ProcedureTitle = title;
}

// Whether the line starts a new embed block; then the block has been opened.
bool EmbedScanner::TestEmbedStart() {
  const FixedText<200>& line = globals_.SourceLine;
  KeyWord = Token();
  if (!IsKeyword(KeyWord.Clip(), 60, "EMBED")) return false;
  PrintColumn = ScanPos - 5;
  KeyWord = Token();
  if (KeyWord != "(") return false;
  const long length = line.ClipLength();
  for (int i = 0; i < 4; ++i) SkipPastText("~", line, ScanPos, length);
  SkipBlanks(line, ScanPos, length);
  const long p = FindText("~", line, ScanPos, length);
  if (ScanPos >= p) return false;
  const long from = ScanPos == 0 ? 1 : ScanPos;
  const FixedText<60> name(line.View().substr(static_cast<std::size_t>(from - 1),
                                              static_cast<std::size_t>(p - ScanPos)));
  if (name.IsBlankText()) return false;
  if (!EmbedNames.emplace(name.Clip()).second) return false;
  if (EmbedCount == 0) {
    host_.StartProcedurePage();
  } else {
    host_.PrintBlankLine();
    host_.PrintBlankLine();
  }
  InEmbed = 1;
  ++EmbedCount;
  return true;
}

// Prints the current line of a block; false when the host asks to stop.
bool EmbedScanner::PrintLine() {
  // The stored characters only: the padding is blank anyway and need not be copied or clipped.
  const std::string_view text = globals_.SourceLine.Clip();
  const std::size_t from = static_cast<std::size_t>(PrintColumn - 1);
  LineText = from < text.size() ? text.substr(from, 80) : std::string_view();
  if (PrintColumn == 2) PrintColumn = 1;
  host_.PrintLineDetail(LineText.Clip());
  return !host_.EmbedLinePrinted();
}

void EmbedScanner::CloseProcedure() {
  if (EmbedCount != 0) {
    host_.PrintEmbedTotal(EmbedCount);
  } else if (!globals_.ProcedureTitle.IsBlankText() && globals_.SkipEmpty == 0) {
    host_.StartProcedurePage();
    host_.PrintEmbedTotal(0);
  }
  EmbedCount = 0;
  globals_.ProcedureTitle.Clear();
}

}  // namespace quillet
