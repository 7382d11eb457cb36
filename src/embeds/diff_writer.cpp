/*
 * Turns the block changes of each file pair into text or JSON Lines. A caller opens the writer,
 * passes each PairDiff to WritePair and ends with Finish; both formats build UTF-8 pieces and hand
 * them to Put, which holds them in one buffer until Flush writes it to the output. The first error
 * stays in error_ and later output is dropped, so a caller can write on and learn of the failure
 * from Finish.
 */
#include "embeds/diff_writer.h"

#include "embeds/json_text.h"
#include "embeds/utf8_text.h"

namespace quillet {
namespace {

std::string Utf8(std::string_view cp437) {
  std::string out;
  AppendUtf8(out, cp437, ControlBytes::kAllShown);
  return out;
}

// A file name as typed: UTF-8 names stay, others are shown as code page 437.
std::string ShownPath(std::string_view path) {
  return IsUtf8(path) ? std::string(path) : Utf8(path);
}

std::string Position(const FileBlocks& file, const EmbedBlock& block) {
  return ShownPath(file.path) + ":" + std::to_string(block.line);
}

std::string HunkHeader(const Hunk& hunk, const EmbedBlock* old_block, const EmbedBlock* new_block) {
  const auto side = [](std::size_t start, std::size_t count, const EmbedBlock* block) {
    if (block == nullptr) return std::string("0,0");
    return std::to_string(HunkStartNumber(start, count, block->line)) + "," + std::to_string(count);
  };
  return "@@ -" + side(hunk.old_start, hunk.old_count, old_block) + " +" +
         side(hunk.new_start, hunk.new_count, new_block) + " @@";
}

// The line of an edit, from the side that has it.
std::string_view EditLine(const PairDiff& pair, const BlockChange& change, const Edit& edit) {
  // Edit indexes count from the start of the block, so the block's first line is added. A line
  // that both sides have is taken from the old file; only an added line needs a new block, and the
  // old block has to exist for the other two kinds.
  if (edit.kind == EditKind::kAdded) {
    return pair.new_file.Line(pair.NewBlock(change)->first + edit.new_index);
  }
  return pair.old_file.Line(pair.OldBlock(change)->first + edit.old_index);
}

char EditMark(EditKind kind) {
  return kind == EditKind::kSame ? ' ' : kind == EditKind::kRemoved ? '-' : '+';
}

// The block a change is shown by: the new one, or the old one of a removed block.
const EmbedBlock& ShownBlock(const PairDiff& pair, const BlockChange& change) {
  const EmbedBlock* block = pair.NewBlock(change);
  return block != nullptr ? *block : *pair.OldBlock(change);
}

std::string ProcedureText(std::string_view title) {
  return title.empty() ? std::string("(before the first procedure)") : Utf8(title);
}

class TextDiffWriter : public DiffWriter {
 public:
  TextDiffWriter(OutputSink& output, TextDiffStyle style) : DiffWriter(output), style_(style) {}

  void WritePair(const PairDiff& pair) override {
    bool file_shown = false;
    // Points into the pair's blocks and starts as null for each pair, so a new file gets its
    // procedure heading even when the title is the same as before.
    const EmbedBlock* last_shown = nullptr;
    for (const BlockChange& change : pair.changes) {
      // Skipped before the header is written, so a pair with nothing but unchanged blocks prints
      // nothing.
      if (change.state == ChangeState::kUnchanged) continue;
      if (!file_shown) {
        Painted(kMeta, "--- " + (pair.old_file.path.empty() ? std::string("/dev/null")
                                                              : ShownPath(pair.old_file.path)));
        Painted(kMeta, "+++ " + (pair.new_file.path.empty() ? std::string("/dev/null")
                                                              : ShownPath(pair.new_file.path)));
        file_shown = true;
      }
      const EmbedBlock& shown = ShownBlock(pair, change);
      if (last_shown == nullptr || last_shown->label != shown.label ||
          last_shown->title != shown.title) {
        std::string heading = "procedure " + ProcedureText(shown.title);
        const EmbedBlock* old_block = pair.OldBlock(change);
        // A moved block names its old procedure on its own line in WriteBlock. A removed block is
        // shown by its old side, so the two titles are the same and no "was" appears.
        if (old_block != nullptr && change.state != ChangeState::kMoved &&
            old_block->title != shown.title) {
          heading += " (was " + ProcedureText(old_block->title) + ")";
        }
        Painted(kProcedure, heading);
        last_shown = &shown;
      }
      WriteBlock(pair, change);
    }
  }

