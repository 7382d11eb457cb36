#include "embeds/interactive/interactive_report.h"

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "embeds/destination/destination.h"
#include "embeds/run/embed_report.h"
#include "platform/files/file_system.h"
#include "platform/os/system.h"
#include "platform/output/temp_report.h"
#include "platform/screen/output_wait.h"
#include "platform/screen/window_layer.h"
#include "viewer/message_window.h"

namespace quillet {

namespace {

enum ProgressField { kSpinnerField = 1, kPageField = 2, kLineField = 3 };

constexpr std::uint8_t kFrame = 0x71;
constexpr FieldColours kValueColours{0x7E};
constexpr int kStatusColumn = 10;
constexpr Attribute kStatusColour{0x07};

// The frame of the progress window and of the notice shown in its place, around `inside`.
std::vector<WindowItem> InProgressFrame(std::vector<WindowItem> inside) {
  std::vector<WindowItem> items = {
      item::Text(1, 1, "\xDB" + std::string(20, '\xDF') + "\xDB", kFrame),
      item::Text(2, 1, "\xDB", kFrame, 4),
      item::Text(2, 22, "\xDB", kFrame, 4),
  };
  items.insert(items.end(), inside.begin(), inside.end());
  items.push_back(item::Text(6, 1, "\xDB" + std::string(20, '\xDC') + "\xDB", kFrame));
  return items;
}

const WindowTable& ProgressWindowTable() {
  static const WindowTable table{
      .rows = 6,
      .columns = 22,
      .row = 19,
      .column = 30,
      .colour = 0x70,
      .items = InProgressFrame({
          item::Text(2, 4, "Generating Report", kFrame),
          item::Display(3, 12, 1, kValueColours).WithId(kSpinnerField),
          item::Text(4, 5, "Page:", kFrame),
          item::Display(4, 10, 6, kValueColours).WithId(kPageField),
          item::Text(5, 5, "Line:", kFrame),
          item::Display(5, 13, 3, kValueColours).WithId(kLineField),
      }),
  };
  return table;
}

enum StallField { kStalledDeviceField = 1 };

constexpr int kStallNameWidth = 20;

// Shown in the progress window's place while the output takes nothing for a while; the run
// itself shows no change then, and the user must learn why and how to stop it.
const WindowTable& StallNoticeTable() {
  static const WindowTable table{
      .rows = 6,
      .columns = 22,
      .row = 19,
      .column = 30,
      .colour = 0x70,
      .items = InProgressFrame({
          item::Text(2, 3, "Waiting for", kFrame),
          item::Display(3, 2, kStallNameWidth, kValueColours).WithId(kStalledDeviceField),
          item::Text(4, 3, "It takes no data.", 0x74),
          item::Text(5, 3, "Esc stops the run.", kFrame),
      }),
  };
  return table;
}

constexpr std::size_t kMessageWidth = 45;

// A name in `width` columns: its end when it does not fit, "\xAF" marking the cut.
std::string ShownName(std::string_view name, std::size_t width) {
  if (name.size() <= width) return std::string(name);
  return "\xAF" + std::string(name.substr(name.size() - (width - 1)));
}

// A number right-aligned in `width` columns, as the progress window shows it.
std::string RightAligned(long number, std::size_t width) {
  std::string text = std::to_string(number);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// The progress window, the status row and the Esc test of the running report.
class ProgressDisplay : public ReportProgress {
 public:
  ProgressDisplay(Screen& screen, SpinnerState& spinner)
      : screen_(screen),
        window_(screen, ProgressWindowTable()),
        stall_notice_(screen, StallNoticeTable()) {
    window_.Bind(kSpinnerField, BindText(spinner.SpinnerChar));
    window_.Bind(kPageField, {[this] { return RightAligned(PageNo, 6); }, {}});
    window_.Bind(kLineField, {[this] { return RightAligned(LineNo, 3); }, {}});
    stall_notice_.Bind(kStalledDeviceField, {[this] { return stalled_device_; }, {}});
  }

  // The output as the stall notice names it ("LPT2", a path, "lp").
  void SetDeviceName(std::string_view name) {
    const std::string shown = ShownName(name, kStallNameWidth);
    stalled_device_ = std::string((kStallNameWidth - shown.size()) / 2, ' ') + shown;
  }
  // Whether the user stopped the run with Esc while the output took nothing.
  bool StoppedWhileWaiting() const { return stopped_while_waiting_; }

  void Open() {
    ClearStatus();  // a note left by the run before
    window_.Open();
    window_.Display();
    // Shown at once: the first write may wait long for a slow printer.
    screen_.Present();
  }
  void Close() {
    EndStall();
    window_.Close();
    // The run is over: a name left under the windows would say it still reads that file.
    ClearStatus();
  }
  // Left on the bottom row once the run has ended, until the next run: what became of it.
  void LeaveNote(std::string_view note) {
    status_text_.assign(note.substr(0, CellGrid::kColumns - kStatusColumn + 1));
    WriteStatus();
    screen_.Present();
  }

  void ShowStatus(std::string_view status_text) override {
    EndStall();
    status_text_.assign(Clipped(status_text));
    WriteStatus();
    window_.Display(kSpinnerField, kLineField);  // whatever is presented is current
    screen_.RequestRedraw();
  }
  void SpinnerTurned() override {
    EndStall();
    if (!spin_.Due(false)) return;
    window_.Display(kSpinnerField);
    KeepStatusOnTheBottomRow();
    screen_.RequestRedraw();
  }
  void LinePrinted(long page_no, long line_no) override {
    EndStall();
    PageNo = page_no;
    LineNo = line_no;
    Refresh(false);
  }
  bool StopRequested() override {
    if (!look_.Due(false)) return false;
    return EscTyped();
  }
  // Asked while the output takes nothing: Esc stops the run then too, and the screen keeps
  // following the terminal.
  bool EscWhileWaiting() {
    if (wait_.Look(screen_.Clock().Now())) {
      stall_notice_.Open();
      stall_notice_.Display();
      screen_.Present();
    }
    if (EscTyped()) {
      stopped_while_waiting_ = true;
      return true;
    }
    screen_.RequestRedraw();
    return false;
  }
  // Redraws the spinner, page and line; without `force` only when the last redraw is old.
  void Refresh(bool force) {
    EndStall();
    if (!draw_.Due(force)) return;
    window_.Display(kSpinnerField, kLineField);
    KeepStatusOnTheBottomRow();
    screen_.RequestRedraw();
  }

  long PageNo = 0;
  long LineNo = 0;

 private:
  // Asking the terminal for keys and drawing the fields cost more than printing a line; a few
  // milliseconds between them are too short for a person to see. The first time always acts.
  class Pace {
   public:
    // The clock is read on every `calls_per_look`th call only.
    Pace(std::chrono::milliseconds interval, int calls_per_look)
        : interval_(interval), calls_per_look_(calls_per_look) {}
    bool Due(bool force) {
      if (!force && started_ && --calls_left_ > 0) return false;
      calls_left_ = calls_per_look_;
      const auto now = System().SteadyNow();
      if (!force && started_ && now - last_ < interval_) return false;
      started_ = true;
      last_ = now;
      return true;
    }

   private:
    std::chrono::milliseconds interval_;
    int calls_per_look_;
    int calls_left_ = calls_per_look_;
    bool started_ = false;
    std::chrono::steady_clock::time_point last_;
  };

  // Reads the keys typed so far; other keys are dropped.
  bool EscTyped() {
    // Events are taken one by one: a mouse event waiting must not make a key read block.
    while (screen_.KeyWaiting()) {
      const InputEvent event = screen_.WaitInput();
      if (event.kind != InputEvent::Kind::kKey) continue;
      screen_.SetLastKey(event.key);
      if (event.key == key::kEsc) return true;
    }
    KeepStatusOnTheBottomRow();  // a resize has been handled on the way
    return false;
  }

  // The display's bottom row: row 25 of a 25-line display. A 24-line display has no row that
  // the windows leave free (Main takes all of it), so the name is not shown there.
  void WriteStatus() {
    status_row_ = screen_.DisplayLines();
    if (status_row_ < CellGrid::kStandardRows) return;
    screen_.WriteText(status_row_, kStatusColumn, kStatusColour, status_text_);
  }
  void ClearStatus() {
    if (status_row_ >= CellGrid::kStandardRows && status_row_ <= screen_.DisplayLines()) {
      screen_.WriteText(status_row_, kStatusColumn, kStatusColour,
                        std::string(CellGrid::kColumns - kStatusColumn + 1, ' '));
    }
    status_text_.clear();
    status_row_ = 0;
  }
  // A resize moves the bottom row; the status goes with it.
  void KeepStatusOnTheBottomRow() {
    if (status_row_ != 0 && status_row_ != screen_.DisplayLines()) WriteStatus();
  }

  // The output takes data again (or the run ends): the progress shows again.
  void EndStall() {
    if (wait_.End()) stall_notice_.Close();
  }

  Screen& screen_;
  Window window_;
  Window stall_notice_;
  std::string stalled_device_;
  OutputWait wait_;
  bool stopped_while_waiting_ = false;
  std::string status_text_;
  int status_row_ = 0;  // where it was written; 0 before the first file
  // Reading the clock costs about as much as printing a line, so the line-by-line paces look
  // at it every 64th call; 64 lines take far less than an interval.
  static constexpr int kLinesPerLook = 64;
  Pace look_{std::chrono::milliseconds(5), kLinesPerLook};
  Pace draw_{std::chrono::milliseconds(10), kLinesPerLook};
  // The spinner hears only of its moves, a tenth of the lines. Its pace reads the clock at
  // every move: counting moves would sample the four characters in step, always showing "-".
  Pace spin_{std::chrono::milliseconds(10), 1};
};

// The procedure's frame: its variables, what it has opened, and its single exit path.
class ReportFrame {
 public:
  ReportFrame(Screen& screen, const EmbedReportParts& parts, const ReportActions& actions)
      : screen_(screen),
        parts_(parts),
        actions_(actions),
        progress_(screen, parts.Spinner),
        run_({.Scan = parts.Scan, .Spinner = parts.Spinner, .SkipEmpty = parts.SkipEmpty},
             progress_) {}
  ~ReportFrame() { DropTempCleanup(); }
  ReportFrame(const ReportFrame&) = delete;
  ReportFrame& operator=(const ReportFrame&) = delete;

  // Returns wherever the report ends; ExitReport then closes what is open.
  void Run();
  void ExitReport();

 private:
  // What the bottom row says of a stopped run.
  std::string StoppedNote() const;
  void Tell(std::string_view line1, const ErrorState& error);
  // Why the default printer cannot be reached.
  void TellPrinter(const ErrorState& error);
  void Show();
  // The named device, or the default printer with the user told why; false when nothing opened.
  bool OpenOutput(std::string_view device, OutputDevice& output);
  void DeleteTempReport();
  void DropTempCleanup() {
    if (temp_cleanup_ != 0) screen_.RemoveCleanup(std::exchange(temp_cleanup_, 0));
  }

  Screen& screen_;
  const EmbedReportParts& parts_;
  const ReportActions& actions_;
  ProgressDisplay progress_;
  std::unique_ptr<OutputSink> output_;  // outlives the run, which writes to it until it closes
  EmbedReportRun run_;
  bool report_open_ = false;
  bool stopped_ = false;     // Esc stopped the run
  std::string output_name_;  // as the user knows it: the port, the path
  std::string TempReportPath;
  int temp_cleanup_ = 0;  // the clean-up that removes the temporary file on a signal
};

void ReportFrame::Tell(std::string_view line1, const ErrorState& error) {
  MessageLineGroup& lines = parts_.Messages.MessageLines;
  lines[0] = line1;
  lines[1] = "Error " + std::to_string(error.code) + ": " + error.message;
  lines[2] = error.file;
  Show();
}

bool ReportFrame::OpenOutput(std::string_view device, OutputDevice& output) {
  ErrorState error;
  const bool named = !device.empty();
  if (named && actions_.open_device(device, output, error)) return true;
  ErrorState printer_error;
  const bool reached = actions_.open_default_printer(output, printer_error);
  if (named) {
    // The user learns where the report goes before it goes there.
    std::string cannot =
        std::string(kCannotOpen) + ShownName(device, kMessageWidth - kCannotOpen.size());
    // A port opens the device or file it stands for: that is what the user can correct.
    constexpr std::size_t kShortestShown = 8;
    if (!error.file.empty() && error.file != device &&
        cannot.size() + 2 + kShortestShown <= kMessageWidth) {
      cannot += ": " + ShownName(error.file, kMessageWidth - cannot.size() - 2);
    }
    parts_.Messages.MessageLines[0] = cannot;
    parts_.Messages.MessageLines[1] = "Error " + std::to_string(error.code) + ": " + error.message;
    parts_.Messages.MessageLines[2] = reached ? kGoesToDefaultPrinter : kNorTheDefaultPrinter;
    Show();
  }
  if (!reached) TellPrinter(printer_error);
  // A file that could not be written is not the report: the viewer would show what it held.
  if (reached) parts_.Destination.clear();
  return reached;
}

void ReportFrame::TellPrinter(const ErrorState& error) {
  if (!PrintCommandMissing(error)) {
    Tell(kReportCannotBeOpened, error);
    return;
  }
  MessageLineGroup& lines = parts_.Messages.MessageLines;
  lines[0] = kPrintCommandNotFound;
  lines[1] = "Error " + std::to_string(error.code) + ": " + error.message;
  lines[2] = kInstallOrSetPrinter;
  Show();
}

void ReportFrame::Show() {
  if (actions_.show_message) {
    actions_.show_message();
  } else {
    ShowMessage(screen_, parts_.Messages);
  }
}

void ReportFrame::DeleteTempReport() {
  ErrorState error;
  if (!quillet::DeleteTempReport(TempReportPath, error)) {
    parts_.Messages.MessageLines[0] = kCouldNotDeleteTemp;
    parts_.Messages.MessageLines[2] = TempReportPath;
    Show();
  }
  DropTempCleanup();
}

void ReportFrame::Run() {
  ResolvedDestination resolved = ResolveDestination(screen_, parts_.Destination, parts_.TaggedFiles,
                                                    parts_.Messages, actions_.destination);
  if (resolved.end_report) return;
  TempReportPath = resolved.TempReportPath;
  if (!TempReportPath.empty()) {
    temp_cleanup_ = screen_.AddCleanup([path = TempReportPath] {
      ErrorState ignored;
      quillet::DeleteTempReport(path, ignored);
    });
  }

  OutputDevice output = std::move(resolved.output);
  if (!output.IsOpen() && !OpenOutput(Clipped(resolved.ReportDevice), output)) return;
  output.SetStopCheck([this] { return progress_.EscWhileWaiting(); });
  progress_.SetDeviceName(output.Name());
  output_name_ = output.Name();
  output_ = MakeDeviceSink(std::move(output));
  if (!run_.Open(*output_)) {
    Tell(kReportCannotBeOpened, run_.OutputError());
    return;
  }
  report_open_ = true;
  progress_.PageNo = run_.PageNo();  // opening the report: page 0, line 1
  progress_.LineNo = run_.LineNo();
  progress_.Open();

  RunStatus status = run_.RunQueue(parts_.TaggedFiles);
  // An Esc that stopped a write to an output taking nothing is a stop like any other, not a
  // failure of the output.
  if (status == RunStatus::kStopped ||
      (status == RunStatus::kOutputFailed && progress_.StoppedWhileWaiting())) {
    stopped_ = true;  // a named file stays as far as it got
    return;
  }
  if (status == RunStatus::kDone) status = run_.EndReport();
  progress_.Refresh(true);
  report_open_ = false;
  const bool closed = run_.Close();
  progress_.Close();
  if (progress_.StoppedWhileWaiting()) {
    stopped_ = true;
    return;
  }
  if (status == RunStatus::kOutputFailed || !closed) {
    Tell(kReportNotWritten, run_.OutputError());
    if (!TempReportPath.empty()) DeleteTempReport();
    return;
  }

  if (actions_.view_file) actions_.view_file();
  if (!TempReportPath.empty()) DeleteTempReport();
}

void ReportFrame::ExitReport() {
  if (report_open_) {
    report_open_ = false;
    if (!run_.Close() && !progress_.StoppedWhileWaiting()) {
      progress_.Close();
      Tell(kReportNotWritten, run_.OutputError());
    }
  }
  progress_.Close();
  // Nothing will ever show the part of a screen report that a stopped run wrote.
  if (stopped_ && !TempReportPath.empty()) DeleteTempReport();
  DropTempCleanup();
  // No viewer follows a stopped run: without a word, the user could take it for done.
  if (stopped_) progress_.LeaveNote(StoppedNote());
}

std::string ReportFrame::StoppedNote() const {
  if (!TempReportPath.empty()) return std::string(kStoppedNotShown);
  const std::size_t room =
      CellGrid::kColumns - kStatusColumn + 1 - kStoppedBefore.size() - kStoppedAfter.size();
  return std::string(kStoppedBefore) + ShownName(output_name_, room) + std::string(kStoppedAfter);
}

}  // namespace

void EmbedReport(Screen& screen, const EmbedReportParts& parts, const ReportActions& actions) {
  ReportFrame frame(screen, parts, actions);
  frame.Run();
  frame.ExitReport();
}

}  // namespace quillet
