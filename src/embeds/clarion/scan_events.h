// What the embed scanner finds and where it stands in the source, as one stream of events
// that several consumers can hear at once.
#pragma once

#include <string_view>
#include <vector>

namespace quillet {

// An embed block as its EMBED( line shows it.
struct BlockStart {
  long line = 0;  // of the EMBED( line
  std::string_view name;
  // The EMBED( line where the file's first block of this name stands; `line` for a new name.
  long first_line = 0;
  // False for a block refused because its name repeats: its lines are not printed.
  bool reported = true;
};

// The lines a block takes from its EMBED( line, `line`, on: up to its ENDEMBED (`end_line`;
// 0 for none) or to the end of a file of `file_lines` lines. For a block of a repeated name
// `end_line` is the line that ends it: its ENDEMBED, or a header, an OMIT( or an EMBED( that
// starts a block, none of them its own.
constexpr long BlockLineCount(long line, long end_line, long file_lines) {
  return end_line != 0 ? end_line - line : file_lines - line + 1;
}

// What the scanner finds and where, for every consumer other than the printing of the report
// (a listing, notes on what was left out, positions in a page). Lines are 1-based and counted
// as the text-file service reads them. A file that does not open gives no events.
class ScanEvents {
 public:
  virtual ~ScanEvents() = default;
  virtual void FileOpened(std::string_view /*source_name*/) {}
  // A procedure header; `title` as the report's header shows it.
  virtual void ProcedureHeader(long /*line*/, std::string_view /*title*/) {}
  // Heard after the page or the gap that precedes a reported block, before its first line.
  virtual void BlockStarted(const BlockStart& /*block*/) {}
  // The block open ends at `line`: its ENDEMBED, or, for a block of a repeated name, the line
  // that cuts it short (not one of its lines).
  virtual void BlockEnded(long /*line*/) {}
  // A consumer that wants each printed line of a block whole, as the source has it from the
  // column the report prints from, says so; the line-by-line scan on one thread and the block
  // locator tell it.
  virtual bool WantsBlockLines() const { return false; }
  // A printed line of a reported block, not cut to the report's 80 columns (trailing blanks
  // removed; the source's first 200 columns, tabs expanded; empty for an empty source line),
  // heard after the line is printed.
  virtual void BlockLine(std::string_view /*whole_line*/) {}
  // The file was read to its end after `lines` lines; a block still open is unterminated.
  // A run that is stopped does not hear it.
  virtual void FileEnded(long /*lines*/) {}
};

// Hands every event to each of its consumers, in the order they were added.
class ScanEventStream : public ScanEvents {
 public:
  void Add(ScanEvents& consumer) { consumers_.push_back(&consumer); }
  void FileOpened(std::string_view source_name) override {
    for (ScanEvents* c : consumers_) c->FileOpened(source_name);
  }
  void ProcedureHeader(long line, std::string_view title) override {
    for (ScanEvents* c : consumers_) c->ProcedureHeader(line, title);
  }
  void BlockStarted(const BlockStart& block) override {
    for (ScanEvents* c : consumers_) c->BlockStarted(block);
  }
  void BlockEnded(long line) override {
    for (ScanEvents* c : consumers_) c->BlockEnded(line);
  }
  bool WantsBlockLines() const override {
    for (const ScanEvents* c : consumers_) {
      if (c->WantsBlockLines()) return true;
    }
    return false;
  }
  void BlockLine(std::string_view whole_line) override {
    for (ScanEvents* c : consumers_) {
      if (c->WantsBlockLines()) c->BlockLine(whole_line);
    }
  }
  void FileEnded(long lines) override {
    for (ScanEvents* c : consumers_) c->FileEnded(lines);
  }

 private:
  std::vector<ScanEvents*> consumers_;
};

}  // namespace quillet
