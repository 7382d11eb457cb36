// The plain twin of the embed scanner, for the tests and the fuzz targets only: the scanner's
// rules read literally, a line at a time, over the source text functions, with no shortcut.
// Every line is copied into SourceLine and tokenized; whatever the program's scanner decides
// from a line's first characters, this one decides by its tokens. The two must agree byte for
// byte in the report they print.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "embeds/clarion/text_functions.h"
#include "embeds/scan/scanner.h"
#include "platform/base/fixed_text.h"

namespace quillet {

class PlainScanner {
 public:
  // `skip_empty` is the option "Skip procedures with no embeds".
  PlainScanner(ScanState& state, SpinnerState& spinner, std::uint8_t skip_empty)
      : state_(state), spinner_(spinner), SkipEmpty(skip_empty) {}

  // Scans the file named by SourceName into `host`, as EmbedScanner::ScanFile does.
  ScanResult ScanFile(ScanHost& host);

  // The scanner's variables; they live for the whole report run.
  std::uint8_t InEmbed = 0;
  long EmbedCount = 0;
  long PrintColumn = 0;
  long ScanPos = 0;
  long TokenKind = 0;
  FixedText<64> LabelWord;
  FixedText<60> KeyWord;
  struct {
    FixedText<32> OmitText;
    long OmitLength = 0;
  } OmitMark;
  std::set<std::string> EmbedNames;  // names without trailing blanks
  std::uint8_t ReportRepeats = 0;    // 1: a block whose name repeats is reported too
  FixedText<80> LineText;
  FixedText<70> StatusText;

 private:
  enum class Skipped { kOn, kReadFailed };
  // Reads the next line into SourceLine; false at the end or on an error.
  bool ReadLine();
  FixedText<200>& SourceLine() { return state_.SourceLine; }
  std::string NextWord();  // the next token of SourceLine
  void Turn();
  Skipped SkipOmitted();
  void TestProcedureHeader();
  // False when the host asked to stop after the printed line.
  bool TestEmbedStart();
  bool PrintLine();
  void CloseProcedure();

  ScanState& state_;
  SpinnerState& spinner_;
  std::uint8_t SkipEmpty;
  ScanHost* host_ = nullptr;
};

}  // namespace quillet
