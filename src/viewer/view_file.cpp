#include "viewer/view_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/fixed_text.h"
#include "platform/base/queues.h"
#include "platform/files/text_file.h"
#include "platform/output/devices.h"
#include "platform/output/report_service.h"
#include "platform/screen/output_wait.h"
#include "platform/screen/window_layer.h"
#include "viewer/message_window.h"
#include "viewer/view_search.h"

namespace quillet {

namespace {

using namespace viewer_field;

constexpr long long kLargeFileBytes = 150 * 1024;
constexpr long long kLongestLineBytes = 250;
constexpr long long kProgressEvery = 100;  // a progress step at line positions of this multiple
constexpr std::uint8_t kProgressMarkCount = 50;
constexpr char kProgressMark = 0x07;
constexpr int kViewerWidth = 255;
constexpr int kPrintedWidth = 80;
constexpr FieldColours kButtonColours{0x17, 0x47, 0x18, 0x1F, 0x4F};
// Matches of the text last found, on every shown line: black on cyan stands apart from the
// list's black and blue on light grey, on the highlighted line as well.
constexpr Attribute kMatchColour{0x30};
constexpr std::uint8_t kCurrentLineColour = 0x0F;
constexpr int kStatusWidth = 80;
// Longer than the terminal's escape delay, too short for a person to notice.
constexpr std::chrono::milliseconds kEscOnItsWay{40};
constexpr int kTypeAheadLimit = 256;
constexpr char kFindPrompt[] = "Find: ";
constexpr char kFindBackwardPrompt[] = "Find backward: ";
constexpr char kNotFound[] = "Not found: ";
constexpr char kWrappedForward[] = "Passed the end, went on from the top";
constexpr char kWrappedBackward[] = "Passed the start, went on from the bottom";
constexpr char kNothingToFind[] = "No text to find yet: press / to give one";
constexpr KeyCode kCtrlC = 0x03;  // Esc, in a terminal in raw mode
constexpr KeyCode kCtrlF = 0x06;
constexpr KeyCode kCtrlG = 0x07;
constexpr KeyCode kF3 = key::kF1 + 2;
constexpr KeyCode kShiftF3 = key::kShiftF1 + 2;

// The keys that find text and go to pages; they are the viewer's own, not the list's.
bool IsViewerKey(KeyCode code) {
  switch (code) {
    case '/':
    case '?':
    case 'n':
    case 'N':
    case 'g':
    case ']':
    case '[':
    case kCtrlF:
    case kCtrlG:
    case kF3:
    case kShiftF3:
      return true;
    default:
      return false;
  }
}

const WindowTable& BackdropTable() {
  static const WindowTable table{
      .rows = 25,
      .columns = 80,
      .stretch_row = 10,
      .items = {},  // it only learns the display's size
  };
  return table;
}

const WindowTable& ViewerTable() {
  static const WindowTable table = [] {
    WindowTable s;
    s.rows = 25;
    s.columns = 80;
    s.row = 1;
    s.column = 1;
    s.colour = 0x71;
    s.stretch_row = 10;
    // The current line is a bar across the row, so that it shows on a blank line too, and in
    // normal video where a terminal without colour reverses the window.
    WindowItem list = item::List(1, 1, 22, 80, {0x70, 0x71, 0x78, 0, 0, kCurrentLineColour});
    list.vertical_bar = true;
    list.horizontal_bar = true;
    list.entry_width = kViewerWidth;
    list.immediate = true;  // so a key typed while loading is handled and loading goes on
    s.items = {
        list.WithId(kList),
        item::Prompt(23, 7, "Print to:", {0x71, 0x74, 0x77, 0x7F, 0x7F}),
        item::RadioGroup(23, 7,
                         {{"LPT1", 0, 17},
                          {"LPT2", 0, 27},
                          {"LPT3", 0, 37},
                          {"LPT4", 0, 47},
                          {"COM1", 0, 57},
                          {"COM2", 0, 67}},
                         {0x71, 0x7E, 0x77, 0x7E, 0x7F})
            .WithId(kPrintDevice),
        item::Display(23, 1, 80, {0x7E, 0x07, 0x77}).WithId(kStatusLine),
        item::Button(24, 4, " 25/50 &Mode |", kButtonColours).WithId(kMode),
        item::Button(24, 37, " &Print ", kButtonColours).WithId(kPrint),
        item::Button(24, 70, " E&xit |", kButtonColours, key::kEsc).WithId(kExit),
    };
    return s;
  }();
  return table;
}

// ViewLines: the queue of loaded lines, one entry per line. The texts lie end to end in one
// store and each entry holds where its line ends there (the line starts where the one before
// ends), so a line costs its own length and 4 bytes, not 255 bytes.
class ViewLineQueue : public ListSource {
 public:
  using LineEnd = std::uint32_t;

