#pragma once

#include <string>

#include "platform/base/fixed_text.h"
#include "platform/files/text_file.h"

namespace quillet {

// The source file being scanned and what the report prints of it; one of the program's shared
// parts, blank at start-up.
struct ScanState {
  TextFile SourceFile{LineMode::kSource};  // never written
  std::string SourceName;                  // its whole path, the name opened and printed
  FixedText<200> SourceLine;               // the current line, blank-padded
  FixedText<54> ProcedureTitle;            // name and parameters of the procedure reported
};

}  // namespace quillet
