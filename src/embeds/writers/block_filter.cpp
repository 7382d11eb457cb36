/*
 * Matches a block's procedure label and its own name against two lists of globs. Takes needs a
 * match in both, TakesProcedure in the first alone, and an empty list matches without converting
 * the text.
 */
#include "embeds/writers/block_filter.h"

#include <utility>

#include "embeds/text/utf8_text.h"
#include "platform/files/file_system.h"

namespace quillet {
namespace {

bool AnyMatches(const std::vector<std::string>& globs, std::string_view text) {
  if (globs.empty()) return true;
  // The globs are typed in UTF-8; the names are code page 437.
  const std::string shown = ShownUtf8(text);
  for (const std::string& glob : globs) {
    if (MatchesMask(shown, glob)) return true;
  }
  return false;
}

}  // namespace

BlockFilter::BlockFilter(std::vector<std::string> procedures, std::vector<std::string> names)
    : procedures_(std::move(procedures)), names_(std::move(names)) {}

bool BlockFilter::Takes(std::string_view procedure_title, std::string_view name) const {
  return AnyMatches(procedures_, ProcedureLabel(procedure_title)) && AnyMatches(names_, name);
}

bool BlockFilter::TakesProcedure(std::string_view procedure_title) const {
  return AnyMatches(procedures_, ProcedureLabel(procedure_title));
}

std::string_view ProcedureLabel(std::string_view procedure_title) {
  // With no such character find_first_of gives npos and substr keeps the whole title; a title that
  // starts with one gives an empty label.
  const std::size_t end = procedure_title.find_first_of("(! ");
  return procedure_title.substr(0, end);
}

}  // namespace quillet
