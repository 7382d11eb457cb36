#include "embeds/run/embed_report.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "embeds/run/recorded_calls.h"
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

// What the threads of a parallel run share: the files in queue order and, for each, what its
// scan has recorded and not yet been written.
struct ParallelFiles {
  // The memory that the recorded bytes of the files after the one being written may hold in
  // all (counted by their buffers' room): this bounds the memory of a run, and a scan that
  // would pass it waits for its file's turn and is then written as it is read. A file's share
  // of the report is a few hundred KiB as a rule, so the look-ahead's files seldom wait.
  static constexpr std::size_t kHeldInAll = 16 * 1024 * 1024;
  // What the file being written may hold, so that a scan faster than the output waits too.
  static constexpr std::size_t kStreamedHeld = 4 * 1024 * 1024;
  // A file waiting for its turn hands its bytes over in pieces of up to this size (most
  // files' whole share), so that a piece costs one lock and one wake-up; the file being written
  // hands over every RecordingWriter::kHandOverSize bytes, so that it streams.
  static constexpr std::size_t kPieceSize = 512 * 1024;
  // Buffers that the writer has played, kept for the scans' next pieces: reusing them spares
  // the page faults of fresh memory.
  static constexpr std::size_t kSpareInAll = 4 * 1024 * 1024;

  struct File {
    long position = 0;
    std::string path;
    std::deque<std::string> recorded;
    std::size_t held = 0;
    bool done = false;
    ScanResult result = ScanResult::kFileDone;
  };

  std::mutex mutex;
  // The writer waits on `recorded` for the file being written, the workers on `room` for a
  // file to scan or memory to hand over into: a hand-over wakes no other worker.
  std::condition_variable recorded;
  std::condition_variable room;
  bool writer_waiting = false;
  int workers_waiting = 0;
  std::vector<File> files;
  std::size_t next_to_scan = 0;
  // The file being written; those before it are written. Changed under the mutex.
  std::atomic<std::size_t> writing{0};
  std::size_t look_ahead = 0;
  // The look-ahead's pieces fit in half of kHeldInAll, however many jobs there are.
  std::size_t piece_size = kPieceSize;
  std::size_t piece_room = kPieceSize;
  std::size_t held = 0;  // room of the recorded buffers of all files, not yet taken
  std::vector<std::string> spare;
  std::size_t spare_held = 0;
  std::atomic<bool> cancelled{false};

  // Waits on `room` until `ready`; the mutex is held.
  template <typename Ready>
  void WaitForRoom(std::unique_lock<std::mutex>& lock, Ready ready) {
    if (ready()) return;
    ++workers_waiting;
    room.wait(lock, ready);
    --workers_waiting;
  }
  // Wakes the workers if any waits; the mutex is held.
  void RoomChanged() {
    if (workers_waiting > 0) room.notify_all();
  }
  // Keeps `buffers` for later pieces, as far as kSpareInAll allows; the mutex is held.
  void KeepSpare(std::vector<std::string>& buffers) {
    for (std::string& buffer : buffers) {
      if (spare_held + buffer.capacity() > kSpareInAll) break;
      spare_held += buffer.capacity();
      buffer.clear();
      spare.push_back(std::move(buffer));
    }
  }

  void Cancel() {
    const std::lock_guard lock(mutex);
    cancelled = true;
    room.notify_all();
  }
};

// A worker's progress: nothing shown, and a stop once the run is cancelled.
class WorkerProgress : public ReportProgress {
 public:
  explicit WorkerProgress(const std::atomic<bool>& cancelled) : cancelled_(cancelled) {}
  bool StopRequested() override { return cancelled_.load(std::memory_order_relaxed); }

