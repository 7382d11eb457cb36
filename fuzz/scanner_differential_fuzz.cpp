// The scanner against its plain twin: both scan the same files into a report, with procedures
// without embeds listed and skipped, and the two reports must be byte-identical; so must the
// progress they show and the spinner, title and line they leave. The block locator, the
// scanner's rules with nothing printed, must tell the events the run's scan tells, and the
// twin's, with the lines of blocks whole, and the same from the bytes held whole.
//
// Input: an option byte, then the files.
//   bit 0     the rest drives a generator of Clarion-shaped lines (below); otherwise it is the
//             files' bytes themselves, separated by "@@@@"
//   bit 1, 2  the number of files less one, when the input holds fewer
//   bit 3     a file that does not exist joins the queue
//   bit 4     generated lines end with a lone LF (otherwise CR LF)
//   bit 5     the run is stopped after (next byte) embed lines
//   bit 6     the spinner's interval is (next byte) as a signed number
//   bit 7     blocks whose names repeat in their file are reported too
// Whichever bit 7 is, the blocks must stand where they stand with it the other way.
// The generator takes a byte for each line and builds, from the bytes after it, a header, an
// EMBED( or ENDEMBED line (with a comment after it or not), an OMIT( line or a line that may
// hold its terminator (alone, or on a line that starts a block, ends one or is a header), a
// comment (a commented-out ENDEMBED among them), a blank or long line, or raw bytes; each
// keyword as written, in lower case, quoted with or without its closing quote, or quoted with
// blanks up to the width it is cut to.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "embeds/run/embed_report.h"
#include "embeds/scan/block_locator.h"
#include "embeds/scan/plain_scanner.h"
#include "fuzz_support.h"
#include "platform/base/queues.h"
#include "platform/testing/memory_sink.h"

namespace quillet {
namespace {

using fuzz::ByteReader;
using fuzz::Check;

// Writes down everything the run shows; stops after a given number of embed lines.
class ProgressLog : public ReportProgress {
 public:
  explicit ProgressLog(long stop_after) : stop_after_(stop_after) {}
  void ShowStatus(std::string_view status_text) override {
    log.append("status ").append(status_text).append("\n");
  }
  void SpinnerTurned() override { log.append("spin\n"); }
  void LinePrinted(long page_no, long line_no) override {
    log.append("line " + std::to_string(page_no) + " " + std::to_string(line_no) + "\n");
  }
  bool StopRequested() override { return stop_after_ >= 0 && stop_after_-- == 0; }
  std::string log;

 private:
  long stop_after_;
};

// Writes down the scanner's events; the lines of blocks whole too when `lines`.
class EventLog : public ScanEvents {
 public:
  explicit EventLog(bool lines) : lines_(lines) {}
  void FileOpened(std::string_view name) override { log.append("file ").append(name) += '\n'; }
  void ProcedureHeader(long line, std::string_view title) override {
    log.append("header " + std::to_string(line) + " ").append(title) += '\n';
  }
  void BlockStarted(const BlockStart& block) override {
    log.append("block " + std::to_string(block.line) + " " + std::to_string(block.first_line) +
               (block.reported ? " " : " refused "))
        .append(block.name) += '\n';
  }
  void BlockEnded(long line) override { log += "end " + std::to_string(line) + "\n"; }
  bool WantsBlockLines() const override { return lines_; }
  void BlockLine(std::string_view whole_line) override {
    log.append("=").append(whole_line) += '\n';
  }
  void FileEnded(long lines) override { log += "lines " + std::to_string(lines) + "\n"; }
  std::string log;

