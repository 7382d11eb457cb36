// embeds/scan/ owns the scanner and its plain twin for the tests. It uses embeds/writers,
// clarion and text and platform/files and below, never the run or a window.
//
// The embed scanner: reads one source file line by line, recognises procedure headers,
// comments, OMIT blocks and embed blocks, tells where they stand as ScanEvents and, when it
// prints, hands the report every line of every embed block, grouped by procedure, each embed
// reported once per file. The rules are one set for the report's two ways and for the locator
// (block_locator.h), which prints nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "embeds/clarion/embed_names.h"
#include "embeds/clarion/scan_events.h"
#include "embeds/clarion/scan_state.h"
#include "embeds/clarion/text_functions.h"
#include "platform/base/fixed_text.h"
#include "platform/files/text_file.h"

namespace quillet {

class SourceLineReader;
class TextReportWriter;

// What the scanner needs from the report run that it is a part of.
class ScanHost {
 public:
  virtual ~ScanHost() = default;
  // Shows "Processing " and the file name.
  virtual void ShowStatus(std::string_view status_text) = 0;
  // The spinner character changed: redraw the progress window.
  virtual void SpinnerTurned() = 0;
  virtual void StartProcedurePage() = 0;
  virtual void PrintLineDetail(std::string_view line_text) = 0;
  virtual void PrintBlankLine() = 0;
  virtual void PrintEmbedTotal(long embed_count) = 0;
  // An embed line was printed: refresh the progress display; true stops the whole report.
  virtual bool EmbedLinePrinted() = 0;
  // A block's line: PrintLineDetail, then EmbedLinePrinted. One call in place of two for the
  // lines that are most of what is printed; true stops the whole report.
  virtual bool PrintEmbedLine(std::string_view line_text) {
    PrintLineDetail(line_text);
    return EmbedLinePrinted();
  }
};

// Hears the report's calls of a scan and prints none: for a scan that only locates the blocks.
class UnprintedScanHost : public ScanHost {
 public:
  void ShowStatus(std::string_view) override {}
  void SpinnerTurned() override {}
  void StartProcedurePage() override {}
  void PrintLineDetail(std::string_view) override {}
  void PrintBlankLine() override {}
  void PrintEmbedTotal(long) override {}
  bool EmbedLinePrinted() override { return false; }
};

enum class ScanResult {
  kFileDone,    // read to its end
  kOpenFailed,  // its error page was printed
  kStopped,     // the host asked to stop after an embed line
};

class EmbedScanner {
 public:
  // `skip_empty` is the option "Skip procedures with no embeds".
  EmbedScanner(ScanState& state, SpinnerState& spinner, bool skip_empty, ScanHost& host);

  EmbedScanner(const EmbedScanner&) = delete;
  EmbedScanner& operator=(const EmbedScanner&) = delete;
  ~EmbedScanner();

  // Scans the file named by SourceName and prints what it contributes to the report.
  ScanResult ScanFile();
  // The same scan with the lines of blocks printed straight on `report`, which must be where the
  // host prints them too; the host hears EmbedLinePrinted once for each block of the file read
  // (64 KiB) that printed any, in place of once a line.
  ScanResult ScanFileDirect(TextReportWriter& report);
  // Where the events go; null (the default) for none. `events` must outlive the scans.
  void SetEvents(ScanEvents* events) { events_ = events != nullptr ? events : &no_events_; }

  // Scans the file named by SourceName for where its procedures and blocks stand and tells the
  // events alone, by the same rules as the report's scans: the host hears the status, the
  // spinner and the page calls, never a block's line. A consumer that wants the lines of
  // blocks hears them whole, a blank line as an empty one.
  ScanResult LocateBlocks();
  // LocateBlocks over `bytes`, the file as read whole: the same events, but for the lines of
  // blocks, which it never tells. Only the lines that can move the scan are read, found by a
  // search of the whole buffer for the keywords' letters and an OMIT block's terminator; the
  // lines between are counted, not read.
  ScanResult LocateBlocksIn(std::string_view bytes);

  // The procedure header's label, while its ProcedureHeader event is heard.
  std::string_view Label() const { return LabelWord.Clip(); }
  // A new report: no procedure has embeds printed yet.
  void StartReport() { EmbedCount = 0; }
  // Reports a block whose name the file has had already, as any other block; the interactive
  // program keeps the rule of one block per name.
  void SetReportRepeats(bool on) { ReportRepeats = on; }
  bool ReportsRepeats() const { return ReportRepeats; }

 private:
  // What the loop over a file's lines keeps from one line to the next, whichever way the file
  // is read.
  struct LineLoop {
    long line = 0;           // lines read so far
    long turns = 0;          // spinner turns owed for lines read, made once a block when direct
    bool omitting = false;   // in an OMIT block, up to the line that holds its terminator
    bool skip_read = false;  // the next read is the skipping's, which turns no spinner
    // Before each read, the one that finds the end included: whether it turns the spinner.
    bool ReadTurns() { return !std::exchange(skip_read, false); }
  };
  // The two ways a block's lines reach the report: through the host, which is told of each
  // (and may stop the report after it), or written in place into the text report's buffer.
  class HostPrinter;
  class DirectPrinter;
  // The locator's: nothing printed, the lines handed whole to the consumers that want them.
  class EventPrinter;
  // A block's line as the report prints it (`cut` to 80 columns) and from the same column to
  // its end (`whole`), for the consumers that compare or search the code.
  struct PrintedLine {
    std::string_view cut;
    std::string_view whole;
  };