  // Room for a file of `bytes`: its text, and its lines, which take 2 bytes at least.
  void Reserve(long long bytes) {
    const long long most = Queue<LineEnd>::kMaxEntries * static_cast<long long>(kViewerWidth);
    try {
      text_.reserve(static_cast<std::size_t>(std::clamp(bytes, 0LL, most)));
    } catch (const std::bad_alloc&) {
      // Growing line by line still works, or ends in the queue's own memory error.
    }
    ends_.Reserve(
        static_cast<long>(std::min<long long>(bytes / 2 + 1, Queue<LineEnd>::kMaxEntries)));
  }

  // Appends one line; false with the queue's code 8 when it is full or memory runs out.
  bool Append(std::string_view line) {
    const std::size_t at = text_.size();
    try {
      text_.append(line);
    } catch (const std::bad_alloc&) {
      error_.Set(kQueueFull, "Not enough memory");
      return false;
    }
    ends_.buffer = static_cast<LineEnd>(text_.size());
    if (!ends_.Append()) {
      text_.resize(at);
      error_ = ends_.Error();
      return false;
    }
    pages_.Note(ends_.Count(), line);
    widest_ = std::max(widest_, static_cast<int>(Clipped(line).size()));
    error_.Clear();
    return true;
  }

  // Pages of the lines appended, found as they come.
  const PageIndex& Pages() const { return pages_; }

  // The text of entry `position`; false with code 30 when there is none.
  bool Fetch(long position, std::string_view& line) {
    if (!ends_.Fetch(position)) {
      error_ = ends_.Error();
      return false;
    }
    line = Text(position);
    error_.Clear();
    return true;
  }

  void Free() {
    ends_.Free();
    std::string().swap(text_);
    pages_.Clear();
    widest_ = 0;
  }

  const ErrorState& Error() const { return error_; }

  long Count() const override { return ends_.Count(); }
  std::string_view Row(long position, std::string& /*scratch*/) const override {
    return Text(position);
  }
  // The longest line loaded, without its trailing blanks: sideways scrolling ends there.
  int Width() const override { return widest_; }

 private:
  std::string_view Text(long position) const {
    const LineEnd start = position > 1 ? ends_[position - 1] : 0;
    return std::string_view(text_).substr(start, ends_[position] - start);
  }

  Queue<LineEnd> ends_;
  std::string text_;
  PageIndex pages_;
  ErrorState error_;
  int widest_ = 0;
};

// The print layout's output: the chosen port, or the default printer when the port cannot be
// opened (the report service's rule).
class PrintDeviceSink : public OutputSink {
 public:
  PrintDeviceSink(std::string_view device, std::function<bool()> stop)
      : device_name_(Clipped(device)) {
    output_.SetStopCheck(std::move(stop));
  }
  std::string Name() const override { return output_.IsOpen() ? output_.Name() : device_name_; }
  bool Open(ErrorState& error) override { return output_.OpenReport(device_name_, error); }
  bool Write(std::string_view bytes, ErrorState& error) override {
    return output_.Write(bytes, error);
  }
  bool Close(ErrorState& error) override { return output_.Close(error); }

