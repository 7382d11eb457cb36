// embeds/search/ owns the search inside embed blocks behind `quillet grep`: the pattern engine
// (PCRE2 in UTF mode with Unicode properties), Clarion's word and case rules, the search of one
// file's blocks and its output forms. It uses embeds/run and below, never a window.
//
// The pattern engine: one or more patterns, compiled once, matched against UTF-8 lines.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

enum class CaseRule {
  kIgnore,   // Clarion's own rule: Cus:Name and CUS:NAME are one name
  kRespect,  // -s
  kSmart,    // -S: ignored unless a pattern holds a capital letter
};

struct PatternOptions {
  std::vector<std::string> patterns;  // UTF-8; a line matches when any of them does
  bool fixed = false;                 // -F: the patterns are plain strings
  // -w: only whole words, by Clarion's word rule: letters (any script's), digits, "_" and ":"
  // (as in Loc:Name) make up a word.
  bool word = false;
  bool whole_line = false;  // -x
  CaseRule case_rule = CaseRule::kIgnore;
};

// Where a match stands in a line, in bytes.
struct MatchSpan {
  std::size_t start = 0;
  std::size_t end = 0;
};

enum class MatchResult {
  kFound,
  kNone,
  kFailed,  // the engine gave up (a limit was reached); the error text says which
};

// Whether the case rule `rule` makes the patterns match regardless of letter case.
bool IgnoresCase(const PatternOptions& options);

class LineMatcher {
 public:
  // The limits that stop a runaway pattern: backtracking steps for one line, and the memory of
  // the interpreter's backtracking (KiB).
  static constexpr unsigned kMatchLimit = 10'000'000;
  static constexpr unsigned kHeapLimitKiB = 64 * 1024;

  // Compiles `options`; null with `error` set (naming the pattern and the position in it) when a
  // pattern is not valid.
  static std::unique_ptr<LineMatcher> Compile(const PatternOptions& options, std::string& error);
  ~LineMatcher();
  LineMatcher(const LineMatcher&) = delete;
  LineMatcher& operator=(const LineMatcher&) = delete;

  // A matcher sharing this one's compiled patterns, with match memory of its own: one for each
  // thread that matches.
  std::unique_ptr<LineMatcher> Clone() const;

  // The first match in the UTF-8 `line` that starts at or after byte `from`; kFailed with
  // `error` set when a limit stopped the engine. An empty match is found too. The calls for one
  // line start at 0 and go forward: a plain string found past `from` is kept for the next.
  MatchResult Find(std::string_view line, std::size_t from, MatchSpan& span, std::string& error);

  // Whether the code page 437 bytes `raw` (one line or many) may hold a match once decoded:
  // false only when they surely hold none (plain ASCII strings not among them).
  bool MayHold(std::string_view raw) const;
  // Whether every match holds one of the patterns' bytes as they stand (printable ASCII plain
  // strings): NextLiteral then finds where in the raw bytes a match can be.
  bool FindsInRawBytes() const;
  // The first byte at or after `from` of the code page 437 bytes `raw` where one of the plain
  // strings starts, or npos; for a matcher that FindsInRawBytes. The calls for one `raw` start
  // at 0 and go forward: what was found past `from` is kept for the next.
  std::size_t NextLiteral(std::string_view raw, std::size_t from);

  // Whether the engine's JIT compiled the patterns (false: the interpreter, or no engine).
  bool UsesJit() const;
  // Whether the patterns go by a plain substring search.
  bool IsPlainSubstring() const;

 private:
  struct Compiled;
  struct Scratch;
  explicit LineMatcher(std::shared_ptr<const Compiled> compiled);

  std::shared_ptr<const Compiled> compiled_;
  std::unique_ptr<Scratch> scratch_;
};

}  // namespace quillet
