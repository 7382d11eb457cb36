#include "embeds/run/embed_report.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "embeds/run/recorded_calls.h"
#include "platform/base/ordered_jobs.h"
#include "platform/os/open_files.h"

namespace quillet {

EmbedReportRun::EmbedReportRun(const ReportParts& parts, ReportProgress& progress)
    : scan_(parts.Scan),
      progress_(progress),
      scanner_(parts.Scan, parts.Spinner, parts.SkipEmpty, *this),
      own_writer_(std::make_unique<TextReportWriter>(parts.Scan)),
      writer_(*own_writer_),
      skip_empty_(parts.SkipEmpty) {
  events_.Add(writer_);
  scanner_.SetEvents(&events_);
}

EmbedReportRun::EmbedReportRun(const ReportParts& parts, ReportProgress& progress,
                               EmbedReportWriter& writer)
    : scan_(parts.Scan),
      progress_(progress),
      scanner_(parts.Scan, parts.Spinner, parts.SkipEmpty, *this),
      writer_(writer),
      skip_empty_(parts.SkipEmpty) {
  events_.Add(writer_);
  scanner_.SetEvents(&events_);
}

EmbedReportRun::~EmbedReportRun() {
  if (writer_.IsOpen()) Close();
}

bool EmbedReportRun::Open(OutputSink& output) {
  if (!writer_.Open(output)) return false;
  scan_.ProcedureTitle.Clear();
  scanner_.StartReport();
  return true;
}

ScanResult EmbedReportRun::ReportFile(std::string_view path) {
  scan_.SourceName = std::string(path);
  open_failed_ = false;
  writer_.StartFile(scan_.SourceName);
  if (scan_with_) return scan_with_(*this);
  if (locate_only_) return scanner_.LocateBlocks();
  return direct_ != nullptr ? scanner_.ScanFileDirect(*direct_) : scanner_.ScanFile();
}

int JobsWithinOpenFileLimit(int jobs) {
  // A few descriptors, and one beside each job's file, are kept for what the libraries open
  // on their own while files are read (a sanitizer's checks open pipes on every thread).
  constexpr int kSpare = 4;
  return std::clamp((FilesThatMayBeOpened() - kSpare) / 2, 1, std::max(jobs, 1));
}

RunStatus EmbedReportRun::RunQueue(Queue<std::string>& queue,
                                   const std::function<void(long, long, ScanResult)>& file_done) {
  if (jobs_ > 1 && queue.Count() > 1 && JobsWithinOpenFileLimit(jobs_) > 1)
    return RunQueueInParallel(queue, file_done);
  const long size = queue.Count();
  for (long position = 1; position <= size; ++position) {
    if (!queue.Fetch(position)) continue;
    const ScanResult result = ReportFile(queue.buffer);
    if (file_done) file_done(position, size, result);
    if (result == ScanResult::kStopped) return RunStatus::kStopped;
    if (writer_.Error().Failed()) return RunStatus::kOutputFailed;
  }
  return RunStatus::kDone;
}

RunStatus EmbedReportRun::EndReport() {
  writer_.EndOfReport();
  progress_.LinePrinted(writer_.PageNo(), writer_.LineNo());
  return writer_.Error().Failed() ? RunStatus::kOutputFailed : RunStatus::kDone;
}

bool EmbedReportRun::Close() {
  scan_.SourceFile.Close();
  return writer_.Close();
}

void EmbedReportRun::ShowStatus(std::string_view status_text) {
  progress_.ShowStatus(status_text);
}

void EmbedReportRun::SpinnerTurned() {
  progress_.SpinnerTurned();
}

void EmbedReportRun::StartProcedurePage() {
  // The scanner prints the error page of a file it could not open as a page and one line; only
  // then is the source file closed while a page starts.
  if (!scan_.SourceFile.IsOpen()) {
    open_failed_ = true;
    return;
  }
  writer_.StartProcedure(scan_.ProcedureTitle.Clip());
}

void EmbedReportRun::PrintLineDetail(std::string_view line_text) {
  if (open_failed_) {
    open_failed_ = false;
    open_error_ = scan_.SourceFile.Error();
    writer_.FileFailed(line_text, open_error_);
    return;
  }
  writer_.EmbedLine(line_text);
}

void EmbedReportRun::PrintBlankLine() {
  writer_.BlankLine();
}

void EmbedReportRun::PrintEmbedTotal(long embed_count) {
  writer_.EmbedTotal(embed_count);
}

bool EmbedReportRun::EmbedLinePrinted() {
  progress_.LinePrinted(writer_.PageNo(), writer_.LineNo());
  return progress_.StopRequested();
}

bool EmbedReportRun::PrintEmbedLine(std::string_view line_text) {
  EmbedReportRun::PrintLineDetail(line_text);  // direct calls, inlined here
  return EmbedReportRun::EmbedLinePrinted();
}

namespace {

// The memory that the recorded bytes of the files after the one being written may hold in all
// (counted by their buffers' room): this bounds the memory of a run, and a scan that would pass
// it waits for its file's turn and is then written as it is read. A file's share of the report
// is a few hundred KiB as a rule, so the look-ahead's files seldom wait.
constexpr std::size_t kHeldInAll = 16 * 1024 * 1024;
// What the file being written may hold, so that a scan faster than the output waits too.
constexpr std::size_t kStreamedHeld = 4 * 1024 * 1024;
// A file waiting for its turn hands its bytes over in pieces of up to this size (most files'
// whole share), so that a piece costs one lock and one wake-up; the file being written hands
// over every RecordingWriter::kHandOverSize bytes, so that it streams.
constexpr std::size_t kPieceSize = 512 * 1024;
// Buffers that the writer has played, kept for the scans' next pieces: reusing them spares the
// page faults of fresh memory.
constexpr std::size_t kSpareInAll = 4 * 1024 * 1024;

// A worker's progress: nothing shown, and a stop once the run has ended.
class WorkerProgress : public ReportProgress {
 public:
  bool StopRequested() override { return sink != nullptr && sink->Ended(); }
  PieceSink<std::string>* sink = nullptr;
};

// Where a worker's text writer writes a file's part: into the file's record.
class PartOutput : public OutputSink {
 public:
  PartOutput(RecordingWriter& recorder, TextReportWriter& printer)
      : recorder_(recorder), printer_(printer) {}
  std::string Name() const override { return "part"; }
  bool Open(ErrorState&) override {
    written_ = 0;
    return true;
  }
  bool Write(std::string_view bytes, ErrorState&) override {
    recorder_.PrintedBytes(bytes, written_, printer_.TakeHoles());
    written_ += bytes.size();
    return true;
  }
  bool Close(ErrorState&) override { return true; }