 private:
  std::string device_name_;
  OutputDevice output_;
};

class Viewer {
 public:
  Viewer(Screen& screen, std::string_view destination, MessageState& messages)
      : screen_(screen),
        Destination(destination),
        messages_(messages),
        backdrop_(screen, BackdropTable()),
        window_(screen, ViewerTable()) {
    window_.Bind(kList, ViewLines);
    window_.Bind(kPrintDevice, BindText(PrintDevice));
    window_.Bind(kStatusLine, BindText(StatusLine));
  }

  void Run() {
    if (Start() && Load()) {
      ShowViewing();
      window_.Display();
      PrintDevice.Clear();
      window_.Select(kList);
      // What was typed after a find or go key while loading is read now, in order.
      for (auto event = deferred_.rbegin(); event != deferred_.rend(); ++event)
        screen_.PushBackInput(*event);
      deferred_.clear();
      EventLoop();
    }
    Leave();
  }

 private:
  // Opens the file and the windows; false when there is nothing to show.
  bool Start() {
    if (Clipped(Destination).empty()) return false;
    ViewedFile.Open(Destination);
    if (CheckFileError(screen_, ViewedFile.Error(), "Cannot Locate Selected File") == 1) {
      return false;
    }
    if (ViewedFile.Size() > kLargeFileBytes) {
      Message("This is a large file and may take a while", "to load.  You may press the Esc key",
              "while it loads to view the part read.");
    }
    if (screen_.TextMode()) backdrop_.Open();
    EntryRows = static_cast<std::uint8_t>(screen_.WindowRows());
    EntryCols = static_cast<std::uint8_t>(screen_.WindowColumns());
    window_.Open();
    ShowWhetherModeCanSwitch();
    window_.Disable(kPrintDevice);
    return true;
  }

  // Reads the lines into ViewLines, keys acting on the list between lines; false when the
  // file cannot be shown at all.
  bool Load() {
    FirstPagePending = 1;
    const long long file_bytes = ViewedFile.Size();
    ViewLines.Reserve(file_bytes);
    ViewedFile.SetToStart();
    while (ViewedFile.ReadNext()) {
      if (ViewedFile.Size() > kLongestLineBytes) {
        Message("The line length is greater than 250.", "The selected file is not an ASCII file.",
                "No view on this file is available.");
        return false;
      }
      if (ViewedFile.Position() % kProgressEvery == 0) ProgressStepShown();
      if (!ViewLines.Append(ViewedFile.Line())) {
        const ErrorState& error = ViewLines.Error();
        // What is shown and what is left out, here and in the status line while viewing.
        cut_ = true;
        Message("Error: " + std::to_string(error.code) + " " + error.message,
                "This file is too large to be read into memory.",
                "Only the first " + std::to_string(ViewLines.Count()) + " lines are shown.");
        break;
      }
      if (FirstPagePending == 1 && ViewLines.Count() == window_.Rows()) {
        FirstPagePending = 0;
        window_.Display(kList);
        screen_.Present();
      }
      while (screen_.KeyWaiting() && screen_.LastKey() != key::kEsc) TakeLoadingInput();
      if (screen_.LastKey() == key::kEsc) {
        // What was read is shown; the status line says that the rest is not.
        cut_ = ViewedFile.Position() + ViewedFile.Size() - 1 < file_bytes;
        break;
      }
    }
    return true;
  }

  void ProgressStepShown() {
    ++ProgressStep;
    StatusLine = ReadingText();
    if (ProgressStep == kProgressMarkCount) {
      ProgressStep = 1;
      StatusLine = " Reading File:";
    }
    window_.Display(kStatusLine);
    screen_.RequestRedraw();
  }

  // " Reading File: " and the first ProgressStep marks.
  std::string_view ReadingText() {
    if (reading_text_.empty())
      reading_text_ = " Reading File: " + std::string(ProgressMarks.View());
    return std::string_view(reading_text_).substr(0, 15 + ProgressStep);
  }

  void ShowViewing() {
    StatusLine =
        StatusText("Viewing: ", Clipped(Destination),
                   PositionText(window_.Choice(kList), ViewLines.Count(), ViewLines.Pages()) +
                       (cut_ ? " (file cut)" : ""),
                   kStatusWidth);
  }

