/*
 * Shows a three-line message box that waits for Ok, and turns failed file operations into text for
 * the user. ShowMessage centres copies of the caller's lines, binds them to a window built from a
 * fixed table, and blanks the caller's lines once Ok is pressed. CheckFileError takes another way:
 * it composes its text with FileErrorText and passes it to the screen's stop window. The remaining
 * functions fit long text into a line and recognise a print command that would not start.
 */
#include "viewer/message_window.h"

#include <cerrno>

#include "platform/screen/window_layer.h"

namespace quillet {

namespace {

constexpr std::uint8_t kFrame = 0x74;
constexpr FieldColours kLineColours{0x70, 0x70, 0x70};
// The three lines use kFirstLine to kFirstLine + 2, that is 1 to 3, so the button's number must
// stay above them.
enum MessageField { kFirstLine = 1, kOkButton = 4 };
constexpr std::string_view kLineBreak = "\n\r";

const WindowTable& MessageWindowTable() {
  static const WindowTable table{
      .rows = 9,
      .columns = 53,
      .colour = 0x70,
      .items =
          {
              item::Text(1, 1, "\xDB" + std::string(51, '\xDF') + "\xDB", kFrame),
              item::Text(2, 1, "\xDB", kFrame, 7),
              item::Text(2, 53, "\xDB", kFrame, 7),
              item::Text(9, 1, "\xDB" + std::string(51, '\xDC') + "\xDB", kFrame),
              item::Display(3, 5, 45, kLineColours).WithId(kFirstLine),
              item::Display(4, 5, 45, kLineColours).WithId(kFirstLine + 1),
              item::Display(5, 5, 45, kLineColours).WithId(kFirstLine + 2),
              item::Button(7, 24, "  &Ok  |", {0x17, 0x47, 0x18, 0x1F, 0x4F}).WithId(kOkButton),
          },
  };
  return table;
}

}  // namespace

FixedText<45> CentredMessageLine(const FixedText<45>& line) {
  std::string_view text = line.Clip();
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  if (text.empty()) return {};
  // 46 rather than 45 puts an odd spare blank on the left: 18 characters get (46 - 18) / 2 = 14
  // blanks before and 13 after. The text has at most 45 characters, so the subtraction cannot
  // wrap, and a full line gets none.
  std::string centred((46 - text.size()) / 2, ' ');
  centred += text;
  return FixedText<45>(centred);
}

void ShowMessage(Screen& screen, MessageLineGroup& lines, std::int16_t frequency,
                 std::int16_t duration) {
  const ColourTranslation saved = screen.SaveColourTranslation();
  // With the identity translation the box shows the table's own colours, whatever translation the
  // caller had in force.
  screen.SetIdentityTranslation();
  // The fields are bound to these copies, so they are declared before the window and outlive it.
  MessageLineGroup shown;
  for (std::size_t i = 0; i < lines.size(); ++i) shown[i] = CentredMessageLine(lines[i]);
  Window window(screen, MessageWindowTable());
  for (std::size_t i = 0; i < shown.size(); ++i)
    window.Bind(kFirstLine + static_cast<int>(i), BindText(shown[i]));
  window.Open();
  window.Display();
  if (duration != 0) screen.Beep(frequency, duration);
  while (window.Accept().field != kOkButton) {
  }
  // Blanked so that a later message that fills fewer lines does not show old text.
  for (auto& line : lines) line.Clear();
  screen.RestoreColourTranslation(saved);
  window.Close();
}

void ShowMessage(Screen& screen, MessageState& messages) {
  ShowMessage(screen, messages.MessageLines, messages.BeepFrequency, messages.BeepDuration);
}

std::string FileErrorText(const ErrorState& error, std::optional<std::string_view> cause) {
  // The limit of 180 applies at every step, so a long cause pushes out the file and error lines.
  // Each step starts from Clip(), which leaves off the padding, so the next line joins on
  // directly.
  FixedText<180> text;
  if (!error.Failed()) return {};
  if (cause) text = "Cause: " + std::string(*cause) + std::string(kLineBreak);
  if (!Clipped(error.file).empty()) {
    text = std::string(text.Clip()) + "File : " + error.file + std::string(kLineBreak);
  }
  text = std::string(text.Clip()) + "Error: " + std::to_string(error.code) + " - " + error.message +
         std::string(kLineBreak);
  return std::string(text.Clip());
}

std::uint8_t CheckFileError(Screen& screen, const ErrorState& error,
                            std::optional<std::string_view> cause) {
  if (!error.Failed()) return 0;
  screen.StopWindow(FileErrorText(error, cause));
  return 1;
}

bool PrintCommandMissing(const ErrorState& error) {
  // The name is tested as well as the code, because ENOENT for another file is just a missing
  // file.
  return error.file == "lp" && (error.code == ENOENT || error.code == EACCES ||
                                error.code == ENOTDIR || error.code == ENOEXEC);
}

std::string MessageTail(std::string_view text) {
  constexpr std::size_t kWidth = 45;
  if (text.size() <= kWidth) return std::string(text);
  // The marker takes one column and the last 44 characters the rest. A text of 60 loses its first
  // 16.
  return "\xAF" + std::string(text.substr(text.size() - (kWidth - 1)));
}

}  // namespace quillet
