#include "embeds/embed_report.h"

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

ReportLayout EmbedReportRun::MakeLayout(EmbedReportRun& run) {
  auto text = [](int row, int column, int width, std::function<std::string_view()> get) {
    return ReportField{row, column, width, FieldKind::kText, [get] { return FieldValue{get()}; }};
  };
  auto number = [](int row, int column, int width, std::function<long()> get) {
    return ReportField{row, column, width, FieldKind::kNumber, [get] {
                         return FieldValue{{}, get()};
                       }};
  };
  GlobalState& g = run.globals_;
  ReportLayout layout;
  layout.width = kPageWidth;
  layout.page_length = kPageLength;
  layout.printer_type = std::string(g.DefaultPrinter.Clip());
  layout.page_header = kPageHeader;
  layout.sections.resize(5);
  layout.sections[kPageHeader - 1] = {
      5,
      {text(1, 1, 1, [&run] { return run.PageEject.View(); }),
       ConstantField(2, 1, "Procedure Name:"),
       text(2, 17, 54, Shown([&g] { return g.ProcedureTitle.View(); })),
       ConstantField(2, 71, " Page"), number(2, 77, 3, [&run] { return run.report_.PageNo(); }),
       ConstantField(3, 1, "     File Name:"),
       text(3, 17, 64, Shown([&g] { return std::string_view(g.SourceName); })),
       ConstantField(4, 1, kRule)}};
  layout.sections[kLineDetail - 1] = {1,
                                      {text(1, 1, 80, Shown([&run] { return run.line_text_; }))}};
  layout.sections[kEndOfReport - 1] = {2, {ConstantField(2, 1, "    **** End of Report ****")}};
  layout.sections[kEmbedTotal - 1] = {2,
                                      {ConstantField(2, 1, "*** Total number of embeds:"),
                                       number(2, 29, 3, [&run] { return run.total_count_; })}};
  layout.sections[kBlankLine - 1] = {1, {text(1, 1, 1, [&run] { return run.GapChar.View(); })}};
  return layout;
}

EmbedReportRun::EmbedReportRun(GlobalState& globals, ReportProgress& progress)
    : globals_(globals),
      progress_(progress),
      scanner_(globals, *this),
      report_(MakeLayout(*this)) {}

EmbedReportRun::~EmbedReportRun() {
  if (report_.IsOpen()) Close();
}

bool EmbedReportRun::Open(OutputSink& output) {
  if (!report_.Open(output)) return false;
  PageEject.Clear();
  globals_.ProcedureTitle.Clear();
  scanner_.EmbedCount = 0;
  return true;
}

ScanResult EmbedReportRun::ReportFile(std::string_view path) {
  globals_.SourceName = std::string(path);
  return scanner_.ScanFile();
}

RunStatus EmbedReportRun::RunQueue(const std::function<void(long, long, ScanResult)>& file_done) {
  Queue<std::string>& queue = globals_.TaggedFiles;
  const long size = queue.Count();
  for (long position = 1; position <= size; ++position) {
    if (!queue.Fetch(position)) continue;
    const ScanResult result = ReportFile(queue.buffer);
    if (file_done) file_done(position, size, result);
    if (result == ScanResult::kStopped) return RunStatus::kStopped;
    if (report_.Error().Failed()) return RunStatus::kOutputFailed;
  }
  return RunStatus::kDone;
}

RunStatus EmbedReportRun::EndReport() {
  report_.Print(kEndOfReport);
  progress_.LinePrinted(report_.PageNo(), report_.LineNo());
  return report_.Error().Failed() ? RunStatus::kOutputFailed : RunStatus::kDone;
}

bool EmbedReportRun::Close() {
  globals_.SourceFile.Close();
  return report_.Close();
}

void EmbedReportRun::ShowStatus(std::string_view status_text) {
  progress_.ShowStatus(status_text);
}

void EmbedReportRun::SpinnerTurned() {
  progress_.SpinnerTurned();
}

void EmbedReportRun::StartProcedurePage() {
  report_.Print(kPageHeader);
  PageEject = "\f";
}

void EmbedReportRun::PrintLineDetail(std::string_view line_text) {
  line_text_ = line_text;
  report_.Print(kLineDetail);
}

void EmbedReportRun::PrintBlankLine() {
  report_.Print(kBlankLine);
}

void EmbedReportRun::PrintEmbedTotal(long embed_count) {
  total_count_ = embed_count;
  report_.Print(kEmbedTotal);
}

bool EmbedReportRun::EmbedLinePrinted() {
  progress_.LinePrinted(report_.PageNo(), report_.LineNo());
  return progress_.StopRequested();
}

}  // namespace quillet