  void EventLoop() {
    for (;;) {
      const AcceptResult done = NextCompleted();
      switch (done.field) {
        case kExit:
          return;
        case kMode:
          SwitchLineCount();
          break;
        case kPrint:
          Print();
          break;
        case kPrintDevice:
          DeviceChosen();
          break;
        default:
          break;
      }
      ShowWhereYouAre();
    }
  }

  // The status line's position follows the highlight, and the list's marks its redraws.
  void ShowWhereYouAre() {
    ShowWhetherModeCanSwitch();
    if (window_.IsEnabled(kStatusLine) && !transient_) {
      ShowViewing();
      window_.Display(kStatusLine);
    }
    MarkMatches();
  }

  // The next completed field of the viewing state. The viewer reads each key first: its own
  // keys find and go, and the window takes the others one at a time, so that it never waits
  // past a key the viewer should have seen.
  AcceptResult NextCompleted() {
    for (;;) {
      if (window_.IsEnabled(kPrintDevice)) return window_.Accept();  // choosing a device
      const InputEvent event = screen_.WaitInput();
      if (event.kind != InputEvent::Kind::kKey && event.kind != InputEvent::Kind::kMouse) continue;
      if (transient_ &&
          (event.kind == InputEvent::Kind::kKey || event.mouse != MouseAction::kRelease)) {
        transient_ = false;
        ShowWhereYouAre();
      }
      if (event.kind == InputEvent::Kind::kKey && IsViewerKey(event.key)) {
        screen_.SetLastKey(event.key);
        ViewerKey(event.key);
        continue;
      }
      // A pager's way out; in the find prompt it is a letter like any other.
      if (event.kind == InputEvent::Kind::kKey && event.key == 'q') {
        screen_.SetLastKey(event.key);
        return {kExit, event.key, 0};
      }
      if (std::optional<AcceptResult> done = window_.AcceptEvent(event)) return *done;
      ShowWhereYouAre();  // a click on a scroll bar moves the list without completing it
    }
  }

  // While loading: a find or go key waits, with everything typed after it, until the loading
  // has finished; Esc still stops the loading. Other keys act on the list at once.
  void TakeLoadingInput() {
    const InputEvent event = screen_.WaitInput();
    const bool key = event.kind == InputEvent::Kind::kKey;
    if (key && event.key == key::kEsc && !deferred_.empty()) {
      screen_.SetLastKey(key::kEsc);
      return;
    }
    if (!deferred_.empty() || (key && IsViewerKey(event.key))) {
      deferred_.push_back(event);
      return;
    }
    window_.Select(kList);
    window_.AcceptEvent(event);
  }

  int ListTextRows() const { return window_.Rows() - 4; }
  static int ListTextColumns() { return 79; }

  void ViewerKey(KeyCode code) {
    switch (code) {
      case '/':
      case kCtrlF:
        Find(SearchDirection::kForward, true);
        break;
      case '?':
        Find(SearchDirection::kBackward, true);
        break;
      case 'n':
      case kF3:
        Find(SearchDirection::kForward, false);
        break;
      case 'N':
      case kShiftF3:
        Find(SearchDirection::kBackward, false);
        break;
      case 'g':
      case kCtrlG:
        GoToPage();
        break;
      case ']':
        ShowPage(ViewLines.Pages().PageOf(window_.Choice(kList)) + 1);
        break;
      case '[':
        ShowPage(ViewLines.Pages().PageOf(window_.Choice(kList)) - 1);
        break;
      default:
        break;
    }
    ShowWhereYouAre();
  }

