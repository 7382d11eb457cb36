/*
 * Reads a source file line by line and turns it into printed lines for the host and events for the
 * listener. The loop in ScanFile lets SkipOmitted pass comments and OMIT stretches, then picks the
 * header test, the block test or printing by the line's first character. InEmbed marks a block
 * whose lines are printed; a block with a repeated name leaves it false and is tracked by
 * repeat_open_ and showing_.
 */
#include "embeds/scan/plain_scanner.h"

#include <string>
#include <string_view>

#include "embeds/clarion/text_functions.h"

namespace quillet {
namespace {

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// All 200 characters of the line, padding included.
TextView Whole(const FixedText<200>& line) {
  return TextView(line.View());
}

}  // namespace

bool PlainScanner::ReadLine() {
  TextFile& file = state_.SourceFile;
  if (!file.ReadNext()) return false;
  ++line_;
  SourceLine() = file.Line();
  return true;
}

std::string PlainScanner::NextWord() {
  return std::string(NextToken(Whole(SourceLine()), ScanPos, TokenKind));
}

void PlainScanner::Turn() {
  TurnSpinner(spinner_, [this] { host_->SpinnerTurned(); });
}

ScanResult PlainScanner::ScanFile(ScanHost& host) {
  host_ = &host;
  TextFile& file = state_.SourceFile;
  file.Close();
  StatusText = "Processing " + state_.SourceName;
  host.ShowStatus(StatusText.Clip());
  Turn();
  if (!file.Open(state_.SourceName)) {
    host.StartProcedurePage();
    LineText = "*** Error: Failed to open the file. Error " + std::to_string(file.Error().code) +
               ": " + file.Error().message;
    host.PrintLineDetail(LineText.Clip());
    return ScanResult::kOpenFailed;
  }
  InEmbed = false;
  line_ = 0;
  repeat_open_ = showing_ = false;
  events_->FileOpened(state_.SourceName);
  EmbedNames.clear();
  state_.ProcedureTitle.Clear();
  EmbedCount = 0;
  file.SetToStart();

  for (;;) {
    // Turned once for each read of this loop, the one that finds the end included; reads made in
    // SkipOmitted turn nothing.
    Turn();
    if (!ReadLine()) break;
    if (ClipLength(Whole(SourceLine())) == 0) {
      if (InEmbed || showing_) PrintBlank();
      continue;
    }
    // The embed-start test takes the new line's length itself.
    if (!InEmbed) {
      // This may leave a later line in SourceLine, which the tests below then look at. Running out
      // of lines still closes the procedure; a stop returns with no total and no FileEnded.
      const Skipped skipped = SkipOmitted();
      if (skipped == Skipped::kReadFailed) break;
      if (skipped == Skipped::kStopped) return ScanResult::kStopped;
      // The line after a comment, in a repeated block shown, is a blank line of it.
      if (ClipLength(Whole(SourceLine())) == 0) {
        if (showing_) PrintBlank();
        continue;
      }
    }
    ScanPos = 1;
    const char c = SourceLine().At(1);
    if (!InEmbed) {
      bool go_on = true;
      if (IsLetter(c) || c == '_') {
        if (!TestProcedureHeader()) go_on = PrintIfShowing();
      } else if (IsBlank(c)) {
        go_on = TestEmbedStart();
      } else {
        go_on = PrintIfShowing();
      }
      if (!go_on) return ScanResult::kStopped;
    } else if (!IsBlank(c)) {
      // Only an indented ENDEMBED ends a block; one in column 1 is printed like any other line.
      if (!PrintLine()) return ScanResult::kStopped;
    } else {
      KeyWord = UpperAscii(NextWord());
      if (KeyWord == "ENDEMBED") {
        InEmbed = false;
        EndBlock();
      } else if (!PrintLine()) {
        return ScanResult::kStopped;
      }
    }
  }
  // The last procedure has no header after it to close it. A block still open here gets no
  // BlockEnded.
  CloseProcedure();
  events_->FileEnded(line_);
  return ScanResult::kFileDone;
}

PlainScanner::Skipped PlainScanner::SkipOmitted() {
  for (;;) {
    ScanPos = 1;
    OmitMark.OmitText = NextWord();
    if (UpperAscii(OmitMark.OmitText.Clip()) == "!") {
      if (!PrintIfShowing()) return Skipped::kStopped;
      if (!ReadLine()) return Skipped::kReadFailed;
      continue;
    }
    if (UpperAscii(OmitMark.OmitText.Clip()) != "OMIT") return Skipped::kOn;
    OmitMark.OmitText = NextWord();
    if (OmitMark.OmitText != "(") return Skipped::kOn;
    OmitMark.OmitText = NextWord();
    if (TokenKind != kStringToken) return Skipped::kOn;
    if (repeat_open_) EndBlock();
    // The token keeps its closing quote but not the opening one: 'END' arrives as END' with 4
    // characters, so 3 are compared. An empty terminator matches nothing, and the omission runs to
    // the end of the file.
    OmitMark.OmitLength = ClipLength(OmitMark.OmitText) - 1;
    const std::string terminator(
        OmitMark.OmitLength > 0
            ? OmitMark.OmitText.View().substr(0, static_cast<std::size_t>(OmitMark.OmitLength))
            : std::string_view());
    for (;;) {
      if (!ReadLine()) break;
      if (!terminator.empty() && SourceLine().View().find(terminator) != std::string_view::npos)
        break;
    }
    if (!ReadLine()) return Skipped::kReadFailed;
  }
}

bool PlainScanner::TestProcedureHeader() {
  LabelWord = NextWord();
  KeyWord = UpperAscii(NextWord());
  if (KeyWord != "PROCEDURE" && KeyWord != "FUNCTION") return false;
  if (repeat_open_) EndBlock();
  // Must come before the title is replaced, since it reads the old title and count.
  CloseProcedure();
  const std::string_view line = SourceLine().View();
  // 1-based positions; find works 0-based.
  const std::size_t from = static_cast<std::size_t>(ScanPos - 1);
  // Last column of the parameters: the first ')' from ScanPos, else the first blank, else 80. In
  // "Main PROCEDURE(STRING s)" ScanPos is 15 and p becomes 24, giving "Main(STRING s)".
  long p = 80;
  if (const std::size_t at = line.find(')', from); at != std::string_view::npos) {
    p = static_cast<long>(at) + 1;
  } else if (const std::size_t space = line.find(' ', from); space != std::string_view::npos) {
    p = static_cast<long>(space) + 1;
  }
  std::string title(LabelWord.Clip());
  std::string parameters;
  for (long i = ScanPos; i <= p; ++i) parameters += SourceLine().At(i);
  std::size_t lead = 0;
  while (lead < parameters.size() && IsBlank(parameters[lead])) ++lead;
  title += parameters.substr(lead);
  state_.ProcedureTitle = title;
  events_->ProcedureHeader(line_, state_.ProcedureTitle.Clip());
  return true;
}

bool PlainScanner::TestEmbedStart() {
  KeyWord = UpperAscii(NextWord());
  if (KeyWord != "EMBED") {
    if (KeyWord == "ENDEMBED" && repeat_open_) {
      EndBlock();
      return true;
    }
    return PrintIfShowing();
  }
  // ScanPos is just past the five letters, so EMBED in columns 3 to 7 gives 8 - 5 = 3. It stays
  // local until the name is accepted, because a rejected line in a shown block still prints from
  // that block's PrintColumn.
  const long column = ScanPos - 5;
  KeyWord = NextWord();
  if (KeyWord != "(") return PrintIfShowing();
  const TextView line = Whole(SourceLine());
  const long length = ClipLength(line);
  // The name stands between the fourth and fifth tilde: EMBED(~a~b~c~Name~) gives Name.
  for (int i = 0; i < 4; ++i) SkipPastText("~", line, ScanPos, length);
  SkipBlanks(line, ScanPos, length);
  const long p = FindText("~", line, ScanPos, length);
  if (ScanPos >= p) return PrintIfShowing();
  std::string name_chars;
  const long from = ScanPos == 0 ? 1 : ScanPos;
  for (long i = 0; i < p - ScanPos; ++i) name_chars += SourceLine().At(from + i);
  const FixedText<60> name(name_chars);
  if (name.IsBlankText()) return PrintIfShowing();
  if (repeat_open_) EndBlock();
  PrintColumn = column;
  BlockStart block;
  block.line = line_;
  block.name = name.Clip();
  const auto [first, added] = EmbedNames.emplace(std::string(name.Clip()), line_);
  block.first_line = first->second;
  if (!added) {
    repeat_open_ = true;
    if (!ReportRepeats) {
      block.reported = false;
      events_->BlockStarted(block);
      return true;
    }
    showing_ = true;
  }
  if (EmbedCount == 0) {
    host_->StartProcedurePage();
  } else {
    host_->PrintBlankLine();
    host_->PrintBlankLine();
  }
  InEmbed = !showing_;
  ++EmbedCount;
  events_->BlockStarted(block);
  return PrintLine();
}

bool PlainScanner::PrintLine() {
  std::string cut;
  for (long i = 0; i < 80; ++i) cut += SourceLine().At(PrintColumn + i);
  LineText = cut;
  std::string whole;
  for (long i = PrintColumn; i <= 200; ++i) whole += SourceLine().At(i);
  // Only the block's first line is printed from column 2; later ones start at column 1, so that
  // their first character is not lost.
  if (PrintColumn == 2) PrintColumn = 1;
  host_->PrintLineDetail(LineText.Clip());
  const bool stop = host_->EmbedLinePrinted();
  if (events_->WantsBlockLines()) events_->BlockLine(Clipped(whole));
  return !stop;
}

void PlainScanner::PrintBlank() {
  host_->PrintBlankLine();
  if (events_->WantsBlockLines()) events_->BlockLine({});
}

bool PlainScanner::PrintIfShowing() {
  return !showing_ || PrintLine();
}

void PlainScanner::EndBlock() {
  repeat_open_ = showing_ = false;
  events_->BlockEnded(line_);
}

// Runs at each header and at the file's end. Blocks before the first header are totalled too; with
// neither title nor blocks nothing is printed.
void PlainScanner::CloseProcedure() {
  if (EmbedCount != 0) {
    host_->PrintEmbedTotal(EmbedCount);
  } else if (!state_.ProcedureTitle.IsBlankText() && !SkipEmpty) {
    host_->StartProcedurePage();
    host_->PrintEmbedTotal(0);
  }
  EmbedCount = 0;
  state_.ProcedureTitle.Clear();
}

}  // namespace quillet
