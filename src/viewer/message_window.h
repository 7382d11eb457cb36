// The message window and the report of a failed file operation.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/error_state.h"
#include "platform/base/fixed_text.h"
#include "platform/screen/screen.h"

namespace quillet {

// The three lines of the message box; filled by a caller, blanked by the message window.
using MessageLineGroup = std::array<FixedText<45>, 3>;

// What the message window shows and how it sounds; one of the program's shared parts.
struct MessageState {
  MessageLineGroup MessageLines;
  std::int16_t BeepFrequency = 150;  // hertz
  std::int16_t BeepDuration = 16;    // hundredths of a second; 0 = no tone
};

// Shows the three message lines, each centred, in a framed window with an Ok button, after a
// tone of `frequency` hertz for `duration` hundredths of a second (0 = none); returns when Ok
// is pressed (Enter, O, Esc or a click). The lines are blank afterwards.
void ShowMessage(Screen& screen, MessageLineGroup& lines, std::int16_t frequency,
                 std::int16_t duration);
// The same with the program's MessageLines, BeepFrequency and BeepDuration.
void ShowMessage(Screen& screen, MessageState& messages);

// After a file operation: 0 when `error` holds no error; otherwise shows the cause, the file and
// the error in the stop window and returns 1 once the user continues.
std::uint8_t CheckFileError(Screen& screen, const ErrorState& error,
                            std::optional<std::string_view> cause = std::nullopt);

// The print command `lp` could not be started: it is not installed, or no directory of PATH
// that may be searched holds it.
inline constexpr std::string_view kPrintCommandNotFound = "The print command lp was not found.";
bool PrintCommandMissing(const ErrorState& error);

// `text` in a message line: its end when it is longer, "\xAF" marking the cut.
std::string MessageTail(std::string_view text);

// The text CheckFileError shows: lines ended by LF CR, at most 180 characters.
std::string FileErrorText(const ErrorState& error, std::optional<std::string_view> cause);

// A message line centred in its 45 columns, surrounding blanks ignored.
FixedText<45> CentredMessageLine(const FixedText<45>& line);

}  // namespace quillet