  void Find(SearchDirection direction, bool ask) {
    if (ask) {
      std::string text;
      const char* prompt =
          direction == SearchDirection::kForward ? kFindPrompt : kFindBackwardPrompt;
      if (!AskText(prompt, text, last_find_, false) || text.empty()) return;
      last_find_ = text;
    }
    if (last_find_.empty()) {
      Tell(kNothingToFind, true);
      return;
    }
    search_.emplace(last_find_);
    const SearchResult found = FindLine(ViewLines, *search_, window_.Choice(kList), direction);
    if (found.line == 0) {
      Tell(kNotFound + last_find_, true);
      return;
    }
    ShowMatch(found);
    if (found.wrapped)
      Tell(direction == SearchDirection::kForward ? kWrappedForward : kWrappedBackward, false);
  }

  // The found line highlighted, its match left where it shows, else about the middle of the
  // view.
  void ShowMatch(const SearchResult& found) {
    window_.Select(kList, found.line);
    const int start = static_cast<int>(found.column);
    const int length = static_cast<int>(last_find_.size());
    const int offset = window_.ListColumnOffset(kList);
    if (start >= offset && start + length <= offset + ListTextColumns()) return;
    window_.ScrollListTo(kList, window_.ListTop(kList), start + length / 2 - ListTextColumns() / 2);
  }

  void GoToPage() {
    const long pages = ViewLines.Pages().Count();
    std::string digits;
    const std::string prompt = "Go to page (1-" + std::to_string(pages) + "): ";
    if (!AskText(prompt, digits, {}, true) || digits.empty()) return;
    long page = pages;  // a number too long to hold is past the last page
    std::from_chars(digits.data(), digits.data() + digits.size(), page);
    ShowPage(page);
  }

  // The page's first line highlighted at the top of the view (as near as the list's end
  // allows).
  void ShowPage(long page) {
    const long count = ViewLines.Count();
    if (count == 0) return;
    const long first = ViewLines.Pages().FirstLine(page);
    window_.Select(kList, first);
    window_.ScrollListTo(kList, first, window_.ListColumnOffset(kList));
  }

  // A line of text typed in the status line's place; false when Esc left it. Up brings back
  // `recalled`. `digits` takes only digits.
  bool AskText(std::string_view prompt, std::string& text, std::string_view recalled, bool digits) {
    const std::size_t longest = kStatusWidth - prompt.size() - 1;
    std::size_t cursor = text.size();
    const int row = window_.Top() + window_.FieldRow(kStatusLine) - 1;
    const int column = window_.Left() + window_.FieldColumn(kStatusLine) - 1;
    bool accepted = false;
    for (;;) {
      StatusLine = std::string(prompt) + text;
      window_.Display(kStatusLine);
      screen_.SetCursor(row, column + static_cast<int>(prompt.size() + cursor));
      const InputEvent event = screen_.WaitInput();
      if (event.kind != InputEvent::Kind::kKey) continue;
      const KeyCode code = event.key;
      if (code == key::kEsc || code == kCtrlC) break;
      if (code == key::kEnter) {
        accepted = true;
        break;
      }
      if (code == key::kUp && !recalled.empty()) {
        text = recalled.substr(0, longest);
        cursor = text.size();
      } else if (code == key::kBackspace && cursor > 0) {
        text.erase(--cursor, 1);
      } else if (code == key::kDelete && cursor < text.size()) {
        text.erase(cursor, 1);
      } else if (code == key::kLeft && cursor > 0) {
        --cursor;
      } else if (code == key::kRight && cursor < text.size()) {
        ++cursor;
      } else if (code == key::kHome) {
        cursor = 0;
      } else if (code == key::kEnd) {
        cursor = text.size();
      } else if (code >= 0x20 && code <= 0xFF && text.size() < longest &&
                 (!digits || (code >= '0' && code <= '9'))) {
        text.insert(cursor++, 1, static_cast<char>(code));
      }
    }
    screen_.SetCursor(0, 0);
    ShowViewing();
    window_.Display(kStatusLine);
    return accepted;
  }

  // A message in the status line's place until the next key; `bell` for a failure.
  void Tell(const std::string& text, bool bell) {
    StatusLine = text;
    window_.Display(kStatusLine);
    transient_ = true;
    if (bell) screen_.Beep(messages_.BeepFrequency, 1);
  }

