// The global state that every procedure shares, each global once with its initial value.
//
// One owner object, made by start-up and handed to what needs it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/fixed_text.h"
#include "platform/queues.h"
#include "platform/text_file.h"

namespace quillet {

// The three lines of the message box; filled by a caller, blanked by the message window.
using MessageLineGroup = std::array<FixedText<45>, 3>;

struct GlobalState {
  FixedText<1> SpinnerChar;  // current character of the progress spinner
  Queue<std::string>
      TaggedFiles;             // full paths of the tagged files, in order; buffer = entry buffer
  std::uint8_t SkipEmpty = 0;  // "Skip procedures with no embeds"; Main sets it to 1
  std::string SourceName;      // path of the file being scanned (whole path)
  TextFile SourceFile{LineMode::kSource};  // the source file being scanned; never written
  FixedText<6> DefaultPort{"LPT1"};
  FixedText<32> DefaultPrinter{"GENERIC PRINTER"};
  std::int16_t SpinnerInterval = 10;
  std::int32_t SpinnerCount = 0;
  std::uint8_t SpinnerStep = 0;
  MessageLineGroup MessageLines;
  std::string Destination;  // chosen destination; then the file the viewer shows, or blank
  FixedText<54> ProcedureTitle;
  FixedText<200> SourceLine;
  std::int16_t BeepFrequency = 150;  // hertz
  std::int16_t BeepDuration = 16;    // hundredths of a second; 0 = no tone
};

// The global data initialiser: blanks the texts that start-up clears.
void InitialiseGlobals(GlobalState& globals);

}  // namespace quillet