  // The rules for one line read, `text`; false when the host asks to stop. Written once for
  // both ways; inlined, as the calls below it: a call for each line would cost a fifth of its
  // work, and the loop's state then stays in registers.
  template <class Printer>
  bool ScanLine(std::string_view text, LineLoop& loop, Printer& out);
  template <class Printer>
  bool ScanOutsideBlock(std::string_view text, std::string_view stored, std::size_t at,
                        LineLoop& loop, Printer& out);
  template <class Printer>
  bool ScanInsideBlock(std::string_view text, std::string_view stored, std::size_t at,
                       LineLoop& loop, Printer& out);
  // The line becomes the current one, whose variables the rules that follow set and read, and
  // the host may be called.
  template <class Printer>
  void TakeLine(std::string_view text, std::size_t clip, const LineLoop& loop, Printer& out);
  // The part of a block's line that the report prints, and the line from its column on.
  PrintedLine PrintedPart(std::string_view stored);
  // The loop over a file read a block (64 KiB) at a time, for the printers that need no call
  // after each line.
  template <class Printer>
  ScanResult ScanByBlocks(Printer& out);
  // After the lines of a block of the file read straight: the spinner's turns, and the
  // progress told of the lines printed; false when the reading is to end.
  template <class Printer>
  bool EndOfBlock(LineLoop& loop, Printer& out, bool& stopped);
  // Where LocateBlocksIn reads next at or after `from`, the start of a line: a place that may
  // hold a keyword's letters, or, `loop` omitting, the terminator; npos for none.
  std::size_t NextLineThatMayMove(std::string_view bytes, std::size_t from,
                                  const LineLoop& loop) const;
  // The last line read, `last`, is left in SourceLine; a file without lines leaves the line
  // before it.
  void KeepLastLine(std::string_view last, const LineLoop& loop);

  // Copies the current line into SourceLine, where its blank padding can be searched.
  void StoreLine();
  std::string_view Stored() const { return text_.substr(0, clip_); }
  // Turns the spinner once for a line read; most turns only count, which saves TurnSpinner's
  // division and call on nine lines in ten.
  void Spin() {
    if (quiet_turns_ > 0) {
      --quiet_turns_;
      ++spinner_.SpinnerCount;
      return;
    }
    SpinNow();
  }
  void SpinNow();
  std::string_view Token();
  enum class OmitLine { kNone, kComment, kBlock };
  // What the line whose first non-blank is at `at` is to the skipping: a comment, the start of
  // an OMIT block (its terminator then in omit_end_), or neither.
  OmitLine OmitStart(std::string_view stored, std::size_t at);
  // Whether the current line, inside an OMIT block, holds its terminator.
  bool HoldsOmitEnd();
  // Takes the line as a procedure header when its second token is the keyword: the last
  // procedure is closed and the new title set. False for any other line.
  bool TakeProcedureHeader();
  bool TestEmbedStart();
  // Whether the line is EMBED( as the tokenizer reads it; ScanPos is then after the "(".
  bool PastEmbedParenthesis();
  // The name between the "~" fields of an EMBED( line, `chars` its stored characters; empty
  // when it has none.
  std::string_view EmbedName(std::string_view chars);
  // Opens the block named `name`; true when its lines are printed (a repeated name's only when
  // repeats are, and then without the scan entering a block).
  bool OpenBlock(std::string_view name);
  void CloseProcedure();
  // The ENDEMBED of the block open, or the end of a repeated block at the current line.
  void EndBlock();
  // A repeated block open ends before the current line: a header, an OMIT or a block starts.
  void EndRepeat();
  // The start and end of a file's scan, as both ways have them; BeginFile is false when the
  // file did not open (its error page printed).
  bool BeginFile();
  void EndFile();
  // Turns the spinner once for each of `lines` lines read.
  void SpinLines(long lines);

  // The scanner's variables; they live for the whole report run.
  bool InEmbed = false;
  long EmbedCount = 0;
  long PrintColumn = 0;
  long ScanPos = 0;
  long TokenKind = 0;
  FixedText<64> LabelWord;
  FixedText<60> KeyWord;  // compared without regard to letter case
  struct {
    FixedText<32> OmitText;
    long OmitLength = 0;
  } OmitMark;
  EmbedNameSet EmbedNames;
  bool ReportRepeats = false;
  FixedText<80> LineText;
  FixedText<70> StatusText;

  ScanState& state_;
  SpinnerState& spinner_;
  bool SkipEmpty;
  ScanHost& host_;
  std::function<void()> spinner_turned_;
  // The current line as the file holds it; SourceLine gets it only when StoreLine is called,
  // which saves a 200-byte copy for most lines: they are told apart by their first characters.
  std::string_view text_;
  std::size_t clip_ = 0;          // text_'s length without trailing blanks
  std::int32_t quiet_turns_ = 0;  // spinner turns that only count; see QuietSpinnerTurns
  bool line_stored_ = true;
  ScanEvents no_events_;
  ScanEvents* events_ = &no_events_;  // never null: what the scan does cannot hang on a listener
  long line_number_ = 0;
  // A block whose name repeats is open; it is scanned as lines outside any block, and its
  // lines are printed (showing_repeat_) only when repeats are reported.
  bool repeat_open_ = false;
  bool showing_repeat_ = false;
  std::unique_ptr<SourceLineReader> reader_;  // for ScanFileDirect, made at its first use
  std::string_view omit_end_;  // the terminator of the OMIT block being skipped, in OmitMark
};

}  // namespace quillet