  // Every match of the text last found on the shown lines, in its colour, over the list as the
  // window drew it.
  void MarkMatches() {
    if (!search_ || !window_.IsOpen()) return;
    const Attribute colour = screen_.DrawnColour(kMatchColour);
    const long top = window_.ListTop(kList), count = ViewLines.Count();
    const int screen_top = window_.Top() + window_.FieldRow(kList) - 1;
    const int screen_left = window_.Left() + window_.FieldColumn(kList) - 1;
    const auto shown_from = static_cast<std::size_t>(window_.ListColumnOffset(kList));
    const std::size_t shown_to = shown_from + static_cast<std::size_t>(ListTextColumns());
    const std::size_t length = search_->Text().size();
    std::string scratch;
    for (int r = 0; r < ListTextRows() && top + r <= count; ++r) {
      const std::string_view line = ViewLines.Row(top + r, scratch);
      for (std::size_t at = search_->FindIn(line); at != std::string_view::npos && at < shown_to;
           at = search_->FindIn(line, at + length)) {
        for (std::size_t c = std::max(at, shown_from); c < std::min(at + length, shown_to); ++c) {
          screen_.CellAt(screen_top + r, screen_left + static_cast<int>(c - shown_from)).attr =
              colour.value;
        }
      }
    }
  }

  // Mode is drawn disabled where it would change nothing: not in text mode, or on a terminal
  // with no more rows than the display has already at 25 lines. A resize may change that.
  void ShowWhetherModeCanSwitch() {
    const bool can =
        screen_.TextMode() && screen_.MostDisplayLines() > std::min(screen_.DisplayLines(), 25);
    if (can == window_.IsEnabled(kMode)) return;
    if (can) {
      window_.Enable(kMode);
    } else {
      window_.Disable(kMode);
    }
    window_.Display(kMode);
  }

  void SwitchLineCount() {
    const bool on_25_lines = screen_.WindowRows() == 25;
    window_.Close();
    // The choice holds, as far as the terminal shows it, until the viewer is left.
    screen_.KeepDisplayLines(on_25_lines ? 50 : 25);
    if (on_25_lines) {
      screen_.SetDisplayLines(50);
    } else {
      screen_.SetDisplayLines(25);
      screen_.ResizeScreenArea(25, 80);
      screen_.ResetFont();
    }
    window_.Open();
    window_.Disable(kPrintDevice);
    ShowWhetherModeCanSwitch();
    screen_.PlaceMouse(window_.Top() + window_.FieldRow(kMode) - 1,
                       window_.Left() + window_.FieldColumn(kMode) - 1);
    window_.Display();
    PrintDevice.Clear();
  }

  void Print() {
    if (PrintDevice.IsBlankText()) {
      // Hidden in its grey on grey, the text would still show between the radios where colour
      // is missing.
      StatusLine.Clear();
      window_.Disable(kStatusLine);
      window_.Enable(kPrintDevice);
      window_.Select(kPrintDevice);
      return;
    }
    ErrorState not_ready;
    if (!DeviceReady(PrintDevice.View(), not_ready)) {
      const std::string first = std::string(PrintDevice.Clip()) + " is not ready.";
      if (PrintCommandMissing(not_ready)) {
        // LPT1 standing for the default printer, and no spooler to take it.
        Message(first, kPrintCommandNotFound, "Set QUILLET_LPT1 or QUILLET_PRINTER.");
      } else if (not_ready.code == ENOENT) {
        // A port is opened, never created: the device or the file must be there.
        Message(first, "Its device or file does not exist:", MessageTail(not_ready.file));
      } else if (PrintDevice.Clip().starts_with("COM")) {
        // A serial port has no printer status to tell of: its device and the system's reason
        // are what there is to correct.
        Message(first, MessageTail(not_ready.file + ": " + not_ready.message),
                "Be sure it is attached and try again.");
      } else {
        Message(first, "Be sure the Printer is online and attached to",
                "the specified device and try again.");
      }
      PrintDevice.Clear();
      return;
    }
    StatusLine = StatusText("Printing: ", Clipped(Destination), {}, kStatusWidth);
    window_.Display(kStatusLine);
    screen_.Present();  // shown for the whole printout, however soon after a key it starts
    const std::string device(PrintDevice.Clip());
    const long printed = PrintLines();
    ShowViewing();
    window_.Display(kStatusLine);
    // Said until the next key: how many lines went where, and whether that was all of them.
    if (printed >= 0) Tell(PrintedText(printed, device), false);
    PrintDevice.Clear();
  }

