// The text-file service over arbitrary file bytes, in both line modes, checked against a plain
// model of its line rules: CR LF (and, for source files, a lone LF) ends a line, 1Ah ends the
// file, tabs expand to multiples of 8, the line is cut at the record width.
//
// Input: an option byte, then the file's bytes. Bit 0 of the option byte reads in the viewer's
// mode; bits 1 and 2 both set put a long first line before the bytes, so that they start (next
// byte) bytes before the end of the service's first read block.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/files/text_file.h"

namespace quillet {
namespace {

using fuzz::Check;

constexpr std::size_t kReadBlock = 256 * 1024;  // the service's read size

struct ModelLine {
  std::string text;
  long long bytes = 0;
};

std::vector<ModelLine> ModelLines(std::string_view file, LineMode mode) {
  const std::size_t width = mode == LineMode::kSource ? 200 : 255;
  file = file.substr(0, file.find('\x1A'));
  std::vector<ModelLine> lines;
  std::size_t at = 0;
  while (at < file.size()) {
    std::size_t end;
    std::size_t ending;
    if (mode == LineMode::kSource) {
      end = file.find('\n', at);
      ending = end == std::string_view::npos ? 0 : 1;
      if (ending == 1 && end > at && file[end - 1] == '\r') {
        --end;
        ending = 2;
      }
    } else {
      end = file.find("\r\n", at);
      ending = end == std::string_view::npos ? 0 : 2;
    }
    if (end == std::string_view::npos) end = file.size();
    ModelLine line;
    for (std::size_t i = at; i < end && line.text.size() < width; ++i) {
      if (file[i] == '\t') {
        line.text.append(std::min(8 - line.text.size() % 8, width - line.text.size()), ' ');
      } else {
        line.text += file[i];
      }
    }
    line.bytes = static_cast<long long>(end - at + ending);
    lines.push_back(std::move(line));
    at = end + ending;
  }
  return lines;
}

}  // namespace
}  // namespace quillet

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  fuzz::ByteReader in(data, size);
  const std::uint8_t options = in.Byte();
  const LineMode mode = (options & 1) ? LineMode::kViewer : LineMode::kSource;
  std::string file;
  if ((options & 6) == 6) {
    // One long line, so the model stays cheap while the input lands on the block's end.
    file.assign(kReadBlock - in.Byte(), 'x');
  }
  file += in.Rest();

  const std::filesystem::path path = fuzz::ScratchDirectory() / "input.txt";
  fuzz::WriteFile(path, file);
  const std::vector<ModelLine> expected = ModelLines(file, mode);

  TextFile text(mode);
  Check(text.Open(path.string()), "a regular file did not open");
  Check(text.Size() == static_cast<long long>(file.size()), "Size before a read");
  for (int pass = 0; pass < 2; ++pass) {
    long long next_position = 1;
    for (const ModelLine& line : expected) {
      Check(text.ReadNext(), "a line was not read");
      Check(text.Line() == line.text, "the line differs from the model");
      Check(text.Size() == line.bytes, "Size of a line differs from the model");
      Check(text.Position() == next_position, "Position of a line");
      next_position += line.bytes;
    }
    Check(!text.ReadNext() && text.Error().code == kEndOfFile,
          "no end of file after the last line");
    Check(!text.ReadNext() && text.Error().code == kEndOfFile, "a read after the end");
    Check(text.SetToStart(), "rewind failed");
  }
  text.Close();
  return 0;
}
