#include "embeds/report_writer.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillet {
namespace {

const std::string kRule(kReportPageWidth, '\xC4');  // the PC's single horizontal line

// Bytes that would end a report line or page early, or end the report for a reader that stops
// at 1Ah. Source lines and file names may hold them; in the report they show as blanks.
constexpr std::string_view kBreakingBytes("\r\n\f\x1A", 4);

// Whether `text` may hold a breaking byte: any byte below 1Bh, eight bytes at a time (control
// bytes are rare in source lines, so the exact test seldom runs).
bool MayHoldBreakingBytes(std::string_view text) {
#if defined(__SSE2__)
  // Sixteen at a time, the last sixteen overlapping: saves the byte loop over the tail.
  if (text.size() >= 16) {
    const __m128i top = _mm_set1_epi8(0x1A);
    auto low = [&](std::size_t at) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
      return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, top), bytes)) != 0;
    };
    for (std::size_t at = 0; at + 16 < text.size(); at += 16) {
      if (low(at)) return true;
    }
    return low(text.size() - 16);
  }
#endif
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if ((word - kOnes * 0x1B) & ~word & kHigh) return true;
  }
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) < 0x1B) return true;
  }
  return false;
}

// WithoutBreakingBytes for a text that may hold a breaking byte.
[[gnu::noinline]] std::string_view BlankBreakingBytes(std::string_view text, std::string& scratch) {
  if (text.find_first_of(kBreakingBytes) == std::string_view::npos) return text;
  scratch.assign(text);
  for (char& c : scratch) {
    if (kBreakingBytes.find(c) != std::string_view::npos) c = ' ';
  }
  return scratch;
}

// `text`, or a copy in `scratch` with the breaking bytes blanked when it holds any. Inlined, the
// rare copy out of line: saves a call and its register saving on every printed line.
[[gnu::always_inline]] inline std::string_view WithoutBreakingBytes(std::string_view text,
                                                                    std::string& scratch) {
  return MayHoldBreakingBytes(text) ? BlankBreakingBytes(text, scratch) : text;
}

std::function<std::string_view()> Shown(std::function<std::string_view()> get) {
  auto copy = std::make_shared<std::string>();
  return [get = std::move(get), copy] { return WithoutBreakingBytes(get(), *copy); };
}

}  // namespace

// The callbacks keep the address of `writer`, so it must stay where it was built. They are only
// stored here, which lets the constructor pass itself before `report_` exists.
ReportLayout TextReportWriter::MakeLayout(TextReportWriter& writer) {
  auto text = [](int row, int column, int width, auto get) {
    return ReportField{row, column, width, FieldKind::kText, [get] { return FieldValue{get()}; }};
  };
  auto number = [](int row, int column, int width, auto get) {
    return ReportField{row, column, width, FieldKind::kNumber, [get] {
                         return FieldValue{{}, get()};
                       }};
  };
  const ScanState& g = writer.scan_;
  TextReportWriter& w = writer;
  ReportLayout layout;
  layout.width = kReportPageWidth;
  layout.page_length = kReportPageLength;
  layout.page_header = kPageHeader;
  layout.sections.resize(5);
  // The title fills columns 17 to 70, up to " Page" at 71; the file name fills 17 to 80, the
  // page's full width.
  layout.sections[kPageHeader - 1] = {
      5,
      {text(1, 1, 1, [&w] { return w.PageEject.View(); }), ConstantField(2, 1, "Procedure Name:"),
       text(2, 17, 54, Shown([&g] { return g.ProcedureTitle.View(); })),
       ConstantField(2, 71, " Page"), number(2, 77, 3, [&w] { return w.report_.PageNo(); }),
       ConstantField(3, 1, "     File Name:"),
       text(3, 17, 64, Shown([&g] { return std::string_view(g.SourceName); })),
       ConstantField(4, 1, kRule)}};
  layout.sections[kLineDetail - 1] = {1, {text(1, 1, 80, Shown([&w] { return w.line_text_; }))}};
  layout.sections[kEndOfReport - 1] = {2, {ConstantField(2, 1, "    **** End of Report ****")}};
  layout.sections[kEmbedTotal - 1] = {2,
                                      {ConstantField(2, 1, "*** Total number of embeds:"),
                                       number(2, 29, 3, [&w] { return w.total_count_; })}};
  layout.sections[kBlankLine - 1] = {1, {text(1, 1, 1, [&w] { return w.GapChar.View(); })}};
  return layout;
}

TextReportWriter::TextReportWriter(const ScanState& scan)
    : scan_(scan), report_(MakeLayout(*this)) {}

bool TextReportWriter::Open(OutputSink& output) {
  if (!report_.Open(output)) return false;
  PageEject.Clear();
  return true;
}

bool TextReportWriter::OpenPart(OutputSink& output) {
  if (!report_.OpenPart(output)) return false;
  PageEject = "\f";
  return true;
}

void TextReportWriter::AppendPart(std::string_view bytes, std::size_t offset,
                                  const std::vector<PageNumberHole>& holes) {
  // The report's first page has no form feed. Dropping it moves the offset too, so the remaining
  // bytes keep their place in the part: 100 bytes at 0 become 99 at 1.
  if (offset == 0 && !bytes.empty() && bytes.front() == '\f' && PageEject.IsBlankText()) {
    bytes.remove_prefix(1);
    offset = 1;
  }
  report_.AppendPart(bytes, offset, holes);
}

void TextReportWriter::EndAppendedPart(const PartEnd& end) {
  report_.EndAppendedPart(end);
  // A part that printed nothing leaves PageEject as it was, so a later part can still bring the
  // first page.
  if (end.printed) PageEject = "\f";
}

void TextReportWriter::FileFailed(std::string_view error_line, const ErrorState&) {
  StartProcedure({});
  EmbedLine(error_line);
}

void TextReportWriter::StartProcedure(std::string_view) {
  report_.Print(kPageHeader);
  // Set after the print, so the form feed starts with the next header.
  PageEject = "\f";
}

void TextReportWriter::EmbedLine(std::string_view line_text) {
  line_text = WithoutBreakingBytes(line_text, shown_line_);
  // A view, not a copy: it is good only as long as the caller's text or `shown_line_` is.
  line_text_ = line_text;
  report_.PrintText(kLineDetail, line_text);
}

void TextReportWriter::BlankLine() {
  report_.PrintText(kBlankLine, GapChar.View());
}

void TextReportWriter::EmbedTotal(long embed_count) {
  total_count_ = embed_count;
  report_.Print(kEmbedTotal);
}

void TextReportWriter::EndOfReport() {
  report_.Print(kEndOfReport);
}

}  // namespace quillet
