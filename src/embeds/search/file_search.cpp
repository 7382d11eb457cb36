#include "embeds/search/file_search.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "embeds/text/json_text.h"
#include "embeds/text/utf8_text.h"
#include "platform/files/line_feeds.h"
#include "platform/files/whole_file.h"
#include "platform/os/system.h"

namespace quillet {
namespace {

// The names of procedure and embed bold, beside grep's colours.
constexpr std::string_view kNameColour = "\33[1m\33[K";
constexpr std::string_view kColourEnd = "\33[m\33[K";

// Code page 437 as UTF-8 for matching and printing: tabs stay tabs, other control bytes become
// the pictures the viewer shows, so no line can steer a terminal or split.
const ByteTable& LineTable() {
  static const ByteTable table = [] {
    ByteTable t(ControlBytes::kLayoutKept);
    t.Replace('\r', Utf8For('\r', ControlBytes::kAllShown));
    t.Replace('\f', Utf8For('\f', ControlBytes::kAllShown));
    t.Replace('\n', Utf8For('\n', ControlBytes::kAllShown));
    return t;
  }();
  return table;
}

// Whether `text` is the same in code page 437 and UTF-8 (printable ASCII and tabs): 16 bytes
// at a time, as every line of a block searched is asked.
bool IsPlainAscii(std::string_view text) {
#if defined(__SSE2__)
  // Signed, a byte from 7Fh up is below 20h: one compare finds both ends but for the tab.
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i del = _mm_set1_epi8(0x7F);
  const __m128i tab = _mm_set1_epi8('\t');
  for (; text.size() >= 16; text.remove_prefix(16)) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data()));
    const __m128i odd =
        _mm_andnot_si128(_mm_cmpeq_epi8(bytes, tab),
                         _mm_or_si128(_mm_cmplt_epi8(bytes, space), _mm_cmpeq_epi8(bytes, del)));
    if (_mm_movemask_epi8(odd) != 0) return false;
  }
#endif
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte >= 0x7F) return false;
  }
  return true;
}

std::size_t Characters(std::string_view utf8) {
  std::size_t count = 0;
  for (const char c : utf8) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

// The characters before byte offsets of one text, asked in order: a line's matches are
// counted in one pass, however many there are.
class CharactersBefore {
 public:
  explicit CharactersBefore(std::string_view text) : text_(text) {}
  std::size_t operator()(std::size_t offset) {
    count_ += Characters(text_.substr(at_, offset - at_));
    at_ = offset;
    return count_;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t count_ = 0;
};

void Coloured(std::string& out, bool colour, std::string_view sequence, std::string_view text) {
  if (!colour) {
    out += text;
    return;
  }
  out += sequence;
  out += text;
  out += kColourEnd;
}

// The bits set in `bits`, counted without a call: the program is built for processors that may
// lack the instruction.
inline long CountBits(std::uint32_t bits) {
  bits = bits - ((bits >> 1) & 0x55555555u);
  bits = (bits & 0x33333333u) + ((bits >> 2) & 0x33333333u);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0Fu;
  return static_cast<long>((bits * 0x01010101u) >> 24);
}

// The line feeds of a text one after another, found 16 bytes at a time: lines are short, and a
// call to search each one costs more than the search.
class LineFeeds {
 public:
  explicit LineFeeds(std::string_view text) : text_(text) { Load(0); }
  // The next line feed's position, or npos.
  std::size_t Next() {
    while (bits_ == 0) {
      if (base_ + 16 >= text_.size()) return std::string_view::npos;
      Load(base_ + 16);
    }
    const std::size_t at = base_ + static_cast<std::size_t>(std::countr_zero(bits_));
    bits_ &= bits_ - 1;
    return at;
  }
  // Past `count` (from 1) line feeds, counted a chunk at a time; the last one's position, or
  // npos when the text has fewer.
  std::size_t Skip(long count) {
    for (;;) {
      const long here = CountBits(bits_);
      if (count <= here) {
        for (; count > 1; --count) bits_ &= bits_ - 1;
        return Next();
      }
      count -= here;
      bits_ = 0;
      if (base_ + 16 >= text_.size()) return std::string_view::npos;
      Load(base_ + 16);
    }
  }

 private:
  void Load(std::size_t base) {
    base_ = base;
    bits_ = 0;
#if defined(__SSE2__)
    if (base + 16 <= text_.size()) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_.data() + base));
      bits_ =
          static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n'))));
      return;
    }
#endif
    const std::size_t stop = std::min(text_.size(), base + 16);
    for (std::size_t i = base; i < stop; ++i) {
      if (text_[i] == '\n') bits_ |= 1u << (i - base);
    }
  }

  std::string_view text_;
  std::size_t base_ = 0;
  std::uint32_t bits_ = 0;  // of the line feeds at base_ and after, not yet handed out
};

