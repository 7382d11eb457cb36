// The scanner and the report over arbitrary source files, one or several in one run.
//
// Input: an option byte, then the files' bytes separated by "@@@@".
//   bit 0     list procedures without embeds
//   bit 1, 2  the number of files less one, when the input holds fewer separators
//   bit 3     a file that does not exist joins the queue
//   bit 4     the files lie in a directory with a long name
//   bit 5     file names with line ends, a form feed, 1Ah and bytes above 7Fh
//   bit 6     the output fails after (next byte) * 256 bytes
//   bit 7     the run is stopped after (next byte) embed lines
// Every finished report is checked page by page, every block's place as the scanner's events
// give it; every source file must be left unchanged.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "embeds/run/embed_report.h"
#include "embeds/writers/block_list.h"
#include "fuzz_support.h"
#include "platform/testing/memory_sink.h"

namespace quillet {
namespace {

using fuzz::Check;

constexpr std::size_t kPageLength = kReportPageLength;
constexpr std::size_t kWidth = kReportPageWidth;

class StopAfter : public ReportProgress {
 public:
  explicit StopAfter(long lines) : lines_(lines) {}
  void LinePrinted(long page_no, long line_no) override {
    Check(page_no >= 1 && line_no >= 1 && line_no <= static_cast<long>(kPageLength),
          "progress shows a page or line out of range");
  }
  bool StopRequested() override { return lines_ >= 0 && lines_-- == 0; }

 private:
  long lines_;
};

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A line wider than the page is allowed only for a number wider than its field.
bool FitsWidth(std::string_view line) {
  if (line.size() <= kWidth) return true;
  if (line.starts_with("Procedure Name:")) return AllDigits(line.substr(76));
  if (line.starts_with("*** Total number of embeds:")) return AllDigits(line.substr(28));
  return false;
}

void CheckReport(std::string_view report, bool finished, std::size_t missing_files) {
  Check(!report.empty(), "an empty report");
  Check(report.ends_with("\r\n"), "the report does not end with CR LF");
  const std::string rule(kWidth, '\xC4');
  std::size_t page_lines = 0;
  std::size_t error_lines = 0;
  std::string_view last_text;
  bool first = true;
  while (!report.empty()) {
    const std::size_t end = report.find("\r\n");
    const std::string_view line = report.substr(0, end);
    report.remove_prefix(end + 2);
    Check(line.find_first_of("\r\n\x1A") == std::string_view::npos,
          "a line holds a CR, an LF or 1Ah");
    const bool starts_page = first || page_lines == kPageLength || line.starts_with('\f');
    if (starts_page) {
      Check(first ? line.empty() : line == "\f",
            "a page does not begin with an empty first line or a form feed line");
      page_lines = 0;
    } else {
      Check(line.find('\f') == std::string_view::npos, "a form feed inside a page");
    }
    first = false;
    ++page_lines;
    Check(FitsWidth(line), "a line is wider than the page");
    switch (page_lines) {
      case 2:
        Check(line.starts_with("Procedure Name:"), "page header line 2");
        break;
      case 3:
        Check(line.starts_with("     File Name:"), "page header line 3");
        break;
      case 4:
        Check(line == rule, "page header line 4");
        break;
      case 5:
        Check(line.empty(), "page header line 5");
        break;
      default:
        break;
    }
    if (page_lines > 5 && line.starts_with("*** Error: Failed to open the file.")) ++error_lines;
    if (!line.empty()) last_text = line;
  }
  Check(page_lines == kPageLength, "the last page is not filled to 60 lines");
  if (finished) {
    Check(last_text == "    **** End of Report ****", "the report does not end with its end line");
    Check(error_lines >= missing_files, "a missing file has no error line");
  }
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace
}  // namespace quillet

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  namespace fs = std::filesystem;
  fuzz::ByteReader in(data, size);
  const std::uint8_t options = in.Byte();
  const long fail_after = (options & 0x40) ? 256L * in.Byte() : -1;
  const long stop_after = (options & 0x80) ? static_cast<long>(in.Byte()) : -1;
  std::string_view rest = in.Rest();

  std::vector<std::string_view> contents;
  for (std::size_t at; (at = rest.find("@@@@")) != std::string_view::npos;) {
    contents.push_back(rest.substr(0, at));
    rest.remove_prefix(at + 4);
  }
  contents.push_back(rest);
  while (contents.size() < static_cast<std::size_t>(((options >> 1) & 3) + 1))
    contents.push_back({});

  fs::path dir = fuzz::ScratchDirectory();
  if (options & 0x10) dir /= std::string(70, 'D') + " dir";
  fs::create_directories(dir);
  auto scan = std::make_unique<ScanState>();
  SpinnerState spinner;
  Queue<std::string> tagged_files;
  std::vector<fs::path> files;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    std::string name = "F" + std::to_string(i);
    if (options & 0x20) name += std::string("\r\n\f\x1A\xC4\xFF 'x\"") + name;
    files.push_back(dir / (name + ".CLA"));
    fuzz::WriteFile(files.back(), contents[i]);
    tagged_files.buffer = files.back().string();
    tagged_files.Append();
  }
  std::size_t missing = 0;
  if (options & 8) {
    tagged_files.buffer = (dir / "MISSING.CLA").string();
    tagged_files.Append();
    ++missing;
  }

  MemorySink output;
  output.fail_after = fail_after;
  StopAfter progress(stop_after);
  RunStatus status;
  bool closed;
  std::string error_message;
  BlockList blocks([](const BlockRow& row) {
    Check(row.line >= 1 && row.lines >= 1, "a block without a line");
    Check(row.end_line == 0 || row.end_line > row.line, "a block ends before it starts");
    Check(row.procedure_line < row.line, "a block before its procedure's header");
    Check(row.name_line >= 1 && row.name_line <= row.line, "a name reported after its block");
    Check((row.state == BlockState::kRepeatedName) == (row.name_line < row.line),
          "a repeated name reported, or a new one left out");
    Check((row.state == BlockState::kUnterminated) ==
              (row.end_line == 0 && row.name_line == row.line),
          "an unterminated block that is not");
  });
  {
    const std::uint8_t skip_empty = (options & 1) ? 0 : 1;
    EmbedReportRun run({.Scan = *scan, .Spinner = spinner, .SkipEmpty = skip_empty}, progress);
    run.AddEvents(blocks);
    Check(run.Open(output), "the report did not open");
    status = run.RunQueue(tagged_files);
    if (status == RunStatus::kDone) status = run.EndReport();
    closed = run.Close();
    Check(closed == !run.OutputError().Failed(), "Close and OutputError disagree");
    error_message = run.OutputError().message;
  }
  if (fail_after < 0) {
    Check(closed && status != RunStatus::kOutputFailed, "a memory output failed");
    CheckReport(output.bytes, status == RunStatus::kDone, missing);
  } else if (!closed) {
    Check(!error_message.empty(), "a failed output has no message");
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    Check(ReadWhole(files[i]) == contents[i], "a source file changed");
  }
  return 0;
}
