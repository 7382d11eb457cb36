// The paginated text report, as the interactive program prints it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "embeds/clarion/scan_state.h"
#include "embeds/writers/embed_report_writer.h"
#include "platform/base/error_state.h"
#include "platform/base/fixed_text.h"
#include "platform/output/report_service.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillet {

// The paginated report's pages: lines of a page, and columns of a line.
inline constexpr int kReportPageLength = 60;
inline constexpr int kReportPageWidth = 80;

namespace report_writer_detail {

// Whether `text` may hold a breaking byte: any byte below 1Bh, eight bytes at a time (control
// bytes are rare in source lines, so the exact test seldom runs).
inline bool MayHoldBreakingBytes(std::string_view text) {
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

// Copies `text` (at most 80 bytes) to `out` when it holds no byte below 1Bh, and says so; the
// bytes at `out` are undefined when it does. For a text of 16 bytes or more, five 16-byte loads
// and stores at fixed places (the last ones overlapping) in place of loops whose ends vary with
// every line, and of a test and a copy apart.
inline bool CopyUnlessBreaking(std::string_view text, char* out) {
#if defined(__SSE2__)
  const std::size_t n = text.size();
  if (n >= 16 && n <= 80) {
    const __m128i top = _mm_set1_epi8(0x1A);
    __m128i chunk[5];
    __m128i low = _mm_setzero_si128();
    for (std::size_t k = 0; k < 5; ++k) {
      const std::size_t at = std::min(16 * k, n - 16);
      chunk[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
      low = _mm_or_si128(low, _mm_cmpeq_epi8(_mm_min_epu8(chunk[k], top), chunk[k]));
    }
    if (_mm_movemask_epi8(low) != 0) return false;
    for (std::size_t k = 0; k < 5; ++k) {
      const std::size_t at = std::min(16 * k, n - 16);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), chunk[k]);
    }
    return true;
  }
#endif
  if (MayHoldBreakingBytes(text)) return false;
  fixed_text_detail::Copy(out, text.data(), text.size());
  return true;
}

// The copy of `text` in `scratch` with its breaking bytes (CR, LF, FF, 1Ah) blanked, or `text`
// when it holds none.
[[gnu::noinline]] std::string_view BlankBreakingBytes(std::string_view text, std::string& scratch);

// `text`, or a copy in `scratch` with the breaking bytes blanked when it holds any. Inlined, the
// rare copy out of line: saves a call and its register saving on every printed line.
[[gnu::always_inline]] inline std::string_view WithoutBreakingBytes(std::string_view text,
                                                                    std::string& scratch) {
  return MayHoldBreakingBytes(text) ? BlankBreakingBytes(text, scratch) : text;
}

}  // namespace report_writer_detail

// The sections of the paginated report, by number.
enum ReportSectionNumber : int {
  kPageHeader = 1,
  kLineDetail = 2,
  kEndOfReport = 3,
  kEmbedTotal = 4,
  kBlankLine = 5,
};

// The report as the interactive program prints it: 60-line, 80-column code page 437 pages. Page
// headers show the procedure title and the source name of `scan` as they are when a header
// is printed, so a page break inside a procedure repeats its header.
class TextReportWriter : public EmbedReportWriter {
 public:
  explicit TextReportWriter(const ScanState& scan);

  bool Open(OutputSink& output) override;
  bool IsOpen() const override { return report_.IsOpen(); }
  void StartFile(std::string_view) override {}
  void FileFailed(std::string_view error_line, const ErrorState& reason) override;
  void StartProcedure(std::string_view title) override;
  void EmbedLine(std::string_view line_text) override;
  void BlankLine() override;
  void EmbedTotal(long embed_count) override;
  void EndOfReport() override;
  bool Close() override { return report_.Close(); }
  // EmbedLine and BlankLine without a virtual call, for a scan that prints straight here; the
  // line has no trailing blanks.
  void PrintEmbedLine(std::string_view line_text) {
    if (report_writer_detail::MayHoldBreakingBytes(line_text)) {
      line_text = report_writer_detail::BlankBreakingBytes(line_text, shown_line_);
      line_text_ = line_text;
      report_.PrintText(kLineDetail, line_text);
      return;
    }
    line_text_ = line_text;
    report_.PrintFittingText(kLineDetail, line_text);
  }
  void PrintBlankLine() { report_.PrintText(kBlankLine, GapChar.View()); }
  // Block lines (no trailing blanks, no breaking bytes, at most 80 characters) and blank lines
  // written in place; see PagedReport::LineCursor.
  bool TakeLines(PagedReport::LineCursor& cursor) { return report_.TakeLines(cursor); }
  void GiveBackLines(const PagedReport::LineCursor& cursor) { report_.GiveBackLines(cursor); }
  const ErrorState& Error() const override { return report_.Error(); }
  long PageNo() const override { return report_.PageNo(); }
  long LineNo() const override { return report_.LineNo(); }

  // A file's pages printed on another thread (see PagedReport's parts): opened as a part, with
  // a page eject on its first page, as every file's first page has but the report's first.
  bool OpenPart(OutputSink& output);
  std::vector<PageNumberHole> TakeHoles() { return report_.TakeHoles(); }
  PartEnd EndPart() { return report_.EndPart(); }
  // Writes part bytes (see PagedReport::AppendPart); the report's first page has no eject.
  void AppendPart(std::string_view bytes, std::size_t offset,
                  const std::vector<PageNumberHole>& holes);
  void EndAppendedPart(const PartEnd& end);

 private:
  static ReportLayout MakeLayout(TextReportWriter& writer);
  // The source's name in code page 437, made again only when the name changes.
  std::string_view ShownSourceName(const std::string& source_name);

  const ScanState& scan_;
  FixedText<1> PageEject;
  FixedText<1> GapChar;
  std::string_view line_text_;
  std::string shown_line_;  // an embed line with its breaking bytes blanked
  std::string source_name_;
  std::string shown_source_name_;
  long total_count_ = 0;
  PagedReport report_;
};

}  // namespace quillet