// A file is searched whole in memory: one past any source's size is named, not searched.
constexpr WholeFileLimit kGrepRead{kLargestSearchedFile, "search"};

std::string JsonNumberOrNull(long n) {
  return n == 0 ? std::string("null") : std::to_string(n);
}

}  // namespace

GrepColours GrepColoursFrom(std::string_view grep_colors) {
  GrepColours colours;
  while (!grep_colors.empty()) {
    const std::size_t end = std::min(grep_colors.size(), grep_colors.find(':'));
    const std::string_view entry = grep_colors.substr(0, end);
    grep_colors.remove_prefix(std::min(grep_colors.size(), end + 1));
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = entry.substr(0, equals);
    const std::string_view value = entry.substr(equals + 1);
    if (value.size() > 32 || value.find_first_not_of("0123456789;") != std::string_view::npos)
      continue;
    const std::string sequence = "\33[" + std::string(value) + "m\33[K";
    if (key == "mt" || key == "ms") colours.match = sequence;
    if (key == "fn") colours.file = sequence;
    if (key == "ln") colours.number = sequence;
    if (key == "se") colours.separator = sequence;
  }
  return colours;
}

std::string GroupSeparator(const GrepSettings& settings) {
  std::string out;
  Coloured(out, settings.colour, settings.colours.separator, "--");
  return out + "\n";
}

// What a listing of the blocks holds, kept without a copy of the names for each block: the
// names are written once into one string, and the blocks point into it when the file ends.
class FileSearcher::Places final : public ScanEvents {
 public:
  explicit Places(FileSearcher& searcher) : searcher_(searcher) {}

  void FileOpened(std::string_view) override {
    searcher_.blocks_.clear();
    searcher_.names_.clear();
    starts_.clear();
    procedure_ = {};
    procedure_line_ = 0;
    first_open_ = 0;
    ended_ = false;
  }
  void ProcedureHeader(long line, std::string_view title) override {
    procedure_ = Keep(title);
    procedure_line_ = line;
  }
  void BlockStarted(const BlockStart& block) override {
    starts_.push_back({procedure_, procedure_line_, Keep(block.name), block.line, block.first_line,
                       block.reported, 0});
  }
  void BlockEnded(long line) override {
    for (std::size_t i = first_open_; i < starts_.size(); ++i) starts_[i].end_line = line;
    first_open_ = starts_.size();
  }
  void FileEnded(long lines) override {
    std::vector<Block>& blocks = searcher_.blocks_;
    const std::string_view names = searcher_.names_;
    for (const Start& start : starts_) {
      Block block;
      block.procedure = names.substr(start.procedure.first, start.procedure.second);
      block.procedure_line = start.procedure_line;
      block.name = names.substr(start.name.first, start.name.second);
      block.line = start.line;
      const long printed = BlockLineCount(start.line, start.end_line, lines);
      block.first = start.line + 1;
      block.last = start.line + printed - 1;
      block.name_line = start.name_line;
      block.state = !start.reported       ? BlockState::kRepeatedName
                    : start.end_line == 0 ? BlockState::kUnterminated
                                          : BlockState::kReported;
      // A block left out for its name may hold the start of the next one: a line is searched
      // once, in the block that stands last before it.
      if (!blocks.empty() && blocks.back().last >= block.line) blocks.back().last = block.line - 1;
      blocks.push_back(block);
    }
    ended_ = true;
  }
  // Whether the file was read to its end: only then are its blocks known.
  bool Ended() const { return ended_; }

