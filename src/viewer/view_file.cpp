#include "viewer/view_file.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "platform/devices.h"
#include "platform/fixed_text.h"
#include "platform/queues.h"
#include "platform/report_service.h"
#include "platform/text_file.h"
#include "platform/window_layer.h"
#include "viewer/message_window.h"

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
    WindowItem list = item::List(1, 1, 22, 80, {0x70, 0x71, 0x78});
    list.vertical_bar = true;
    list.horizontal_bar = true;
    list.entry_width = kViewerWidth;
    list.immediate = true;  // so a key typed while loading is handled and loading goes on
    s.items = {
        list,
        item::Prompt(23, 7, "Print to:", {0x71, 0x74, 0x77, 0x7F, 0x7F}),
        item::RadioGroup(23, 7,
                         {{"LPT1", 0, 17},
                          {"LPT2", 0, 27},
                          {"LPT3", 0, 37},
                          {"LPT4", 0, 47},
                          {"COM1", 0, 57},
                          {"COM2", 0, 67}},
                         {0x71, 0x7E, 0x77, 0x7E, 0x7F}),
        item::Display(23, 1, 80, {0x7E, 0x07, 0x77}),
        item::Button(24, 4, " 25/50 &Mode |", kButtonColours),
        item::Button(24, 37, " &Print ", kButtonColours),
        item::Button(24, 70, " E&xit |", kButtonColours, key::kEsc),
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
    error_.Clear();
    return true;
  }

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
  }

  const ErrorState& Error() const { return error_; }

  long Count() const override { return ends_.Count(); }
  std::string_view Row(long position, std::string& /*scratch*/) const override {
    return Text(position);
  }

 private:
  std::string_view Text(long position) const {
    const LineEnd start = position > 1 ? ends_[position - 1] : 0;
    return std::string_view(text_).substr(start, ends_[position] - start);
  }

  Queue<LineEnd> ends_;
  std::string text_;
  ErrorState error_;
};

// The print layout's output: the chosen port, or the default printer when the port cannot be
// opened (the report service's rule).
class PrintDeviceSink : public OutputSink {
 public:
  explicit PrintDeviceSink(std::string_view device) : device_name_(Clipped(device)) {}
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
  Viewer(Screen& screen, GlobalState& globals)
      : screen_(screen),
        globals_(globals),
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
      EventLoop();
    }
    Leave();
  }

 private:
  // Opens the file and the windows; false when there is nothing to show.
  bool Start() {
    if (Clipped(globals_.Destination).empty()) return false;
    ViewedFile.Open(globals_.Destination);
    if (CheckFileError(screen_, ViewedFile.Error(), "Cannot Locate Selected File") == 1) {
      return false;
    }
    if (ViewedFile.Size() > kLargeFileBytes) {
      Message("This is a large file and may take a while", "to load.  You may press the Esc key",
              "while the file is loading to exit.");
    }
    if (screen_.TextMode()) backdrop_.Open();
    EntryRows = static_cast<std::uint8_t>(screen_.WindowRows());
    EntryCols = static_cast<std::uint8_t>(screen_.WindowColumns());
    window_.Open();
    if (!screen_.TextMode()) window_.Disable(kMode);
    window_.Disable(kPrintDevice);
    return true;
  }

  // Reads the lines into ViewLines, keys acting on the list between lines; false when the
  // file cannot be shown at all.
  bool Load() {
    FirstPagePending = 1;
    ViewLines.Reserve(ViewedFile.Size());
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
        Message("Error: " + std::to_string(error.code) + " " + error.message,
                "This file is too large to be read into memory.",
                "The entire file will not be displayed.");
        break;
      }
      if (FirstPagePending == 1 && ViewLines.Count() == window_.Rows()) {
        FirstPagePending = 0;
        window_.Display(kList);
        screen_.Present();
      }
      while (screen_.KeyWaiting()) {
        window_.Select(kList);
        window_.Accept();
      }
      if (screen_.LastKey() == key::kEsc) break;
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
    StatusLine = "Viewing: " + std::string(FixedText<64>(globals_.Destination).View());
  }

  void EventLoop() {
    for (;;) {
      const AcceptResult done = window_.Accept();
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
    }
  }

  void SwitchLineCount() {
    const bool on_25_lines = screen_.WindowRows() == 25;
    window_.Close();
    if (on_25_lines) {
      screen_.SetDisplayLines(50);
    } else {
      screen_.SetDisplayLines(25);
      screen_.ResizeScreenArea(25, 80);
      screen_.ResetFont();
    }
    window_.Open();
    window_.Disable(kPrintDevice);
    if (!screen_.TextMode()) window_.Disable(kMode);
    screen_.PlaceMouse(window_.Top() + window_.FieldRow(kMode) - 1,
                       window_.Left() + window_.FieldColumn(kMode) - 1);
    window_.Display();
    PrintDevice.Clear();
  }

  void Print() {
    if (PrintDevice.IsBlankText()) {
      window_.Disable(kStatusLine);
      window_.Enable(kPrintDevice);
      window_.Select(kPrintDevice);
      return;
    }
    ErrorState not_ready;
    if (!DeviceReady(PrintDevice.View(), not_ready)) {
      Message(std::string(PrintDevice.Clip()) + " is not ready.",
              "Be sure the Printer is online and attached to",
              "the specified device and try again.");
      PrintDevice.Clear();
      return;
    }
    StatusLine = "Printing: " + std::string(FixedText<64>(globals_.Destination).View());
    window_.Display(kStatusLine);
    screen_.Present();  // shown for the whole printout, however soon after a key it starts
    PrintLines();
    ShowViewing();
    window_.Display(kStatusLine);
    PrintDevice.Clear();
  }

  // Every line through the print layout, Esc stopping between lines.
  void PrintLines() {
    const std::string device(PrintDevice.Clip());  // Esc blanks PrintDevice on the way
    PrintDeviceSink output(device);
    ReportWriter ViewPrint(PrintLayout());
    if (!ViewPrint.Open(output)) {
      PrintFailed(device, ViewPrint.Error(), "No printer could be reached.");
      return;
    }
    bool sent = true;
    for (long entry = 1; entry <= ViewLines.Count(); ++entry) {
      if (!ViewLines.Fetch(entry, ViewLine)) break;
      if (!ViewPrint.Print(kPrintedLine)) {
        sent = false;
        break;
      }
      if (screen_.KeyWaiting()) {
        window_.Accept();
        if (screen_.LastKey() == key::kEsc) {
          PrintDevice.Clear();
          break;
        }
      }
    }
    // A write error that the buffer held back shows at the close.
    if (!ViewPrint.Close() || !sent) {
      PrintFailed(device, ViewPrint.Error(), "Not every line was printed.");
    }
  }

  ReportLayout PrintLayout() {
    ReportLayout layout;
    layout.width = kPrintedWidth;
    layout.page_length = 0;
    layout.device = std::string(PrintDevice.Clip());
    layout.printer_type = std::string(globals_.DefaultPrinter.Clip());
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
    globals_.MessageLines = {FixedText<45>(first), FixedText<45>(second), FixedText<45>(third)};
    ShowMessage(screen_, globals_);
  }

  static constexpr int kPrintedLine = 1;  // the print layout's one detail section

  Screen& screen_;
  GlobalState& globals_;
  FixedText<80> StatusLine;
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
  Window backdrop_;
  Window window_;
};

}  // namespace

void ViewFile(Screen& screen, GlobalState& globals) {
  Viewer viewer(screen, globals);
  viewer.Run();
}

}  // namespace quillet
