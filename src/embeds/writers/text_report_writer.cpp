/*
 * Prints the report through a PagedReport whose layout is a set of closures reading this writer
 * and its ScanState. The printing methods put their value in a member first and then print a
 * section, whose fields fetch the value at that moment. Text on its way to the page has its
 * breaking bytes blanked, since a stray form feed or line end would upset the page count.
 * PageEject carries the one wanted form feed: blank until the first header is out, then set for
 * the headers after it, also when finished parts are appended.
 */
#include "embeds/writers/text_report_writer.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "embeds/text/utf8_text.h"

namespace quillet {
namespace {

const std::string kRule(kReportPageWidth, '\xC4');  // the PC's single horizontal line

// Bytes that would end a report line or page early, or end the report for a reader that stops
// at 1Ah. Source lines and file names may hold them; in the report they show as blanks.
constexpr std::string_view kBreakingBytes("\r\n\f\x1A", 4);

}  // namespace

// WithoutBreakingBytes for a text that may hold a breaking byte.
std::string_view report_writer_detail::BlankBreakingBytes(std::string_view text,
                                                          std::string& scratch) {
  // The quick test that leads here also stops at harmless bytes such as a tab (09h); those texts
  // return uncopied.
  if (text.find_first_of(kBreakingBytes) == std::string_view::npos) return text;
  scratch.assign(text);
  for (char& c : scratch) {
    // One blank for one byte, so the columns after it stay in place.
    if (kBreakingBytes.find(c) != std::string_view::npos) c = ' ';
  }
  return scratch;
}

namespace {

using report_writer_detail::WithoutBreakingBytes;

// A field's text with its breaking bytes blanked. A lambda, not a function object: a page
// header's fields are then one indirect call each.
template <class Get>
auto Shown(Get get) {
  // The returned view may point into this buffer, so copies of the closure share it; it holds
  // until the next call.
  auto copy = std::make_shared<std::string>();
  return [get = std::move(get), copy] { return WithoutBreakingBytes(get(), *copy); };
}

}  // namespace

ReportLayout TextReportWriter::MakeLayout(TextReportWriter& writer) {
  auto text = [](int row, int column, int width, auto get) {
    return ReportField{row, column, width, FieldKind::kText, [get] { return FieldValue{get()}; }};
  };
  auto number = [](int row, int column, int width, auto get) {
    return ReportField{row, column, width, FieldKind::kNumber, [get] {
                         return FieldValue{{}, get()};
                       }};
  };
  // The closures below keep references to the scan state and the writer, so both must stay at
  // their addresses while the layout is in use.
  const ScanState& g = writer.scan_;
  TextReportWriter& w = writer;
  ReportLayout layout;
  layout.width = kReportPageWidth;
  layout.page_length = kReportPageLength;
  layout.page_header = kPageHeader;
  // Section numbers start at 1, vector places at 0.
  layout.sections.resize(5);
  // PageEject goes without Shown, which would blank its form feed. The title fills columns 17 to
  // 70 (17 + 54 - 1), right up to " Page" at 71.
  layout.sections[kPageHeader - 1] = {
      5,
      {text(1, 1, 1, [&w] { return w.PageEject.View(); }), ConstantField(2, 1, "Procedure Name:"),
       text(2, 17, 54, Shown([&g] { return g.ProcedureTitle.View(); })),
       ConstantField(2, 71, " Page"), number(2, 77, 3, [&w] { return w.report_.PageNo(); }),
       ConstantField(3, 1, "     File Name:"),
       text(3, 17, 64, Shown([&g, &w] { return w.ShownSourceName(g.SourceName); })),
       ConstantField(4, 1, kRule)}};
  layout.sections[kLineDetail - 1] = {1, {text(1, 1, 80, Shown([&w] { return w.line_text_; }))}};
  layout.sections[kEndOfReport - 1] = {2, {ConstantField(2, 1, "    **** End of Report ****")}};
  layout.sections[kEmbedTotal - 1] = {2,
                                      {ConstantField(2, 1, "*** Total number of embeds:"),
                                       number(2, 29, 3, [&w] { return w.total_count_; })}};
  layout.sections[kBlankLine - 1] = {1, {text(1, 1, 1, [&w] { return w.GapChar.View(); })}};
  return layout;
}

std::string_view TextReportWriter::ShownSourceName(const std::string& source_name) {
  // Both names start empty, so an empty source name gives an empty text without a conversion.
  if (source_name != source_name_) {
    source_name_ = source_name;
    shown_source_name_ = Cp437Name(source_name);
  }
  return shown_source_name_;
}

// MakeLayout reads scan_, so scan_ must be initialized before report_; the members' order in the
// class sees to that.
TextReportWriter::TextReportWriter(const ScanState& scan)
    : scan_(scan), report_(MakeLayout(*this)) {}

bool TextReportWriter::Open(OutputSink& output) {
  if (!report_.Open(output)) return false;
  // The first page starts without a form feed.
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
  // A part starts with a form feed, which must go if nothing is printed yet. Offset then becomes
  // 1, so the remaining bytes keep their places as counted from the part's start.
  if (offset == 0 && !bytes.empty() && bytes.front() == '\f' && PageEject.IsBlankText()) {
    bytes.remove_prefix(1);
    offset = 1;
  }
  report_.AppendPart(bytes, offset, holes);
}

void TextReportWriter::EndAppendedPart(const PartEnd& end) {
  report_.EndAppendedPart(end);
  // A part that printed nothing leaves PageEject blank, and the next part still loses its form
  // feed.
  if (end.printed) PageEject = "\f";
}

void TextReportWriter::FileFailed(std::string_view error_line, const ErrorState&) {
  StartProcedure({});
  EmbedLine(error_line);
}

// The title passed in is not used: the header reads ProcedureTitle from the scan state, which must
// be up to date before this call.
void TextReportWriter::StartProcedure(std::string_view) {
  report_.Print(kPageHeader);
  // Set after printing, so the first header goes out without it and later ones, page breaks
  // included, with it.
  PageEject = "\f";
}

void TextReportWriter::EmbedLine(std::string_view line_text) {
  line_text = WithoutBreakingBytes(line_text, shown_line_);
  // Only a view, of the caller's bytes or of shown_line_: it lasts no longer than they do.
  line_text_ = line_text;
  report_.PrintText(kLineDetail, line_text);
}

void TextReportWriter::BlankLine() {
  PrintBlankLine();
}

void TextReportWriter::EmbedTotal(long embed_count) {
  // Stored first, as the section's number field reads it while printing.
  total_count_ = embed_count;
  report_.Print(kEmbedTotal);
}

void TextReportWriter::EndOfReport() {
  report_.Print(kEndOfReport);
}

}  // namespace quillet
