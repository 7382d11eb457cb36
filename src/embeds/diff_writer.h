// The writers of `quillet diff`: each is handed the file pairs one at a time, in order, and
// writes what happened to their blocks; texts from the sources become UTF-8.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "embeds/embed_diff.h"
#include "platform/error_state.h"
#include "platform/report_service.h"

namespace quillet {

// The number of blocks in each state, indexed by ChangeState.
struct DiffTotals {
  std::array<long, 5> counts{};
  long& operator[](ChangeState state) { return counts[static_cast<std::size_t>(state)]; }
  long operator[](ChangeState state) const { return counts[static_cast<std::size_t>(state)]; }
  bool Differs() const;
  void Add(const PairDiff& pair);
};

// "2 changed, 1 added, 0 removed, 1 moved, 7 unchanged"
std::string SummaryText(const DiffTotals& totals);

class DiffWriter {
 public:
  explicit DiffWriter(OutputSink& output) : output_(output) {}
  virtual ~DiffWriter() = default;
  DiffWriter(const DiffWriter&) = delete;
  DiffWriter& operator=(const DiffWriter&) = delete;

  // Opens the output; false with Error() set.
  bool Open();
  virtual void WritePair(const PairDiff& pair) = 0;
  // The end of the output (the summary, the page's contents), then Close. False on an error.
  bool Finish(const DiffTotals& totals);
  const ErrorState& Error() const { return error_; }

 protected:
  virtual void WriteEnd(const DiffTotals& totals) = 0;
  // Held and written in pieces of some size.
  void Put(std::string_view bytes);
  bool Flush();
  ErrorState error_;

 private:
  OutputSink& output_;
  std::string held_;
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