 private:
  bool lines_;
};

// The events of `paths`, and their blocks' lines whole, as the locator tells them and as the
// plain twin does.
std::string Located(const std::vector<std::string>& paths, bool repeats) {
  BlockLocator locator;
  locator.SetReportRepeats(repeats);
  EventLog log(true);
  for (const std::string& path : paths) {
    if (!locator.Locate(path, log)) log.log += "unopened\n";
  }
  return log.log;
}

// The events of `paths` as the locator tells them from each file's bytes held whole, reading
// only the lines that can move the scan.
std::string LocatedHeld(const std::vector<std::string>& paths, bool repeats,
                        const std::vector<std::string>& contents) {
  BlockLocator locator;
  locator.SetReportRepeats(repeats);
  EventLog log(false);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string_view bytes = i < contents.size() ? contents[i] : std::string_view();
    if (!locator.LocateIn(paths[i], bytes, log)) log.log += "unopened\n";
  }
  return log.log;
}

std::string TwinEvents(const std::vector<std::string>& paths, bool repeats) {
  auto scan = std::make_unique<ScanState>();
  SpinnerState spinner;
  PlainScanner twin(*scan, spinner, false);
  twin.ReportRepeats = repeats;
  EventLog log(true);
  twin.SetEvents(&log);
  UnprintedScanHost host;
  for (const std::string& path : paths) {
    scan->SourceName = path;
    if (twin.ScanFile(host) == ScanResult::kOpenFailed) log.log += "unopened\n";
  }
  return log.log;
}

// Where the blocks stand, with or without the blocks of repeated names shown: the same
// places, but for the word that marks one left out.
std::string Places(const std::vector<std::string>& paths, bool repeats) {
  const std::string located = Located(paths, repeats);
  std::string places;
  for (std::string_view rest = located; !rest.empty();) {
    std::string_view line = rest.substr(0, rest.find('\n') + 1);
    rest.remove_prefix(line.size());
    if (line.starts_with("=")) continue;
    const std::size_t refused = line.find(" refused ");
    if (line.starts_with("block ") && refused != std::string_view::npos) {
      places.append(line.substr(0, refused + 1)).append(line.substr(refused + 9));
    } else {
      places.append(line);
    }
  }
  return places;
}

struct Outcome {
  std::string report;
  std::string events;  // with the files that did not open
  std::string progress;
  RunStatus status = RunStatus::kDone;
  std::string after;  // the globals the scan leaves
};

// How a run scans: with the program's scanner line by line, with its lines printed straight on
// the report a block at a time, or with the plain twin.
enum class Scan { kLineByLine, kDirect, kPlain };

Outcome Run(const std::vector<std::string>& paths, std::uint8_t skip_empty, long stop_after,
            std::int16_t spinner_interval, bool repeats, Scan how) {
  auto scan = std::make_unique<ScanState>();
  SpinnerState spinner;
  spinner.SpinnerInterval = spinner_interval;
  Queue<std::string> tagged_files;
  for (const std::string& path : paths) {
    tagged_files.buffer = path;
    tagged_files.Append();
  }
  MemorySink output;
  ProgressLog progress(stop_after);
  Outcome outcome;
  EventLog events(false);
  {
    TextReportWriter writer(*scan);
    EmbedReportRun run({.Scan = *scan, .Spinner = spinner, .SkipEmpty = skip_empty}, progress,
                       writer);
    run.ReportRepeats(repeats);
    if (how == Scan::kDirect) run.PrintDirectlyOn(&writer);
    PlainScanner twin(*scan, spinner, skip_empty);
    twin.ReportRepeats = repeats;
    if (how == Scan::kPlain) run.ScanWith([&twin](ScanHost& host) { return twin.ScanFile(host); });
    run.AddEvents(events);
    Check(run.Open(output), "the report did not open");
    outcome.status = run.RunQueue(tagged_files, [&](long, long, ScanResult result) {
      if (result == ScanResult::kOpenFailed) events.log += "unopened\n";
    });
    if (outcome.status == RunStatus::kDone) outcome.status = run.EndReport();
    Check(run.Close(), "a memory output failed");
  }
  outcome.report = output.bytes;
  outcome.events = events.log;
  outcome.progress = progress.log;
  outcome.after =
      std::string(scan->ProcedureTitle.Clip()) + "\n" + std::string(scan->SourceLine.Clip()) +
      "\n" + std::to_string(spinner.SpinnerCount) + " " + std::to_string(spinner.SpinnerStep) +
      " " + std::string(spinner.SpinnerChar.View()) + " " + std::to_string(spinner.SpinnerInterval);
  return outcome;
}

// Blanks that are spaces and NULs, sometimes a tab, sometimes none: column 1.
std::string Indent(ByteReader& in) {
  const std::uint8_t b = in.Byte();
  std::string indent;
  for (int i = 0; i < b % 6; ++i) indent += ((b & 0x40) && i % 2) ? '\0' : ' ';
  if (b & 0x80) indent += '\t';
  return indent;
}

std::string Lower(std::string word) {
  for (char& c : word) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return word;
}

// `word` as a token of any kind; `width` is what the scanner cuts the token to.
std::string Keyword(ByteReader& in, const std::string& word, std::size_t width) {
  const std::uint8_t b = in.Byte();
  switch (b % 10) {
    case 0:
      return Lower(word);
    case 1:
      return "'" + word;
    case 2:
      return "'" + Lower(word) + "'";
    case 3:
      return "''" + word;
    case 4: {  // a closing quote just inside or beyond the cut
      const std::size_t pad = width - word.size() - 1 + (b / 10) % 3;
      return "'" + word + std::string(pad, (b & 0x80) ? '\0' : ' ') + "x'";
    }
    case 5:
      return word + "X";
    case 6:
      return word.substr(0, word.size() - 1);
    default:
      return word;
  }
}

std::string Name(ByteReader& in) {
  static const char* const kNames[] = {"A", "B", "Before Lookup", " ", "A ", "", "~", "x~y"};
  return kNames[in.Byte() % 8];
}

std::string Tildes(ByteReader& in) {
  return std::string(in.Byte() % 7, '~');
}

const char* const kTerminators[] = {"END", "**", "", "a b", "END ", "'", "x''y"};

std::string ShapedLine(ByteReader& in) {
  const std::uint8_t b = in.Byte();
  switch (b % 11) {
    case 0: {
      static const char* const kLabels[] = {"Lbl", "Main", "_u", "Ab:c$", "X#", "P", "q\"", "1x"};
      const std::string label = kLabels[in.Byte() % 8];
      const std::string keyword = Keyword(in, (b & 0x80) ? "FUNCTION" : "PROCEDURE", 60);
      static const char* const kTails[] = {"", "(a,b)", "  ! menu (top)", "(Id),STRING", ")", " x"};
      return label + Indent(in) + " " + keyword + kTails[in.Byte() % 6];
    }
    case 1:
      return Indent(in) + Keyword(in, "EMBED", 60) + ((b & 0x80) ? "" : "(") + Tildes(in) +
             Name(in) + Tildes(in) + ((b & 0x40) ? ")" : "");
    case 2:
      return Indent(in) + Keyword(in, "ENDEMBED", 60) + ((b & 0x80) ? " ! end" : "");
    case 3:
      return Indent(in) + Keyword(in, "OMIT", 32) + ((b & 0x80) ? "" : "(") + "'" +
             kTerminators[in.Byte() % 7] + ((b & 0x40) ? "" : "')");
    case 4: {  // a terminator's line, which may start a block, end one or be a header
      static const char* const kBefore[] = {"x ", "EMBED(~~~~A~~~~) ! ", "ENDEMBED ", ""};
      static const char* const kAfter[] = {" y", "", " ! note", ""};
      const std::string line =
          Indent(in) + kBefore[b >> 6] + kTerminators[in.Byte() % 7] + kAfter[b >> 6];
      return (b >> 6) == 3 ? "Lbl PROCEDURE ! " + line : line;
    }
    case 5: {  // a comment, which may be a commented-out ENDEMBED
      static const char* const kTails[] = {" comment", " ENDEMBED", "ENDEMBED", " endembed ! x"};
      return Indent(in) + Keyword(in, "!", 32) + kTails[b >> 6];
    }
    case 6:
      return std::string(in.Take(in.Byte() % 48));
    case 7:
      return Indent(in);
    case 8: {  // about the 200 columns a line is cut to
      const std::string tail = ShapedLine(in);
      return std::string(150 + in.Byte() % 64, (b & 0x80) ? '\0' : ' ') + tail;
    }
    case 9:
      return Indent(in) + "code line";
    default:
      return Indent(in) + std::string(in.Take(in.Byte() % 16));
  }
}

std::vector<std::string> ShapedFiles(ByteReader& in, bool lone_lf) {
  std::vector<std::string> files(1);
  while (!in.Empty()) {
    if (in.Byte() == '@') {
      files.emplace_back();
      continue;
    }
    files.back() += ShapedLine(in) + (lone_lf ? "\n" : "\r\n");
  }
  return files;
}

std::vector<std::string> RawFiles(std::string_view rest) {
  std::vector<std::string> files;
  for (std::size_t at; (at = rest.find("@@@@")) != std::string_view::npos;) {
    files.emplace_back(rest.substr(0, at));
    rest.remove_prefix(at + 4);
  }
  files.emplace_back(rest);
  return files;
}

}  // namespace
}  // namespace quillet

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  namespace fs = std::filesystem;
  ByteReader in(data, size);
  const std::uint8_t options = in.Byte();
  const long stop_after = (options & 0x20) ? static_cast<long>(in.Byte()) : -1;
  const std::int16_t interval =
      (options & 0x40) ? static_cast<std::int16_t>(static_cast<std::int8_t>(in.Byte())) : 10;
  std::vector<std::string> contents =
      (options & 1) ? ShapedFiles(in, (options & 0x10) != 0) : RawFiles(in.Rest());
  while (contents.size() < static_cast<std::size_t>(((options >> 1) & 3) + 1))
    contents.emplace_back();

  const fs::path dir = fuzz::ScratchDirectory();
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    paths.push_back((dir / ("F" + std::to_string(i) + ".CLA")).string());
    fuzz::WriteFile(paths.back(), contents[i]);
  }
  if (options & 8) paths.push_back((dir / "MISSING.CLA").string());

  Check(Places(paths, false) == Places(paths, true),
        "showing the blocks of repeated names moves another block");
  for (const std::uint8_t skip_empty : {std::uint8_t{0}, std::uint8_t{1}}) {
    const bool repeats = (options & 0x80) != 0;
    const Outcome fast = Run(paths, skip_empty, stop_after, interval, repeats, Scan::kLineByLine);
    const Outcome plain = Run(paths, skip_empty, stop_after, interval, repeats, Scan::kPlain);
    Check(fast.report == plain.report, "the reports differ");
    Check(fast.progress == plain.progress, "the progress shown differs");
    Check(fast.status == plain.status, "the run's status differs");
    Check(fast.after == plain.after, "the globals left behind differ");
    // The direct scan tells the progress of a block's lines at once, so a stop comes later.
    if (stop_after >= 0) continue;
    if (skip_empty == 0) {
      const std::string located = Located(paths, repeats);
      Check(located == TwinEvents(paths, repeats), "the locator and the twin tell other events");
      EventLog places(false);
      for (std::string_view rest = located; !rest.empty();) {
        const std::string_view line = rest.substr(0, rest.find('\n') + 1);
        if (!line.starts_with("=")) places.log += line;
        rest.remove_prefix(line.size());
      }
      Check(places.log == fast.events, "the locator and the report's scan tell other events");
      Check(LocatedHeld(paths, repeats, contents) == places.log,
            "the locator reading only the lines that can move the scan tells other events");
    }
    const Outcome direct = Run(paths, skip_empty, stop_after, interval, repeats, Scan::kDirect);
    Check(direct.report == plain.report, "the direct scan's report differs");
    Check(direct.status == plain.status, "the direct scan's status differs");
    Check(direct.after == plain.after, "the globals the direct scan leaves differ");
  }
  return 0;
}