 protected:
  void WriteEnd(const DiffTotals& totals) override { Put(SummaryText(totals) + "\n"); }

 private:
  enum Paint { kMeta, kProcedure, kBlock, kFragment, kOld, kNew, kPlain };

  void Painted(Paint paint, std::string_view text) {
    // Indexed by Paint, so the two lists must stay in the same order.
    static constexpr const char* kCodes[] = {"\x1b[1m", "\x1b[1m", "\x1b[33m", "\x1b[36m",
                                            "\x1b[31m", "\x1b[32m", ""};
    if (style_.colour && paint != kPlain) {
      Put(kCodes[paint]);
      Put(text);
      // The reset comes before the line end, so no colour runs into the next line.
      Put("\x1b[m\n");
      return;
    }
    Put(text);
    Put("\n");
  }

  void WriteBlock(const PairDiff& pair, const BlockChange& change) {
    const EmbedBlock* old_block = pair.OldBlock(change);
    const EmbedBlock* new_block = pair.NewBlock(change);
    // Gives a line such as "changed: Find (OLD.CLA:11 -> NEW.CLA:8)"; an added or removed block
    // has one position and no arrow.
    std::string line = std::string(StateName(change.state)) + ": " +
                       Utf8(ShownBlock(pair, change).name) + " (";
    if (old_block != nullptr) line += Position(pair.old_file, *old_block);
    if (old_block != nullptr && new_block != nullptr) line += " -> ";
    if (new_block != nullptr) line += Position(pair.new_file, *new_block);
    line += ")";
    if (change.state == ChangeState::kMoved) {
      line += ", from procedure " + ProcedureText(old_block->title);
    }
    Painted(kBlock, line);
    for (const Hunk& hunk : change.hunks) {
      Painted(kFragment, HunkHeader(hunk, old_block, new_block));
      for (const Edit& edit : hunk.edits) {
        std::string text(1, EditMark(edit.kind));
        text += Utf8(EditLine(pair, change, edit));
        Painted(edit.kind == EditKind::kSame ? kPlain : edit.kind == EditKind::kRemoved ? kOld : kNew,
                text);
      }
    }
  }

  TextDiffStyle style_;
};

// A missing side is null as a whole. Within a side, an end_line or procedure_line of 0 stands for
// no such line and is written as null, so a reader never takes 0 for a line number.
std::string JsonSide(const FileBlocks& file, const EmbedBlock* block) {
  if (block == nullptr) return "null";
  return "{\"file\":" + JsonString(ShownPath(file.path)) + ",\"line\":" + std::to_string(block->line) +
         ",\"end_line\":" + (block->end_line == 0 ? std::string("null") : std::to_string(block->end_line)) +
         ",\"lines\":" + std::to_string(block->count) +
         ",\"procedure\":" + JsonString(Utf8(block->title)) +
         ",\"label\":" + JsonString(Utf8(block->label)) +
         ",\"procedure_line\":" + (block->procedure_line == 0 ? std::string("null") : std::to_string(block->procedure_line)) +
         "}";
}

class JsonDiffWriter : public DiffWriter {
 public:
  JsonDiffWriter(OutputSink& output, bool all) : DiffWriter(output), all_(all) {}