 private:
  using Span = std::pair<std::size_t, std::size_t>;  // in names_
  struct Start {
    Span procedure;
    long procedure_line;
    Span name;
    long line;
    long name_line;
    bool reported;
    long end_line;
  };

  Span Keep(std::string_view text) {
    std::string& names = searcher_.names_;
    const Span span{names.size(), text.size()};
    names += text;
    return span;
  }

  FileSearcher& searcher_;
  std::vector<Start> starts_;
  Span procedure_;
  long procedure_line_ = 0;
  std::size_t first_open_ = 0;
  bool ended_ = false;
};

FileSearcher::FileSearcher(const LineMatcher& matcher, const GrepSettings& settings)
    : settings_(settings), matcher_(matcher.Clone()) {
  places_ = std::make_unique<Places>(*this);
  locator_ = std::make_unique<BlockLocator>();
  // The scan reads the bytes the search read, not the file a second time.
  locator_->OpenWith(
      [this](const std::string& name, ErrorState& error) -> std::unique_ptr<ReadableFile> {
        if (name != read_path_) return System().OpenForReading(name, error);
        return ReadableBytes(read_);
      });
}

FileSearcher::~FileSearcher() = default;

void FileSearcher::Search(const std::string& path, FileSearch& result) {
  result.path = path;
  ErrorState error;
  if (ReadWhole(path, kGrepRead, bytes_, error) != WholeFile::kRead) {
    result.opened = false;
    result.open_error = error.message;
    return;
  }
  const std::string_view bytes(bytes_);
  read_path_ = path;
  read_ = bytes;
  // 1Ah ends a source file, as it ends the scan.
  const std::string_view text = bytes.substr(0, std::min(bytes.size(), bytes.find('\x1a')));
  result.opened = true;
  SearchText(path, text, result);
  const bool named = settings_.form == GrepForm::kFilesWithHits  ? result.hits > 0
                     : settings_.form == GrepForm::kFilesWithout ? result.opened && result.hits == 0
                                                                 : false;
  if (named) {
    Coloured(result.output, settings_.colour, settings_.colours.file, ShownPath(path));
    result.output += settings_.null_after_name ? '\0' : '\n';
  }
}

void FileSearcher::SearchText(const std::string& path, std::string_view text, FileSearch& result) {
  // A file or block that surely holds no match needs no scan or split into lines, unless the
  // lines that do not match are wanted, or JSON's count of the blocks searched.
  const bool may_skip = !settings_.invert && settings_.form != GrepForm::kJson;
  // Without context or -v, only the lines that hold a plain string can be written.
  const bool by_hits = matcher_->FindsInRawBytes() && !settings_.invert && !settings_.every_line &&
                       settings_.before == 0 && settings_.after == 0;
  const std::size_t first_hit = by_hits ? matcher_->NextLiteral(text, 0) : 0;
  if (may_skip && (by_hits ? first_hit == std::string_view::npos : !matcher_->MayHold(text)))
    return;

  blocks_.clear();
  // The plain way reads every line, as the report's scan reads them.
  const bool located = settings_.every_line ? locator_->Locate(path, *places_)
                                            : locator_->LocateIn(path, read_, *places_);
  if (!located) {
    result.opened = false;
    result.open_error = locator_->OpenError().message;
    return;
  }
  if (!places_->Ended()) blocks_.clear();
  if (!settings_.blocks.TakesAll()) {
    std::erase_if(blocks_, [&](const Block& block) {
      return !settings_.blocks.Takes(block.procedure, block.name);
    });
  }
  result.blocks = static_cast<long>(blocks_.size());

  printed_ = false;
  hits_left_ = settings_.most_hits;
  file_done_ = false;
  if (by_hits) {
    SearchLinesHolding(text, first_hit, result);
  } else {
    SearchEveryLine(text, may_skip, result);
  }
}

