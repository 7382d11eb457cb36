/*
 * Blanks the start-up texts across the parts of the global state; queued files, SkipEmpty and the
 * spinner stay untouched.
 */
#include "shell/interactive/globals.h"

namespace quillet {

void InitialiseGlobals(GlobalState& globals) {
  for (auto& line : globals.Messages.MessageLines) line.Clear();
  globals.Destination.clear();
  globals.TaggedFiles.buffer.clear();
  globals.Scan.SourceName.clear();
  globals.Scan.ProcedureTitle.Clear();
  globals.Scan.SourceLine.Clear();
}

}  // namespace quillet
