#include "embeds/search/line_matcher.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillet {
namespace {

constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMost = 1024 * 1024;

std::string EngineMessage(int code) {
  PCRE2_UCHAR text[256];
  const int length = pcre2_get_error_message(code, text, sizeof text);
  if (length < 0) return "error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

// The characters of `text` before byte `offset`, counting UTF-8 lead bytes.
std::size_t CharactersBefore(std::string_view text, std::size_t offset) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++count;
  }
  return count;
}

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
using Code = std::unique_ptr<pcre2_code, CodeDeleter>;

// Compiles `pattern`; null with `error` (the engine's message and the position) when it fails.
Code CompileOne(std::string_view pattern, std::uint32_t options, std::string& error,
                std::size_t& error_offset) {
  int code = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                       options, &code, &offset, nullptr);
  if (compiled == nullptr) {
    error = EngineMessage(code);
    error_offset = offset;
  }
  return Code(compiled);
}

constexpr char LowerAsciiLetter(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// `text` with every ASCII character that is not a letter, digit or blank escaped, for the
// engine to take literally (the engine takes a backslash before any such character so).
std::string Escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = byte >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == ' ';
    if (!plain) out += '\\';
    out += c;
  }
  return out;
}

// The pattern's own characters: escapes (\S, \W, \p{Lu}) are the syntax's, not capitals.
std::string LiteralCharacters(std::string_view pattern) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '\\') {
      out += pattern[i];
      continue;
    }
    ++i;
    if (i < pattern.size() && (pattern[i] == 'p' || pattern[i] == 'P') && i + 1 < pattern.size() &&
        pattern[i + 1] == '{') {
      const std::size_t close = pattern.find('}', i);
      i = close == std::string_view::npos ? pattern.size() : close;
    }
  }
  return out;
}

bool HoldsCapital(std::string_view text) {
  std::string unused;
  std::size_t offset = 0;
  static const Code capital = CompileOne("[\\p{Lu}\\p{Lt}]", PCRE2_UTF | PCRE2_UCP, unused, offset);
  if (!capital) return false;
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(capital.get(), nullptr);
  const int rc = pcre2_match(capital.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                             0, 0, data, nullptr);
  pcre2_match_data_free(data);
  return rc > 0;
}

// Whether the `literal.size()` bytes at `text` are `literal`, ASCII letters in either case.
bool SameIgnoringAsciiCase(const char* text, std::string_view literal) {
  for (std::size_t i = 0; i < literal.size(); ++i) {
    if (text[i] != literal[i] && LowerAsciiLetter(text[i]) != LowerAsciiLetter(literal[i]))
      return false;
  }
  return true;
}

// The first place at or after `from` where `literal` (not empty) starts in `text`, or npos; in
// any ASCII case with `caseless`. 16
// places at a time are tried by their first and last bytes, which together rule out nearly all
// of them; the rest are compared whole.
std::size_t FindLiteral(std::string_view text, std::size_t from, std::string_view literal,
                        bool caseless) {
  const std::size_t size = literal.size();
  if (text.size() < size) return std::string_view::npos;
  const std::size_t last_start = text.size() - size;
  const char* const data = text.data();
  std::size_t at = from;
  // Without regard to case, the first and last bytes are compared with bit 5 set on both
  // sides (a letter's two cases alike, and a few other bytes, which the whole compare rules
  // out).
  const char fold = caseless ? 0x20 : 0;
  const auto same = [&](std::size_t start) {
    return caseless ? SameIgnoringAsciiCase(data + start, literal)
                    : std::memcmp(data + start, literal.data(), size) == 0;
  };
#if defined(__SSE2__)
  const __m128i bit5 = _mm_set1_epi8(fold);
  const __m128i first = _mm_set1_epi8(static_cast<char>(literal.front() | fold));
  const __m128i last = _mm_set1_epi8(static_cast<char>(literal.back() | fold));
  const auto places = [&](std::size_t base) {
    const __m128i heads =
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + base)), bit5);
    const __m128i tails = _mm_or_si128(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + base + size - 1)), bit5);
    return static_cast<std::uint32_t>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, last))));
  };
  for (; at + 15 <= last_start; at += 16) {
    // Most stretches hold no place at all: 64 bytes are ruled out before one is looked at.
    if (at + 63 <= last_start &&
        (places(at) | places(at + 16) | places(at + 32) | places(at + 48)) == 0) {
      at += 48;
      continue;
    }
    for (std::uint32_t bits = places(at); bits != 0; bits &= bits - 1) {
      const std::size_t start = at + static_cast<std::size_t>(std::countr_zero(bits));
      if (same(start)) return start;
    }
  }