 private:
  const std::atomic<bool>& cancelled_;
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

// Scans files of `shared` in turn, each into its record, until none is left or the run is
// cancelled. With `print`, each file's pages are printed here as a part of the text report.
void ScanFiles(ParallelFiles& shared, std::uint8_t skip_empty, bool repeats, bool print) {
  std::size_t index = 0;
  RecordingWriter recorder([&](std::string& bytes, bool file_end) {
    if (!file_end && bytes.size() < shared.piece_size &&
        index != shared.writing.load(std::memory_order_relaxed)) {
      return;  // not the file being written: gather a larger piece
    }
    std::string next;
    {
      std::unique_lock lock(shared.mutex);
      ParallelFiles::File& file = shared.files[index];
      shared.WaitForRoom(lock, [&] {
        return shared.cancelled ||
               (index == shared.writing ? file.held < ParallelFiles::kStreamedHeld
                                        : shared.held < ParallelFiles::kHeldInAll);
      });
      if (shared.cancelled) {
        bytes.clear();
        return;
      }
      file.held += bytes.capacity();
      shared.held += bytes.capacity();
      file.recorded.push_back(std::move(bytes));
      if (!shared.spare.empty()) {
        next = std::move(shared.spare.back());
        shared.spare.pop_back();
        shared.spare_held -= next.capacity();
      }
      if (index == shared.writing && shared.writer_waiting) shared.recorded.notify_one();
    }
    next.reserve(shared.piece_room);
    bytes = std::move(next);
  });
  recorder.Reserve(shared.piece_room);
  WorkerProgress progress(shared.cancelled);
  auto scan = std::make_unique<ScanState>();
  SpinnerState spinner;
  EmbedReportRun run(ReportParts{*scan, spinner, skip_empty}, progress, recorder);
  run.ReportRepeats(repeats);
  TextReportWriter printer(*scan);
  PartOutput part(recorder, printer);
  if (print) {
    recorder.SetPrinter(&printer);
    run.PrintDirectlyOn(&printer);
  }
  for (;;) {
    {
      std::unique_lock lock(shared.mutex);
      shared.WaitForRoom(lock, [&] {
        return shared.cancelled || shared.next_to_scan >= shared.files.size() ||
               shared.next_to_scan < shared.writing + shared.look_ahead;
      });
      if (shared.cancelled || shared.next_to_scan >= shared.files.size()) return;
      index = shared.next_to_scan++;
    }
    if (print) printer.OpenPart(part);
    const ScanResult result = run.ReportFile(shared.files[index].path);
    if (print) recorder.PartEnded(printer.EndPart());
    recorder.HandOver();
    const std::lock_guard lock(shared.mutex);
    shared.files[index].result = result;
    shared.files[index].done = true;
    if (index == shared.writing && shared.writer_waiting) shared.recorded.notify_one();
  }
}

}  // namespace

RunStatus EmbedReportRun::RunQueueInParallel(
    Queue<std::string>& queue, const std::function<void(long, long, ScanResult)>& file_done) {
  ParallelFiles shared;
  const long size = queue.Count();
  for (long position = 1; position <= size; ++position) {
    if (!queue.Fetch(position)) continue;
    ParallelFiles::File file;
    file.position = position;
    file.path = queue.buffer;
    shared.files.push_back(std::move(file));
  }
  const std::size_t jobs =
      std::min(static_cast<std::size_t>(JobsWithinOpenFileLimit(jobs_)), shared.files.size());
  shared.look_ahead = 2 * jobs + 2;
  shared.piece_size = std::clamp(ParallelFiles::kHeldInAll / (2 * shared.look_ahead),
                                 RecordingWriter::kHandOverSize, ParallelFiles::kPieceSize);
  // Room for the printer's last block of bytes past the piece's size.
  shared.piece_room = shared.piece_size + 2 * RecordingWriter::kHandOverSize;
  // The text report's pages are printed by the workers too: the writer only copies them out.
  auto* const printed = dynamic_cast<TextReportWriter*>(&writer_);
  std::vector<std::thread> workers;
  for (std::size_t i = 0; i < jobs; ++i) {
    workers.emplace_back(ScanFiles, std::ref(shared), skip_empty_, scanner_.ReportsRepeats(),
                         printed != nullptr);
  }
  RunStatus status = RunStatus::kDone;
  std::deque<std::string> recorded;
  std::vector<std::string> played;
  for (std::size_t index = 0; index < shared.files.size() && status == RunStatus::kDone; ++index) {
    ParallelFiles::File& file = shared.files[index];
    for (;;) {
      bool done = false;
      {
        std::unique_lock lock(shared.mutex);
        shared.KeepSpare(played);
        played.clear();
        if (!file.done && file.recorded.empty()) {
          shared.writer_waiting = true;
          shared.recorded.wait(lock, [&] { return file.done || !file.recorded.empty(); });
          shared.writer_waiting = false;
        }
        recorded.swap(file.recorded);
        shared.held -= file.held;
        file.held = 0;
        done = file.done;
        shared.RoomChanged();
      }
      for (std::string& bytes : recorded) {
        const bool go_on = Replay(bytes, printed);
        played.push_back(std::move(bytes));
        if (!go_on) {
          status = RunStatus::kStopped;
          break;
        }
        if (writer_.Error().Failed()) {
          status = RunStatus::kOutputFailed;
          break;
        }
      }
      recorded.clear();
      if (done || status != RunStatus::kDone) break;
    }
    if (status != RunStatus::kDone) break;
    if (file_done) file_done(file.position, size, file.result);
    if (writer_.Error().Failed()) status = RunStatus::kOutputFailed;
    const std::lock_guard lock(shared.mutex);
    shared.writing = index + 1;
    shared.RoomChanged();
  }
  shared.Cancel();
  for (std::thread& worker : workers) worker.join();
  return status;
}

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
      case RecordedCall::kReportBytes: {
        const auto offset = static_cast<std::size_t>(calls.Number());
        const std::string_view bytes = calls.Text();
        holes_.resize(static_cast<std::size_t>(calls.Number()));
        for (PageNumberHole& hole : holes_) {
          hole.offset = static_cast<std::size_t>(calls.Number());
          hole.length = static_cast<std::size_t>(calls.Number());
          hole.width = static_cast<std::size_t>(calls.Number());
          hole.page = calls.Number();
        }
        printed->AppendPart(bytes, offset, holes_);
        break;
      }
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