  std::string PrintedText(long printed, std::string_view device) const {
    const long count = ViewLines.Count();
    const std::string lines = std::to_string(printed) + (printed == 1 ? " line" : " lines");
    if (printed == count) return " Printed " + lines + " on " + std::string(device) + ".";
    return " Stopped: " + lines + " of " + std::to_string(count) + " printed on " +
           std::string(device) + ".";
  }

  // Every line through the print layout, Esc stopping between lines. The lines printed, or -1
  // when a failure has been told.
  long PrintLines() {
    const std::string device(PrintDevice.Clip());  // Esc blanks PrintDevice on the way
    PrintDeviceSink output(device, [this, &device] { return EscWhilePrinterWaits(device); });
    PagedReport ViewPrint(PrintLayout());
    if (!ViewPrint.Open(output)) {
      PrintFailed(device, ViewPrint.Error(),
                  PrintCommandMissing(ViewPrint.Error()) ? kPrintCommandNotFound
                                                         : "No printer could be reached.");
      return -1;
    }
    bool sent = true;
    long printed = 0;
    for (long entry = 1; entry <= ViewLines.Count(); ++entry) {
      if (!ViewLines.Fetch(entry, ViewLine)) break;
      if (!ViewPrint.Print(kPrintedLine)) {
        sent = false;
        break;
      }
      ++printed;
      PrinterTakesDataAgain();
      if (screen_.KeyWaiting()) {
        // Esc stops; other keys act on the list as they do while loading, and a key that
        // completes no field does not hold the printout up.
        const InputEvent event = screen_.WaitInput();
        if (event.kind == InputEvent::Kind::kKey && event.key == key::kEsc) {
          screen_.SetLastKey(key::kEsc);
          PrintDevice.Clear();
          break;
        }
        if (event.kind != InputEvent::Kind::kKey || !IsViewerKey(event.key))
          window_.AcceptEvent(event);
      }
    }
    const bool closed = ViewPrint.Close();
    PrinterTakesDataAgain();
    DropEscTypedDuringThePrintout();
    // The user's own stop of a printer that took nothing is no failure to tell of.
    if (std::exchange(stopped_while_waiting_, false)) return printed;
    // A write error that the buffer held back shows at the close.
    if (!closed || !sent) {
      PrintFailed(device, ViewPrint.Error(), "Not every line was printed.");
      return -1;
    }
    return printed;
  }

  // A key typed while the printout ran belongs to it: an Esc that came too late to stop it
  // must not press Exit. One still on its way from the terminal (its escape delay) is waited
  // for a moment. Other input is kept, in order.
  void DropEscTypedDuringThePrintout() {
    std::vector<InputEvent> kept;
    for (int look = 0; look < 2; ++look) {
      if (look == 1) screen_.Clock().Sleep(kEscOnItsWay);
      // Bounded: what a person typed is soon read, and input that never ends must not hang.
      for (int taken = 0; taken < kTypeAheadLimit && screen_.KeyWaiting(); ++taken) {
        const InputEvent event = screen_.WaitInput();
        if (event.kind != InputEvent::Kind::kKey || event.key != key::kEsc) kept.push_back(event);
      }
    }
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) screen_.PushBackInput(*it);
  }