#endif
  for (; at <= last_start; ++at) {
    if ((data[at] | fold) == (literal.front() | fold) && same(at)) return at;
  }
  return std::string_view::npos;
}

// Whether `pattern` has no character that the engine reads as other than itself: it matches
// itself alone (in any case when case is ignored).
bool IsPlainPattern(std::string_view pattern) {
  return std::all_of(pattern.begin(), pattern.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
           c == '_' || c == ':' || c == ',' || c == '=' || c == '\'' || c == '"' || c == ';' ||
           c == '!' || c == '~' || c == '<' || c == '>' || c == '@' || c == '%' || c == '&' ||
           c == '/';
  });
}

}  // namespace

bool IgnoresCase(const PatternOptions& options) {
  switch (options.case_rule) {
    case CaseRule::kIgnore:
      return true;
    case CaseRule::kRespect:
      return false;
    case CaseRule::kSmart:
      for (const std::string& pattern : options.patterns) {
        if (HoldsCapital(options.fixed ? pattern : LiteralCharacters(pattern))) return false;
      }
      return true;
  }
  return true;
}

struct LineMatcher::Compiled {
  Code code;  // null for a plain search, or no patterns
  bool jit = false;
  bool plain = false;
  bool whole_line = false;
  std::vector<std::string> literals;  // of a plain search
  // The literals are printable ASCII, which code page 437 and UTF-8 write alike and no other
  // character's bytes hold: the raw bytes then show whether a line can match.
  bool ascii_literals = false;
  // The literals stand for patterns matched without regard to case: they are looked for in any
  // ASCII case. No character of code page 437 but an ASCII letter is one of an ASCII letter's
  // cases (the Kelvin sign and the long s, which are, are not in it).
  bool caseless_literals = false;
};