 private:
  RecordingWriter& recorder_;
  TextReportWriter& printer_;
  std::size_t written_ = 0;
};

// What a worker scans with: each file into its record, handed over in pieces. With `print`,
// each file's pages are printed here as a part of the text report.
struct FileScanner {
  struct Settings {
    std::uint8_t skip_empty = 0;
    bool repeats = false;
    bool print = false;
    bool locate_only = false;
    std::size_t piece_size = kPieceSize;
    std::size_t piece_room = kPieceSize;
  };

  explicit FileScanner(const Settings& how)
      : settings(how),
        recorder([this](std::string& bytes, bool file_end) { HandOver(bytes, file_end); }),
        run(ReportParts{scan, spinner, how.skip_empty}, progress, recorder),
        printer(scan),
        part(recorder, printer) {
    recorder.Reserve(settings.piece_room);
    run.ReportRepeats(settings.repeats);
    if (settings.locate_only) run.LocateOnly();
    if (settings.print) {
      recorder.SetPrinter(&printer);
      run.PrintDirectlyOn(&printer);
    }
  }

  void HandOver(std::string& bytes, bool file_end) {
    if (!file_end && bytes.size() < settings.piece_size && !progress.sink->Taken()) {
      return;  // not the file being written: gather a larger piece
    }
    if (!progress.sink->Hand(bytes, bytes.capacity())) {
      bytes.clear();
      return;
    }
    bytes.reserve(settings.piece_room);
  }

  ScanResult Scan(const std::string& path, PieceSink<std::string>& sink) {
    progress.sink = &sink;
    if (settings.print) printer.OpenPart(part);
    const ScanResult result = run.ReportFile(path);
    if (settings.print) recorder.PartEnded(printer.EndPart());
    recorder.HandOver();
    return result;
  }