  // While the printer takes nothing: whether Esc was typed. Other input is kept for later.
  // A wait that lasts is told in the status line, with the way to stop.
  bool EscWhilePrinterWaits(std::string_view device) {
    if (printer_wait_.Look(screen_.Clock().Now())) {
      StatusLine =
          " Waiting for " + std::string(device) + ", which takes no data. Esc stops the printout.";
      window_.Display(kStatusLine);
      screen_.Present();
    }
    std::vector<InputEvent> kept;
    bool esc = false;
    while (!esc && screen_.KeyWaiting()) {
      const InputEvent event = screen_.WaitInput();
      esc = event.kind == InputEvent::Kind::kKey && event.key == key::kEsc;
      if (!esc) kept.push_back(event);
    }
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) screen_.PushBackInput(*it);
    if (esc) {
      screen_.SetLastKey(key::kEsc);
      PrintDevice.Clear();
      stopped_while_waiting_ = true;
    }
    screen_.RequestRedraw();
    return esc;
  }

  void PrinterTakesDataAgain() {
    if (!printer_wait_.End()) return;
    StatusLine = StatusText("Printing: ", Clipped(Destination), {}, kStatusWidth);
    window_.Display(kStatusLine);
  }

  ReportLayout PrintLayout() {
    ReportLayout layout;
    layout.width = kPrintedWidth;
    layout.page_length = 0;
    ReportField line;
    line.row = 1;
    line.column = 1;
    line.width = kPrintedWidth;
    line.value = [this] { return FieldValue{ViewLine}; };
    layout.sections = {ReportSection{1, {line}}};
    return layout;
  }

  // The user is told when a printout could not be sent, never left guessing.
  void PrintFailed(std::string_view device, const ErrorState& error, std::string_view consequence) {
    Message("The printout to " + std::string(device) + " failed.",
            "Error: " + std::to_string(error.code) + " " + error.message, consequence);
  }

  void DeviceChosen() {
    window_.Disable(kPrintDevice);
    window_.Enable(kStatusLine);
    if (screen_.LastKey() == key::kEsc) {
      window_.Select(kExit);
      PrintDevice.Clear();
    } else {
      window_.Select(kPrint);
      screen_.PressKey(key::kEnter);
    }
  }

  void Leave() {
    ViewLines.Free();
    ViewedFile.Close();
    screen_.KeepDisplayLines(0);  // the display follows the terminal again
    if (EntryRows != 0 &&
        (screen_.WindowRows() != EntryRows || screen_.WindowColumns() != EntryCols)) {
      screen_.SetDisplayLines(EntryRows);
      screen_.ResizeScreenArea(EntryRows, EntryCols);
      screen_.ResetFont();
    }
    window_.Close();
    backdrop_.Close();
  }

  void Message(std::string_view first, std::string_view second, std::string_view third) {
    messages_.MessageLines = {FixedText<45>(first), FixedText<45>(second), FixedText<45>(third)};
    ShowMessage(screen_, messages_);
  }

  static constexpr int kPrintedLine = 1;  // the print layout's one detail section

  Screen& screen_;
  std::string Destination;
  MessageState& messages_;
  FixedText<80> StatusLine;
  OutputWait printer_wait_;             // told in the status line once it lasts
  bool stopped_while_waiting_ = false;  // Esc ended a wait for the printer
  FixedText<4> PrintDevice;
  FixedText<kProgressMarkCount> ProgressMarks{std::string(kProgressMarkCount, kProgressMark)};
  std::uint8_t ProgressStep = 0;
  std::uint8_t FirstPagePending = 0;
  std::uint8_t EntryRows = 0;
  std::uint8_t EntryCols = 0;
  TextFile ViewedFile{LineMode::kViewer};
  ViewLineQueue ViewLines;
  std::string_view ViewLine;
  std::string reading_text_;
  std::vector<InputEvent> deferred_;  // typed while loading, after a find or go key
  std::string last_find_;             // the text last asked for, recalled with Up
  std::optional<TextSearch> search_;  // its matches are marked
  bool transient_ = false;            // a message holds the status line's place
  bool cut_ = false;                  // the file has more lines than were loaded
  Window backdrop_;
  Window window_;
};

}  // namespace

void ViewFile(Screen& screen, std::string_view destination, MessageState& messages) {
  Viewer viewer(screen, destination, messages);
  viewer.Run();
}

}  // namespace quillet
