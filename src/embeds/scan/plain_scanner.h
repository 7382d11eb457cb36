// The plain twin of the embed scanner, for the tests and the fuzz targets only: the scanner's
// rules read literally, a line at a time, over the source text functions, with no shortcut.
// Every line is copied into SourceLine and tokenized; whatever the program's scanner decides
// from a line's first characters, this one decides by its tokens. The two must agree byte for
// byte in the report they print, and in the events they tell.
#pragma once

#include <map>
#include <string>

#include "embeds/clarion/text_functions.h"
#include "embeds/scan/scanner.h"
#include "platform/base/fixed_text.h"

namespace quillet {

class PlainScanner {
 public:
  // `skip_empty` is the option "Skip procedures with no embeds".
  PlainScanner(ScanState& state, SpinnerState& spinner, bool skip_empty)
      : state_(state), spinner_(spinner), SkipEmpty(skip_empty) {}

  // Scans the file named by SourceName into `host`, as EmbedScanner::ScanFile does.
  ScanResult ScanFile(ScanHost& host);
  // Where the events go; null (the default) for none.
  void SetEvents(ScanEvents* events) { events_ = events != nullptr ? events : &no_events_; }

  // The scanner's variables; they live for the whole report run.
  bool InEmbed = false;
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
  std::map<std::string, long> EmbedNames;  // names without trailing blanks, and their first line
  bool ReportRepeats = false;              // a block whose name repeats is reported too
  FixedText<80> LineText;
  FixedText<70> StatusText;

 private:
  enum class Skipped { kOn, kReadFailed, kStopped };
  // Reads the next line into SourceLine; false at the end or on an error.
  bool ReadLine();
  FixedText<200>& SourceLine() { return state_.SourceLine; }
  std::string NextWord();  // the next token of SourceLine
  void Turn();
  Skipped SkipOmitted();
  // False for a line that is no header.
  bool TestProcedureHeader();
  // False when the host asked to stop after the printed line.
  bool TestEmbedStart();
  bool PrintLine();
  // A line of a repeated block shown is printed; false when the host asked to stop.
  bool PrintIfShowing();
  void PrintBlank();
  void EndBlock();
  void CloseProcedure();

  ScanState& state_;
  SpinnerState& spinner_;
  bool SkipEmpty;
  ScanHost* host_ = nullptr;
  ScanEvents no_events_;
  ScanEvents* events_ = &no_events_;
  long line_ = 0;  // lines read
  // A block whose name repeats is open, scanned as lines outside any block; its lines are
  // printed (showing_) when repeats are reported. A header, an OMIT or a block ends it.
  bool repeat_open_ = false;
  bool showing_ = false;
};

}  // namespace quillet
