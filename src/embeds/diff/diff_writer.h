// The writers of `quillet diff`: each is handed the file pairs one at a time, in order, and
// writes what happened to their blocks; texts from the sources become UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "embeds/diff/embed_diff.h"
#include "platform/base/error_state.h"
#include "platform/output/report_service.h"

namespace quillet {

// The number of blocks in each state, indexed by ChangeState.
struct DiffTotals {
  std::array<long, 5> counts{};
  long not_compared = 0;  // file pairs left out for a file that could not be read
  long& operator[](ChangeState state) { return counts[static_cast<std::size_t>(state)]; }
  long operator[](ChangeState state) const { return counts[static_cast<std::size_t>(state)]; }
  bool Differs() const;
  void Add(const PairDiff& pair);
};

// "2 changed, 1 added, 0 removed, 1 moved, 7 unchanged", then ", 1 pair not compared" if so
std::string SummaryText(const DiffTotals& totals);

class DiffWriter {
 public:
  explicit DiffWriter(OutputSink& output) : output_(output) {}
  virtual ~DiffWriter();
  DiffWriter(const DiffWriter&) = delete;
  DiffWriter& operator=(const DiffWriter&) = delete;

  // Opens the output; false with Error() set.
  bool Open();
  // The pair's part of the output, held until Finish.
  virtual void WritePair(const PairDiff& pair) = 0;
  // Writes the start, the pairs' parts as the moves between files have them and the end, then
  // closes the output. False on an error.
  bool Finish(const DiffTotals& totals, const FileMoves& moves);
  const ErrorState& Error() const { return error_; }

 protected:
  enum class Piece : std::uint8_t { kFileStart, kProcedureStart, kBlock, kFileEnd };
  // Holds a piece of a pair's part, in a scratch file once there is much. A start is written
  // only when a block after it is; a candidate block that departed to another file is left
  // out, one that arrived from another file is replaced by MovedBlock.
  void Hold(Piece piece, std::string_view bytes, int candidate = kNoBlock);
  virtual void WriteStart(const DiffTotals& /*totals*/, const FileMoves& /*moves*/) {}
  virtual std::string MovedBlock(int candidate, const FileMoves::Move& move) = 0;
  virtual void WriteEnd(const DiffTotals& totals) = 0;
  // Straight to the output, in writes of some size.
  void Put(std::string_view bytes);
  ErrorState error_;

 private:
  struct HeldPiece {
    Piece piece;
    int candidate;
    std::size_t size;
  };
  bool Flush();
  void HoldInScratch();
  bool WriteHeld(const FileMoves& moves);
  std::string NextHeld(std::size_t size);

  OutputSink& output_;
  std::string held_;  // for the output
  std::vector<HeldPiece> pieces_;
  std::string pieces_text_;  // the pieces' bytes not yet in the scratch file
  std::FILE* scratch_ = nullptr;
  std::size_t scratch_size_ = 0;
  std::size_t read_ = 0;  // of the pieces' bytes, while they are written
};

struct TextDiffStyle {
  bool colour = false;  // git's colours: meta bold, hunk headers cyan, removed red, added green
};

// Per file with a difference: "--- OLD" and "+++ NEW", then per procedure its title, and per
// block a line with its state, name and positions, and its hunks in source line numbers. At the
// end the summary line.
std::unique_ptr<DiffWriter> MakeTextDiffWriter(OutputSink& output, TextDiffStyle style);

// JSON Lines: one object per block that differs (with `all`, per block).
std::unique_ptr<DiffWriter> MakeJsonDiffWriter(OutputSink& output, bool all);

// One self-contained HTML page (no script; a policy that allows none), with a contents of the
// blocks that differ by state, each changed block side by side with its changed words marked,
// and added and removed blocks whole. `old_name` and `new_name` head the page.
std::unique_ptr<DiffWriter> MakeHtmlDiffWriter(OutputSink& output, std::string old_name,
                                               std::string new_name);

}  // namespace quillet