  // Builds the whole object, hunks included, before Put and adds one line end after it, so each
  // block is one line of the output.
  void WritePair(const PairDiff& pair) override {
    for (const BlockChange& change : pair.changes) {
      if (change.state == ChangeState::kUnchanged && !all_) continue;
      const EmbedBlock* old_block = pair.OldBlock(change);
      const EmbedBlock* new_block = pair.NewBlock(change);
      std::string line = "{\"state\":\"" + std::string(StateName(change.state)) +
                         "\",\"name\":" + JsonString(Utf8(ShownBlock(pair, change).name)) +
                         ",\"old\":" + JsonSide(pair.old_file, old_block) +
                         ",\"new\":" + JsonSide(pair.new_file, new_block) + ",\"hunks\":[";
      for (std::size_t h = 0; h < change.hunks.size(); ++h) {
        const Hunk& hunk = change.hunks[h];
        const auto start = [](std::size_t at, std::size_t count, const EmbedBlock* block) {
          return block == nullptr ? 0 : HunkStartNumber(at, count, block->line);
        };
        line += std::string(h == 0 ? "" : ",") +
                "{\"old_start\":" + std::to_string(start(hunk.old_start, hunk.old_count, old_block)) +
                ",\"old_lines\":" + std::to_string(hunk.old_count) +
                ",\"new_start\":" + std::to_string(start(hunk.new_start, hunk.new_count, new_block)) +
                ",\"new_lines\":" + std::to_string(hunk.new_count) + ",\"lines\":[";
        for (std::size_t e = 0; e < hunk.edits.size(); ++e) {
          const Edit& edit = hunk.edits[e];
          line += (e == 0 ? "" : ",") +
                  JsonString(std::string(1, EditMark(edit.kind)) + Utf8(EditLine(pair, change, edit)));
        }
        line += "]}";
      }
      Put(line + "]}\n");
    }
  }

 protected:
  void WriteEnd(const DiffTotals&) override {}

 private:
  bool all_;
};

}  // namespace

bool DiffTotals::Differs() const {
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (i != static_cast<std::size_t>(ChangeState::kUnchanged) && counts[i] != 0) return true;
  }
  return false;
}

void DiffTotals::Add(const PairDiff& pair) {
  for (const BlockChange& change : pair.changes) ++(*this)[change.state];
}

std::string SummaryText(const DiffTotals& totals) {
  std::string text;
  // The order is spelled out, so the summary does not depend on how the enum is ordered; zero
  // counts are printed too.
  for (const ChangeState state : {ChangeState::kChanged, ChangeState::kAdded, ChangeState::kRemoved,
                                  ChangeState::kMoved, ChangeState::kUnchanged}) {
    if (!text.empty()) text += ", ";
    text += std::to_string(totals[state]) + " " + std::string(StateName(state));
  }
  return text;
}

bool DiffWriter::Open() { return output_.Open(error_); }

void DiffWriter::Put(std::string_view bytes) {
  held_ += bytes;
  // A piece is never split, so the buffer can pass 64 KiB by part of the last one. The result of
  // Flush is not needed here because error_ keeps it.
  if (held_.size() >= 64 * 1024) Flush();
}

bool DiffWriter::Flush() {
  if (!error_.Failed() && !held_.empty()) output_.Write(held_, error_);
  // Cleared after an error too; otherwise held_ would grow with every further Put.
  held_.clear();
  return !error_.Failed();
}

// WriteEnd goes first because it can still add to the buffer. Close runs even after a failed
// write, and its error goes to close_error so that it cannot replace an earlier one.
bool DiffWriter::Finish(const DiffTotals& totals) {
  WriteEnd(totals);
  Flush();
  ErrorState close_error;
  if (!output_.Close(close_error) && !error_.Failed()) error_ = close_error;
  return !error_.Failed();
}

// The writer keeps a reference to the output, which must outlive it.
std::unique_ptr<DiffWriter> MakeTextDiffWriter(OutputSink& output, TextDiffStyle style) {
  return std::make_unique<TextDiffWriter>(output, style);
}

std::unique_ptr<DiffWriter> MakeJsonDiffWriter(OutputSink& output, bool all) {
  return std::make_unique<JsonDiffWriter>(output, all);
}

}  // namespace quillet
