#include "embeds/report_writer.h"

#include <functional>
#include <memory>
#include <string>

namespace quillet {
namespace {

constexpr int kPageWidth = 80;
constexpr int kPageLength = 60;
const std::string kRule(80, '\xC4');  // the PC's single horizontal line

// Bytes that would end a report line or page early, or end the report for a reader that stops
// at 1Ah. Source lines and file names may hold them; in the report they show as blanks.
constexpr std::string_view kBreakingBytes("\r\n\f\x1A", 4);

std::function<std::string_view()> Shown(std::function<std::string_view()> get) {
  auto copy = std::make_shared<std::string>();
  return [get = std::move(get), copy] {
    const std::string_view text = get();
    if (text.find_first_of(kBreakingBytes) == std::string_view::npos) return text;
    copy->assign(text);
    for (char& c : *copy) {
      if (kBreakingBytes.find(c) != std::string_view::npos) c = ' ';
    }
    return std::string_view(*copy);
  };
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
  const GlobalState& g = writer.globals_;
  TextReportWriter& w = writer;
  ReportLayout layout;
  layout.width = kPageWidth;
  layout.page_length = kPageLength;
  layout.printer_type = std::string(g.DefaultPrinter.Clip());
  layout.page_header = kPageHeader;
  layout.sections.resize(5);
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

TextReportWriter::TextReportWriter(const GlobalState& globals)
    : globals_(globals), report_(MakeLayout(*this)) {}

bool TextReportWriter::Open(OutputSink& output) {
  if (!report_.Open(output)) return false;
  PageEject.Clear();
  return true;
}

void TextReportWriter::FileFailed(std::string_view error_line, const ErrorState&) {
  StartProcedure({});
  EmbedLine(error_line);
}

void TextReportWriter::StartProcedure(std::string_view) {
  report_.Print(kPageHeader);
  PageEject = "\f";
}

void TextReportWriter::EmbedLine(std::string_view line_text) {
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
