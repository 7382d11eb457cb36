/*
 * Blanks the shared texts and the tagged-file entry buffer, leaving queued entries and other
 * settings alone.
 */
#include "shell/globals.h"

namespace quillet {

void InitialiseGlobals(GlobalState& globals) {
  for (auto& line : globals.MessageLines) line.Clear();
  globals.Destination.clear();
  globals.TaggedFiles.buffer.clear();
  globals.SourceName.clear();
  globals.ProcedureTitle.Clear();
  globals.SourceLine.Clear();
}

}  // namespace quillet