  const Settings settings;
  WorkerProgress progress;
  ScanState scan;
  SpinnerState spinner;
  RecordingWriter recorder;
  EmbedReportRun run;
  TextReportWriter printer;
  PartOutput part;
};

}  // namespace

RunStatus EmbedReportRun::RunQueueInParallel(
    Queue<std::string>& queue, const std::function<void(long, long, ScanResult)>& file_done) {
  std::vector<std::string> paths;
  std::vector<long> positions;
  const long size = queue.Count();
  for (long position = 1; position <= size; ++position) {
    if (!queue.Fetch(position)) continue;
    paths.push_back(queue.buffer);
    positions.push_back(position);
  }
  OrderedJobsLimits limits;
  limits.threads = std::min(static_cast<std::size_t>(JobsWithinOpenFileLimit(jobs_)), paths.size());
  limits.ahead = 2 * limits.threads + 2;
  limits.held_ahead = kHeldInAll;
  limits.held_taken = kStreamedHeld;
  limits.spare = kSpareInAll;
  FileScanner::Settings how;
  how.skip_empty = skip_empty_;
  how.repeats = scanner_.ReportsRepeats();
  how.locate_only = locate_only_;
  // The look-ahead's pieces fit in half of kHeldInAll, however many jobs there are.
  how.piece_size =
      std::clamp(kHeldInAll / (2 * limits.ahead), RecordingWriter::kHandOverSize, kPieceSize);
  // Room for the printer's last block of bytes past the piece's size.
  how.piece_room = how.piece_size + 2 * RecordingWriter::kHandOverSize;
  // The text report's pages are printed by the workers too: the writer only copies them out.
  auto* const printed = dynamic_cast<TextReportWriter*>(&writer_);
  how.print = printed != nullptr;
  std::vector<ScanResult> results(paths.size(), ScanResult::kFileDone);
  RunStatus status = RunStatus::kDone;
  const auto ended = [&](RunStatus why) {
    status = why;
    return false;
  };
  RunOrderedPieces<std::string>(
      paths.size(), limits,
      [&] {
        return [scanner = std::make_unique<FileScanner>(how), &paths, &results](
                   std::size_t i, PieceSink<std::string>& sink) {
          results[i] = scanner->Scan(paths[i], sink);
        };
      },
      [&](std::size_t, std::string& bytes) {
        const bool go_on = Replay(bytes, printed);
        bytes.clear();
        if (!go_on) return ended(RunStatus::kStopped);
        return !writer_.Error().Failed() || ended(RunStatus::kOutputFailed);
      },
      [&](std::size_t i) {
        if (file_done) file_done(positions[i], size, results[i]);
        return !writer_.Error().Failed() || ended(RunStatus::kOutputFailed);
      });
  return status;
}

namespace {

void AppendRecordedPart(RecordedCallReader& calls, TextReportWriter& printed,
                        std::vector<PageNumberHole>& holes) {
  const auto offset = static_cast<std::size_t>(calls.Number());
  const std::string_view bytes = calls.Text();
  holes.resize(static_cast<std::size_t>(calls.Number()));
  for (PageNumberHole& hole : holes) {
    hole.offset = static_cast<std::size_t>(calls.Number());
    hole.length = static_cast<std::size_t>(calls.Number());
    hole.width = static_cast<std::size_t>(calls.Number());
    hole.page = calls.Number();
  }
  printed.AppendPart(bytes, offset, holes);
}

}  // namespace

bool EmbedReportRun::Replay(std::string_view recorded, TextReportWriter* printed) {
  RecordedCallReader calls(recorded);
  while (!calls.AtEnd()) {
    switch (calls.Call()) {
      case RecordedCall::kEmbedLine:
        writer_.EmbedLine(calls.ShortText());
        if (EmbedLinePrinted()) return false;
        break;
      case RecordedCall::kBlankLine:
        writer_.BlankLine();
        break;
      case RecordedCall::kStartFile:
        scan_.SourceName = std::string(calls.Text());
        scan_.ProcedureTitle.Clear();
        if (printed == nullptr) writer_.StartFile(scan_.SourceName);
        break;
      case RecordedCall::kFileFailed: {
        const std::string_view line = calls.Text();
        open_error_.code = static_cast<int>(calls.Number());
        open_error_.message = std::string(calls.Text());
        open_error_.file = std::string(calls.Text());
        if (printed == nullptr) writer_.FileFailed(line, open_error_);
        break;
      }
      case RecordedCall::kReportBytes:
        AppendRecordedPart(calls, *printed, holes_);
        break;
      case RecordedCall::kPartEnd: {
        PartEnd end;
        end.pages = calls.Number();
        end.line_no = calls.Number();
        end.printed = calls.Number() != 0;
        printed->EndAppendedPart(end);
        break;
      }
      case RecordedCall::kStartProcedure:
        scan_.ProcedureTitle = calls.Text();
        writer_.StartProcedure(scan_.ProcedureTitle.Clip());
        break;
      case RecordedCall::kEmbedTotal:
        writer_.EmbedTotal(calls.Number());
        break;
      case RecordedCall::kFileOpened:
        // The run's SourceName, which lasts while the file is written, as a scan's does: the
        // recorded bytes go once they are played.
        calls.Text();
        events_.FileOpened(scan_.SourceName);
        break;
      case RecordedCall::kProcedureHeader: {
        const long line = calls.Number();
        events_.ProcedureHeader(line, calls.Text());
        break;
      }
      case RecordedCall::kBlockStarted: {
        BlockStart block;
        block.line = calls.Number();
        block.first_line = calls.Number();
        block.reported = calls.Number() != 0;
        block.name = calls.Text();
        events_.BlockStarted(block);
        break;
      }
      case RecordedCall::kBlockEnded:
        events_.BlockEnded(calls.Number());
        break;
      case RecordedCall::kFileEnded:
        scan_.ProcedureTitle.Clear();  // the file's last procedure was closed
        events_.FileEnded(calls.Number());
        break;
    }
  }
  return true;
}

}  // namespace quillet