void FileSearcher::SearchEveryLine(std::string_view text, bool may_skip, FileSearch& result) {
  LineFeeds feeds(text);
  std::size_t at = 0;
  long number = 1;
  std::vector<Line>& lines = lines_;
  for (const Block& block : blocks_) {
    if (file_done_) break;
    lines.clear();
    if (number < block.first && at < text.size()) {
      // The generated code before the block.
      const std::size_t feed = feeds.Skip(block.first - number);
      at = feed == std::string_view::npos ? text.size() : feed + 1;
      number = block.first;
    }
    std::size_t first_byte = at;
    while (number <= block.last && at < text.size()) {
      const std::size_t feed = feeds.Next();
      std::size_t stop = feed == std::string_view::npos ? text.size() : feed;
      const std::size_t next = feed == std::string_view::npos ? text.size() : feed + 1;
      if (number >= block.first) {
        if (lines.empty()) first_byte = at;
        if (stop > at && text[stop - 1] == '\r' && feed != std::string_view::npos) --stop;
        lines.push_back({number, text.substr(at, stop - at)});
      }
      at = next;
      ++number;
    }
    if (lines.empty() ||
        (may_skip && !matcher_->MayHold(text.substr(first_byte, at - first_byte)))) {
      continue;
    }
    if (!SearchDecoded(block, lines, result)) break;
  }
}

void FileSearcher::SearchLinesHolding(std::string_view text, std::size_t hit, FileSearch& result) {
  constexpr std::size_t kNone = std::string_view::npos;
  std::size_t counted = 0;  // the line feeds before it are counted in `number`
  long number = 1;
  std::vector<Line>& lines = lines_;
  lines.clear();
  std::size_t block = 0;
  while (hit != kNone && block < blocks_.size() && !file_done_) {
    number += LineFeedsIn(text.substr(counted, hit - counted));
    counted = hit;
    while (block < blocks_.size() && blocks_[block].last < number) {
      if (!lines.empty() && !SearchDecoded(blocks_[block], lines, result)) return;
      lines.clear();
      ++block;
    }
    if (block == blocks_.size() || file_done_) return;
    const std::size_t feed = text.find('\n', hit);
    if (blocks_[block].first <= number) {
      std::size_t start = hit;
      while (start > 0 && text[start - 1] != '\n') --start;
      std::size_t stop = feed == kNone ? text.size() : feed;
      if (stop > start && text[stop - 1] == '\r' && feed != kNone) --stop;
      lines.push_back({number, text.substr(start, stop - start)});
    }
    hit = feed == kNone ? kNone : matcher_->NextLiteral(text, feed + 1);
  }
  if (!lines.empty() && block < blocks_.size() && !file_done_)
    SearchDecoded(blocks_[block], lines, result);
}

bool FileSearcher::SearchDecoded(const Block& block, std::vector<Line>& lines, FileSearch& result) {
  // Reserved first, so that no decoded line moves once a view points into it.
  owned_.clear();
  owned_.reserve(lines.size());
  for (Line& line : lines) {
    if (IsPlainAscii(line.text)) continue;
    owned_.emplace_back();
    LineTable().Append(owned_.back(), line.text);
    line.text = owned_.back();
  }
  SearchBlock(block, lines, result);
  // -l, -L and -q need one hit.
  return !result.hits || settings_.form == GrepForm::kLines || settings_.form == GrepForm::kJson ||
         settings_.form == GrepForm::kOnlyMatching || settings_.form == GrepForm::kCountPerBlock;
}

