/*
 * Shows a modal window over whatever is on the display, built by cutting the message into lines,
 * laying them out in a frame sized to fit, and looping on Accept until a button decides. Continue
 * closes the window, Halt ends the program, and System opens a second window from the same layout
 * and then returns to the first. Colour translation and forcing are suspended meanwhile and put
 * back on Continue.
 */
#include "platform/screen/screen_stop_window.h"

#include <algorithm>

#include "platform/base/error_state.h"
#include "platform/files/file_system.h"
#include "platform/screen/screen.h"
#include "platform/screen/window_layer.h"

namespace quillet {

namespace {

constexpr int kColumns = 72;
constexpr int kTextColumn = 4;
// Three columns stay free on each side: 72 - 2 * 3 = 66 characters a line.
constexpr std::size_t kTextWidth = kColumns - 2 * (kTextColumn - 1);
constexpr std::uint8_t kWindowColour = 0x70, kTitleColour = 0x1F, kHeadingColour = 0x74;
constexpr FieldColours kButtonColours{0x17, 0x47, 0x18, 0x1F, 0x4F};

enum StopField { kContinue = 1, kHalt = 2, kSystem = 3 };
constexpr int kSystemOk = 1;  // the System window's one button

std::string Centred(std::string_view text, std::size_t width) {
  if (text.size() >= width) return std::string(text.substr(0, width));
  // An odd space goes to the right: 3 characters in 6 get 1 before and 2 after.
  const std::size_t before = (width - text.size()) / 2;
  std::string line(before, ' ');
  line += text;
  line.resize(width, ' ');
  return line;
}

// Title bar, heading, the lines, then one row of buttons under a blank row.
WindowTable FramedWindow(std::string_view title, std::string_view heading,
                         const std::vector<std::string>& lines, std::vector<WindowItem> buttons,
                         int display_lines) {
  // Seven rows go to the title, the frame's top, the heading, a blank row on each side of the
  // lines, the buttons and the frame's bottom. A display of 25 leaves 18 lines, and further lines
  // are not shown.
  const int room = std::max(1, display_lines - 7);
  const int shown = std::min(static_cast<int>(lines.size()), room);
  WindowTable table;
  table.rows = shown + 7;
  table.columns = kColumns;
  table.colour = kWindowColour;
  table.items.push_back(item::Text(1, 1, Centred(title, kColumns), kTitleColour));
  table.items.push_back(item::Box(2, 1, table.rows - 1, kColumns, kWindowColour));
  table.items.push_back(item::Text(3, 3, Centred(heading, kColumns - 4), kHeadingColour));
  for (int i = 0; i < shown; ++i) {
    table.items.push_back(
        item::Text(5 + i, kTextColumn, lines[static_cast<std::size_t>(i)], kWindowColour));
  }
  for (WindowItem& b : buttons) {
    // Callers pass row 0, as the row depends on how many lines fit.
    b.row = table.rows - 1;
    table.items.push_back(std::move(b));
  }
  return table;
}

void ShowSystemInformation(Screen& screen) {
  ErrorState error;
  std::string directory = CurrentDirectory(error);
  if (directory.empty()) directory = "(unknown: " + error.message + ")";
  std::vector<std::string> lines = {
      screen.ProgramVersion(),
      "Directory: " + directory,
      "Terminal : " + screen.Backend().Description(),
      "Display  : 80 x " + std::to_string(screen.DisplayLines()) + " cells",
  };
  std::vector<std::string> wrapped;
  for (const std::string& line : lines) {
    for (std::string& piece : StopWindowLines(line, kTextWidth))
      wrapped.push_back(std::move(piece));
  }
  Window window(
      screen,
      FramedWindow("System Information", "", wrapped,
                   {item::Button(0, 33, " &Ok |", kButtonColours, key::kEsc).WithId(kSystemOk)},
                   screen.DisplayLines()));
  window.Open();
  while (window.Accept().field != kSystemOk) {
  }
  window.Close();
}

}  // namespace

std::vector<std::string> StopWindowLines(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  auto finish = [&] {
    // The cutting loop adds nothing for an empty line, so a blank line is added here. That loop
    // steps by width, which must be at least 1.
    if (line.empty()) {
      lines.emplace_back();
      return;
    }
    for (std::size_t at = 0; at < line.size(); at += width) lines.push_back(line.substr(at, width));
    line.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      finish();
      const char other = c == '\n' ? '\r' : '\n';
      // A pair counts once, but a repeated LF does not: LF LF CR is two breaks with an empty line
      // between them.
      if (i + 1 < text.size() && text[i + 1] == other) ++i;
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) finish();
  return lines;
}

void Screen::StopWindow(std::string_view text) {
  const std::vector<std::string> lines = StopWindowLines(text, kTextWidth);
  const ColourTranslation saved = SaveColourTranslation();
  SetIdentityTranslation();
  // Only the flag is changed; forced_colour_ keeps its value, so restoring the flag is enough.
  const bool was_forced = forced_;
  forced_ = false;
  Window window(
      *this, FramedWindow(
                 "System Status Window", "Application Halted By STOP Command", lines,
                 {item::Button(0, 21, " &Continue |", kButtonColours, key::kEsc).WithId(kContinue),
                  item::Button(0, 35, " &Halt |", kButtonColours).WithId(kHalt),
                  item::Button(0, 45, " &System |", kButtonColours).WithId(kSystem)},
                 DisplayLines()));
  window.Open();
  for (;;) {
    const AcceptResult result = window.Accept();
    if (result.field == kContinue) break;
    // Does not return, so the colours are not restored on this path.
    if (result.field == kHalt) EndProgram(1);
    if (result.field == kSystem) ShowSystemInformation(*this);
  }
  window.Close();
  forced_ = was_forced;
  RestoreColourTranslation(saved);
}

}  // namespace quillet
