// The global state that every procedure shares, each global once with its initial value.
//
// One owner object, made by start-up. Each layer defines the part it owns; the shell composes
// them and hands each procedure the parts it needs.
#pragma once

#include <cstdint>
#include <string>

#include "embeds/clarion/text_functions.h"
#include "embeds/interactive/interactive_report.h"
#include "embeds/run/embed_report.h"
#include "embeds/scan/scanner.h"
#include "select/tag_lists.h"
#include "viewer/message_window.h"

namespace quillet {

struct GlobalState {
  TaggedFileQueue TaggedFiles;  // the tag-files dialog's result; buffer = the entry buffer
  std::uint8_t SkipEmpty = 0;   // "Skip procedures with no embeds"; Main sets it to 1
  ScanState Scan;               // SourceFile, SourceName, SourceLine, ProcedureTitle
  SpinnerState Spinner;         // SpinnerChar and the spinner's pacing
  std::string Destination;      // chosen destination; then the file the viewer shows, or blank
  MessageState Messages;        // MessageLines, BeepFrequency, BeepDuration

  // The parts a report run works on, without windows (the batch command) and with them.
  ReportParts ForReportRun() { return {.Scan = Scan, .Spinner = Spinner, .SkipEmpty = SkipEmpty}; }
  EmbedReportParts ForEmbedReport() {
    return {.TaggedFiles = TaggedFiles,
            .SkipEmpty = SkipEmpty,
            .Scan = Scan,
            .Spinner = Spinner,
            .Destination = Destination,
            .Messages = Messages};
  }
};

// The global data initialiser: blanks the texts that start-up clears.
void InitialiseGlobals(GlobalState& globals);

}  // namespace quillet