// Inlined: it runs for every line searched.
[[gnu::always_inline]] inline bool FileSearcher::Selects(const Line& line, bool every_match,
                                                         std::string& error, FileSearch& result) {
  spans_.clear();
  std::size_t from = 0;
  for (;;) {
    MatchSpan span;
    const MatchResult found = matcher_->Find(line.text, from, span, error);
    if (found == MatchResult::kFailed) {
      result.failures.push_back(std::to_string(line.number) + ": " + error);
      return false;
    }
    if (found == MatchResult::kNone) break;
    // An empty match is written by no form, but the first one places the column.
    if (span.end > span.start || spans_.empty()) spans_.push_back(span);
    if (!every_match || settings_.invert) break;
    from = span.end;
    if (span.end == span.start) {
      // Past an empty match by one character.
      ++from;
      while (from < line.text.size() &&
             (static_cast<unsigned char>(line.text[from]) & 0xC0) == 0x80)
        ++from;
    }
  }
  return settings_.invert ? spans_.empty() : !spans_.empty();
}

void FileSearcher::SearchBlock(const Block& block, const std::vector<Line>& lines,
                               FileSearch& result) {
  const GrepForm form = settings_.form;
  const bool with_context = form == GrepForm::kLines || form == GrepForm::kJson;
  const bool every_match = form == GrepForm::kOnlyMatching || form == GrepForm::kJson ||
                           (form == GrepForm::kLines && settings_.colour);
  // JSON has no separators: each object says where it stands.
  const bool grouped = form == GrepForm::kLines && (settings_.before > 0 || settings_.after > 0);
  std::size_t next_unprinted = 0;  // lines before it were written
  bool block_printed = false;
  long after_left = 0;
  long count = 0;
  std::string error;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (settings_.most_hits > 0 && hits_left_ == 0) {
      // The limit was reached: only the last hit's context is left to write.
      if (after_left == 0 || !with_context) {
        file_done_ = true;
        break;
      }
      WriteLine(result.path, block, line, false, result.output);
      --after_left;
      continue;
    }
    if (!Selects(line, every_match, error, result)) {
      if (with_context && after_left > 0) {
        WriteLine(result.path, block, line, false, result.output);
        next_unprinted = i + 1;
        --after_left;
      }
      continue;
    }
    ++count;
    ++result.hits;
    if (settings_.most_hits > 0) --hits_left_;
    if (form == GrepForm::kFilesWithHits || form == GrepForm::kFilesWithout ||
        form == GrepForm::kQuiet)
      return;
    if (form == GrepForm::kCountPerBlock) continue;
    if (settings_.invert) spans_.clear();
    const std::size_t first = std::max(
        next_unprinted, i - std::min<std::size_t>(i, static_cast<std::size_t>(settings_.before)));
    if (grouped && printed_ && (!block_printed || first != next_unprinted)) {
      result.output += GroupSeparator(settings_);
    }
    if (with_context) {
      for (std::size_t c = first; c < i; ++c)
        WriteLine(result.path, block, lines[c], false, result.output);
    }
    WriteLine(result.path, block, line, true, result.output);
    next_unprinted = i + 1;
    block_printed = true;
    printed_ = true;
    after_left = with_context ? settings_.after : 0;
  }
  if (settings_.most_hits > 0 && hits_left_ == 0 && after_left == 0) file_done_ = true;
  if (form == GrepForm::kCountPerBlock && count > 0) WriteCount(block, count, result);
}

void FileSearcher::WriteCount(const Block& block, long count, FileSearch& result) const {
  std::string& out = result.output;
  WriteFileName(result.path, ":", out);
  Coloured(out, settings_.colour, settings_.colours.number, std::to_string(block.line));
  Coloured(out, settings_.colour, settings_.colours.separator, ":");
  out += ' ';
  WriteNames(block, out);
  out += ' ' + std::to_string(count) + '\n';
}

void FileSearcher::WriteFileName(const std::string& path, std::string_view separator,
                                 std::string& out) const {
  if (!settings_.file_names) return;
  Coloured(out, settings_.colour, settings_.colours.file, ShownPath(path));
  if (settings_.null_after_name) {
    out += '\0';
  } else {
    Coloured(out, settings_.colour, settings_.colours.separator, separator);
  }
}