struct LineMatcher::Scratch {
  explicit Scratch(const Compiled& compiled) {
    if (!compiled.code) return;
    data = pcre2_match_data_create_from_pattern(compiled.code.get(), nullptr);
    context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(context, kMatchLimit);
    pcre2_set_heap_limit(context, kHeapLimitKiB);
    if (compiled.jit) {
      stack = pcre2_jit_stack_create(kJitStackStart, kJitStackMost, nullptr);
      pcre2_jit_stack_assign(context, nullptr, stack);
    }
  }
  ~Scratch() {
    pcre2_match_data_free(data);
    pcre2_match_context_free(context);
    pcre2_jit_stack_free(stack);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  pcre2_match_data* data = nullptr;
  pcre2_match_context* context = nullptr;
  pcre2_jit_stack* stack = nullptr;
  // NextLiteral's finds in the text it searched last: for each plain string, where it starts
  // next at or after `found_from`.
  const char* found_in = nullptr;
  std::size_t found_size = 0;
  std::size_t found_from = 0;
  std::vector<std::size_t> found;
  // The same for Find's plain strings in the line it searched last: each string is looked for
  // once per place it stands, not once per match, however many matches a line holds.
  const char* line_in = nullptr;
  std::size_t line_size = 0;
  std::size_t line_from = 0;
  std::vector<std::size_t> line_found;
};

std::unique_ptr<LineMatcher> LineMatcher::Compile(const PatternOptions& options,
                                                  std::string& error) {
  auto compiled = std::make_shared<Compiled>();
  const bool ignore_case = IgnoresCase(options);
  if (options.patterns.empty()) return std::unique_ptr<LineMatcher>(new LineMatcher(compiled));
  if (options.fixed && !ignore_case && !options.word) {
    compiled->plain = true;
    compiled->whole_line = options.whole_line;
    compiled->literals = options.patterns;
    compiled->ascii_literals = std::all_of(
        options.patterns.begin(), options.patterns.end(), [](const std::string& literal) {
          return !literal.empty() && std::all_of(literal.begin(), literal.end(),
                                                 [](char c) { return c >= 0x20 && c < 0x7F; });
        });
    return std::unique_ptr<LineMatcher>(new LineMatcher(compiled));
  }
  // Patterns that match only themselves, in any case or with word or line rules around them:
  // a line can match only where one of them stands in its raw bytes.
  if (std::all_of(options.patterns.begin(), options.patterns.end(), [&](const std::string& p) {
        return !p.empty() &&
               (options.fixed
                    ? std::all_of(p.begin(), p.end(), [](char c) { return c >= 0x20 && c < 0x7F; })
                    : IsPlainPattern(p));
      })) {
    compiled->literals = options.patterns;
    compiled->ascii_literals = true;
    compiled->caseless_literals = ignore_case;
  }
  std::uint32_t flags = PCRE2_UTF | PCRE2_UCP;
  if (ignore_case) flags |= PCRE2_CASELESS;
  std::string combined;
  for (const std::string& pattern : options.patterns) {
    std::string one = options.fixed ? Escaped(pattern) : pattern;
    // Each alone first: its error then names its own position, and none can close another's
    // group.
    std::string message;
    std::size_t offset = 0;
    if (!CompileOne(one, flags, message, offset)) {
      error = "the pattern '" + pattern + "' does not compile at character " +
              std::to_string(CharactersBefore(pattern, offset) + 1) + ": " + message;
      return nullptr;
    }
    combined += (combined.empty() ? "(?:" : "|(?:") + one + ")";
  }
  if (options.whole_line) {
    combined = "\\A(?:" + combined + ")\\z";
  } else if (options.word) {
    combined = "(?<![\\p{L}\\p{N}_:])(?:" + combined + ")(?![\\p{L}\\p{N}_:])";
  }
  std::string message;
  std::size_t offset = 0;
  compiled->code = CompileOne(combined, flags, message, offset);
  if (!compiled->code) {
    error = "the patterns do not compile together: " + message;
    return nullptr;
  }
  compiled->jit = pcre2_jit_compile(compiled->code.get(), PCRE2_JIT_COMPLETE) == 0;
  return std::unique_ptr<LineMatcher>(new LineMatcher(compiled));
}

LineMatcher::LineMatcher(std::shared_ptr<const Compiled> compiled)
    : compiled_(std::move(compiled)), scratch_(std::make_unique<Scratch>(*compiled_)) {}

LineMatcher::~LineMatcher() = default;

std::unique_ptr<LineMatcher> LineMatcher::Clone() const {
  return std::unique_ptr<LineMatcher>(new LineMatcher(compiled_));
}

bool LineMatcher::UsesJit() const {
  return compiled_->jit;
}

bool LineMatcher::MayHold(std::string_view raw) const {
  const Compiled& compiled = *compiled_;
  if (!compiled.ascii_literals) return compiled.plain || compiled.code != nullptr;
  for (const std::string& literal : compiled.literals) {
    if (FindLiteral(raw, 0, literal, compiled.caseless_literals) != std::string_view::npos)
      return true;
  }
  return false;
}

bool LineMatcher::FindsInRawBytes() const {
  return compiled_->ascii_literals;
}

std::size_t LineMatcher::NextLiteral(std::string_view raw, std::size_t from) {
  const Compiled& compiled = *compiled_;
  Scratch& scratch = *scratch_;
  // A call from the start is a new text, even one read into the same place as the last.
  const bool same = from > 0 && scratch.found_in == raw.data() &&
                    scratch.found_size == raw.size() && from >= scratch.found_from;
  if (!same) {
    scratch.found_in = raw.data();
    scratch.found_size = raw.size();
    scratch.found.assign(compiled.literals.size(), 0);
  }
  scratch.found_from = from;
  std::size_t nearest = std::string_view::npos;
  for (std::size_t i = 0; i < compiled.literals.size(); ++i) {
    std::size_t& next = scratch.found[i];
    // A string found before `from` is looked for again; one found nowhere stays so.
    if (!same || (next != std::string_view::npos && next < from))
      next = FindLiteral(raw, from, compiled.literals[i], compiled.caseless_literals);
    nearest = std::min(nearest, next);
  }
  return nearest;
}

bool LineMatcher::IsPlainSubstring() const {
  return compiled_->plain;
}

MatchResult LineMatcher::Find(std::string_view line, std::size_t from, MatchSpan& span,
                              std::string& error) {
  const Compiled& compiled = *compiled_;
  if (from > line.size()) return MatchResult::kNone;
  if (compiled.plain) {
    if (compiled.whole_line) {
      if (from > 0) return MatchResult::kNone;
      for (const std::string& literal : compiled.literals) {
        if (line == literal) {
          span = {0, line.size()};
          return MatchResult::kFound;
        }
      }
      return MatchResult::kNone;
    }
    Scratch& scratch = *scratch_;
    const bool same = from > 0 && scratch.line_in == line.data() &&
                      scratch.line_size == line.size() && from >= scratch.line_from;
    if (!same) {
      scratch.line_in = line.data();
      scratch.line_size = line.size();
      scratch.line_found.assign(compiled.literals.size(), 0);
    }
    scratch.line_from = from;
    bool found = false;
    for (std::size_t i = 0; i < compiled.literals.size(); ++i) {
      const std::string& literal = compiled.literals[i];
      std::size_t& at = scratch.line_found[i];
      if (!same || (at != std::string_view::npos && at < from)) at = line.find(literal, from);
      if (at == std::string_view::npos) continue;
      // The leftmost match, and of those the longest, as grep takes it.
      if (!found || at < span.start || (at == span.start && at + literal.size() > span.end)) {
        span = {at, at + literal.size()};
        found = true;
      }
    }
    return found ? MatchResult::kFound : MatchResult::kNone;
  }
  if (!compiled.code) return MatchResult::kNone;
  const auto subject = reinterpret_cast<PCRE2_SPTR>(line.data());
  // The lines come decoded from code page 437: valid UTF-8, which the engine need not check.
  int rc = pcre2_match(compiled.code.get(), subject, line.size(), from, PCRE2_NO_UTF_CHECK,
                       scratch_->data, scratch_->context);
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
    // The interpreter keeps its backtracking on the heap, within the heap limit.
    rc = pcre2_match(compiled.code.get(), subject, line.size(), from,
                     PCRE2_NO_UTF_CHECK | PCRE2_NO_JIT, scratch_->data, scratch_->context);
  }
  if (rc == PCRE2_ERROR_NOMATCH) return MatchResult::kNone;
  if (rc < 0) {
    switch (rc) {
      case PCRE2_ERROR_MATCHLIMIT:
        error = "the pattern took too many steps on this line (the match limit); not searched";
        break;
      case PCRE2_ERROR_HEAPLIMIT:
        error = "the pattern needed too much memory on this line (the heap limit); not searched";
        break;
      default:
        error = "the pattern could not be matched on this line: " + EngineMessage(rc);
    }
    return MatchResult::kFailed;
  }
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(scratch_->data);
  if (ovector[0] == PCRE2_UNSET) return MatchResult::kNone;
  // \K in a lookbehind can put the start after the end; such a match is taken as empty.
  span = {ovector[0], std::max(ovector[0], ovector[1])};
  return MatchResult::kFound;
}

}  // namespace quillet