void FileSearcher::WriteNames(const Block& block, std::string& out) const {
  const bool colour = settings_.colour;
  Coloured(out, colour, kNameColour,
           block.procedure.empty() ? std::string("(before the first procedure)")
                                   : ShownUtf8(block.procedure));
  Coloured(out, colour, settings_.colours.separator, " / ");
  Coloured(out, colour, kNameColour, ShownUtf8(block.name));
  if (block.state == BlockState::kRepeatedName) out += " (repeated)";
  Coloured(out, colour, settings_.colours.separator, ":");
}

void FileSearcher::WriteLine(const std::string& path, const Block& block, const Line& line,
                             bool hit, std::string& out) const {
  if (settings_.form == GrepForm::kJson) {
    WriteJsonLine(path, block, line, hit, out);
    return;
  }
  const bool colour = settings_.colour;
  const std::string_view text = line.text;
  const auto location = [&](std::size_t column) {
    WriteFileName(path, hit ? ":" : "-", out);
    Coloured(out, colour, settings_.colours.number, std::to_string(line.number));
    if (!hit) {
      Coloured(out, colour, settings_.colours.separator, "-");
      return;
    }
    Coloured(out, colour, settings_.colours.separator, ":");
    Coloured(out, colour, settings_.colours.number, std::to_string(column));
    Coloured(out, colour, settings_.colours.separator, ":");
    out += ' ';
    WriteNames(block, out);
    out += ' ';
  };
  if (settings_.form == GrepForm::kOnlyMatching) {
    CharactersBefore before(text);
    for (const MatchSpan& span : spans_) {
      if (span.end == span.start) continue;
      location(before(span.start) + 1);
      Coloured(out, colour, settings_.colours.match,
               text.substr(span.start, span.end - span.start));
      out += '\n';
    }
    return;
  }
  location(hit && !spans_.empty() ? Characters(text.substr(0, spans_[0].start)) + 1 : 1);
  if (!hit || !colour) {
    out += text;
  } else {
    std::size_t at = 0;
    for (const MatchSpan& span : spans_) {
      out += text.substr(at, span.start - at);
      if (span.end > span.start) {
        Coloured(out, true, settings_.colours.match,
                 text.substr(span.start, span.end - span.start));
      }
      at = span.end;
    }
    out += text.substr(at);
  }
  out += '\n';
}

void FileSearcher::WriteJsonLine(const std::string& path, const Block& block, const Line& line,
                                 bool hit, std::string& out) const {
  const std::string_view text = line.text;
  out += hit ? "{\"type\":\"match\"" : "{\"type\":\"context\"";
  out += ",\"file\":" + JsonString(IsUtf8(path) ? path : ShownUtf8(path));
  out += ",\"procedure\":" + JsonString(ShownUtf8(block.procedure));
  out += ",\"procedure_line\":" + JsonNumberOrNull(block.procedure_line);
  out += ",\"name\":" + JsonString(ShownUtf8(block.name));
  out += ",\"name_line\":" + std::to_string(block.name_line);
  out += ",\"block_line\":" + std::to_string(block.line);
  out += ",\"state\":\"" + std::string(StateWord(block.state)) + "\"";
  out += ",\"line\":" + std::to_string(line.number);
  if (hit) {
    const std::size_t column = spans_.empty() ? 1 : Characters(text.substr(0, spans_[0].start)) + 1;
    out += ",\"column\":" + std::to_string(column);
  }
  out += ",\"text\":" + JsonString(text);
  if (hit) {
    out += ",\"matches\":[";
    CharactersBefore before(text);
    const char* comma = "";
    for (const MatchSpan& span : spans_) {
      if (span.end == span.start) continue;
      out += comma;
      comma = ",";
      out += "{\"start\":" + std::to_string(span.start) + ",\"end\":" + std::to_string(span.end) +
             ",\"start_char\":" + std::to_string(before(span.start));
      out += ",\"end_char\":" + std::to_string(before(span.end)) + "}";
    }
    out += "]";
  }
  out += "}\n";
}

}  // namespace quillet
