/*
 * Writes compared file pairs as a unified diff or as one JSON object per line, and supplies the
 * holding and output steps that the HTML writer shares. WritePair hands finished bytes to Hold as
 * pieces, since whether a block moved to another file is settled only when Finish receives the
 * moves. Finish then runs WriteStart, WriteHeld and WriteEnd in that order, and WriteHeld drops
 * departed blocks and swaps arrived ones for the text of MovedBlock. Output collects in held_
 * through Put, and the first failure stays in error_ and stops later writes.
 */
#include "embeds/diff/diff_writer.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "embeds/text/json_text.h"
#include "embeds/text/utf8_text.h"

namespace quillet {
namespace {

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
  // An edit's indexes count from the block's start, so `first` is added to reach the file's line.
  // An added edit needs the new block and the other kinds the old one, which must then not be
  // null.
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
  return title.empty() ? std::string("(before the first procedure)") : ShownUtf8(title);
}

// The line that names a block: its state, its name and its places.
std::string BlockLine(ChangeState state, std::string_view name, std::string_view old_path,
                      const EmbedBlock* old_block, std::string_view new_path,
                      const EmbedBlock* new_block) {
  // A block on one side gives one place, as in (b.asm:12), and one on both gives (a.asm:10 ->
  // b.asm:12). A move needs both blocks, since its old title is read below.
  std::string line = std::string(StateName(state)) + ": " + ShownUtf8(name) + " (";
  if (old_block != nullptr) line += ShownPath(old_path) + ":" + std::to_string(old_block->line);
  if (old_block != nullptr && new_block != nullptr) line += " -> ";
  if (new_block != nullptr) line += ShownPath(new_path) + ":" + std::to_string(new_block->line);
  line += ")";
  // A move is to another file; the procedure is named only when it is another one too.
  if (state == ChangeState::kMoved && old_block->title != new_block->title) {
    line += ", from procedure " + ProcedureText(old_block->title);
  } else if (state == ChangeState::kMoved) {
    line += ", from " + ShownPath(old_path) + ":" + std::to_string(old_block->line);
  }
  return line;
}

// Headings are held as pieces of their own ahead of the blocks, and WriteHeld puts them out with
// the first block that stays. No file end is held; the next file start discards headings left
// over.
class TextDiffWriter : public DiffWriter {
 public:
  TextDiffWriter(OutputSink& output, TextDiffStyle style) : DiffWriter(output), style_(style) {}

  void WritePair(const PairDiff& pair) override {
    bool file_shown = false;
    const EmbedBlock* last_shown = nullptr;
    for (const BlockChange& change : pair.changes) {
      if (change.state == ChangeState::kUnchanged) continue;
      if (!file_shown) {
        Hold(Piece::kFileStart,
             Painted(kMeta, "--- " + (pair.old_file.path.empty() ? std::string("/dev/null")
                                                                 : ShownPath(pair.old_file.path))) +
                 Painted(kMeta,
                         "+++ " + (pair.new_file.path.empty() ? std::string("/dev/null")
                                                              : ShownPath(pair.new_file.path))));
        file_shown = true;
      }
      const EmbedBlock& shown = ShownBlock(pair, change);
      if (last_shown == nullptr || last_shown->label != shown.label ||
          last_shown->title != shown.title) {
        std::string heading = "procedure " + ProcedureText(shown.title);
        const EmbedBlock* old_block = pair.OldBlock(change);
        // A move is left out because BlockLine already tells where such a block came from.
        if (old_block != nullptr && change.state != ChangeState::kMoved &&
            old_block->title != shown.title) {
          heading += " (was " + ProcedureText(old_block->title) + ")";
        }
        Hold(Piece::kProcedureStart, Painted(kProcedure, heading));
        last_shown = &shown;
      }
      Hold(Piece::kBlock, BlockText(pair, change), change.candidate);
    }
  }

 protected:
  std::string MovedBlock(int, const FileMoves::Move& move) override {
    return Painted(kBlock, BlockLine(ChangeState::kMoved, move.to.block.name, move.from.path,
                                     &move.from.block, move.to.path, &move.to.block));
  }
  void WriteEnd(const DiffTotals& totals) override { Put(SummaryText(totals) + "\n"); }

 private:
  // The order must match kCodes in Painted, which is indexed by these values.
  enum Paint { kMeta, kProcedure, kBlock, kFragment, kOld, kNew, kPlain };

  std::string Painted(Paint paint, std::string_view text) const {
    static constexpr const char* kCodes[] = {"\x1b[1m",  "\x1b[1m",  "\x1b[33m", "\x1b[36m",
                                             "\x1b[31m", "\x1b[32m", ""};
    // The reset comes before the line break, so the colour does not run into the next line.
    if (style_.colour && paint != kPlain) return kCodes[paint] + std::string(text) + "\x1b[m\n";
    return std::string(text) + "\n";
  }

  std::string BlockText(const PairDiff& pair, const BlockChange& change) const {
    const EmbedBlock* old_block = pair.OldBlock(change);
    const EmbedBlock* new_block = pair.NewBlock(change);
    std::string text =
        Painted(kBlock, BlockLine(change.state, ShownBlock(pair, change).name, pair.old_file.path,
                                  old_block, pair.new_file.path, new_block));
    for (const Hunk& hunk : change.hunks) {
      text += Painted(kFragment, HunkHeader(hunk, old_block, new_block));
      for (const Edit& edit : hunk.edits) {
        std::string line(1, EditMark(edit.kind));
        line += ShownUtf8(EditLine(pair, change, edit));
        text += Painted(edit.kind == EditKind::kSame      ? kPlain
                        : edit.kind == EditKind::kRemoved ? kOld
                                                          : kNew,
                        line);
      }
    }
    return text;
  }

  TextDiffStyle style_;
};

// A side without a block is null. In end_line and procedure_line 0 stands for no line, which the
// record shows as null rather than as a number.
std::string JsonSide(std::string_view path, const EmbedBlock* block) {
  if (block == nullptr) return "null";
  return "{\"file\":" + JsonString(ShownPath(path)) + ",\"line\":" + std::to_string(block->line) +
         ",\"end_line\":" +
         (block->end_line == 0 ? std::string("null") : std::to_string(block->end_line)) +
         ",\"lines\":" + std::to_string(block->count) +
         ",\"procedure\":" + JsonString(ShownUtf8(block->title)) +
         ",\"label\":" + JsonString(ShownUtf8(block->label)) + ",\"procedure_line\":" +
         (block->procedure_line == 0 ? std::string("null")
                                     : std::to_string(block->procedure_line)) +
         "}";
}

// `hunks` goes between the brackets as it is, so it must be JSON items already joined by commas,
// or empty. The line break at the end makes the output one object per line.
std::string JsonRecord(ChangeState state, std::string_view name, std::string_view old_path,
                       const EmbedBlock* old_block, std::string_view new_path,
                       const EmbedBlock* new_block, std::string_view hunks) {
  return "{\"state\":\"" + std::string(StateName(state)) +
         "\",\"name\":" + JsonString(ShownUtf8(name)) +
         ",\"old\":" + JsonSide(old_path, old_block) + ",\"new\":" + JsonSide(new_path, new_block) +
         ",\"hunks\":[" + std::string(hunks) + "]}\n";
}

// Each record carries its own paths and procedures, so no headings are held and there is no
// closing text.
class JsonDiffWriter : public DiffWriter {
 public:
  JsonDiffWriter(OutputSink& output, bool all) : DiffWriter(output), all_(all) {}

  void WritePair(const PairDiff& pair) override {
    for (const BlockChange& change : pair.changes) {
      if (change.state == ChangeState::kUnchanged && !all_) continue;
      const EmbedBlock* old_block = pair.OldBlock(change);
      const EmbedBlock* new_block = pair.NewBlock(change);
      std::string hunks;
      for (std::size_t h = 0; h < change.hunks.size(); ++h) {
        const Hunk& hunk = change.hunks[h];
        const auto start = [](std::size_t at, std::size_t count, const EmbedBlock* block) {
          return block == nullptr ? 0 : HunkStartNumber(at, count, block->line);
        };
        hunks +=
            std::string(h == 0 ? "" : ",") +
            "{\"old_start\":" + std::to_string(start(hunk.old_start, hunk.old_count, old_block)) +
            ",\"old_lines\":" + std::to_string(hunk.old_count) +
            ",\"new_start\":" + std::to_string(start(hunk.new_start, hunk.new_count, new_block)) +
            ",\"new_lines\":" + std::to_string(hunk.new_count) + ",\"lines\":[";
        for (std::size_t e = 0; e < hunk.edits.size(); ++e) {
          const Edit& edit = hunk.edits[e];
          hunks += (e == 0 ? "" : ",") + JsonString(std::string(1, EditMark(edit.kind)) +
                                                    ShownUtf8(EditLine(pair, change, edit)));
        }
        hunks += "]}";
      }
      Hold(Piece::kBlock,
           JsonRecord(change.state, ShownBlock(pair, change).name, pair.old_file.path, old_block,
                      pair.new_file.path, new_block, hunks),
           change.candidate);
    }
  }

 protected:
  std::string MovedBlock(int, const FileMoves::Move& move) override {
    return JsonRecord(ChangeState::kMoved, move.to.block.name, move.from.path, &move.from.block,
                      move.to.path, &move.to.block, "");
  }
  void WriteEnd(const DiffTotals&) override {}

 private:
  bool all_;
};

}  // namespace

// Pairs in not_compared do not count as a difference here.
bool DiffTotals::Differs() const {
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (i != static_cast<std::size_t>(ChangeState::kUnchanged) && counts[i] != 0) return true;
  }
  return false;
}

// Counts the states as the comparison of this pair gave them; moves that FileMoves tells of are
// not looked at here.
void DiffTotals::Add(const PairDiff& pair) {
  for (const BlockChange& change : pair.changes) ++(*this)[change.state];
}

std::string SummaryText(const DiffTotals& totals) {
  std::string text;
  for (const ChangeState state : {ChangeState::kChanged, ChangeState::kAdded, ChangeState::kRemoved,
                                  ChangeState::kMoved, ChangeState::kUnchanged}) {
    if (!text.empty()) text += ", ";
    text += std::to_string(totals[state]) + " " + std::string(StateName(state));
  }
  if (totals.not_compared > 0) {
    text += ", " + std::to_string(totals.not_compared) +
            (totals.not_compared == 1 ? " pair" : " pairs") + " not compared";
  }
  return text;
}

// A file from std::tmpfile is deleted when it is closed, so nothing is left on disk.
DiffWriter::~DiffWriter() {
  if (scratch_ != nullptr) std::fclose(scratch_);
}

bool DiffWriter::Open() {
  return output_.Open(error_);
}

// Gathers output into larger writes, started once 64 KiB are held. A failure is not returned but
// stays in error_, so callers can put several texts and check once.
void DiffWriter::Put(std::string_view bytes) {
  held_ += bytes;
  if (held_.size() >= 64 * 1024) Flush();
}

bool DiffWriter::Flush() {
  if (!error_.Failed() && !held_.empty()) output_.Write(held_, error_);
  // Cleared after an error too, so that later calls to Put do not pile up bytes that will not be
  // written.
  held_.clear();
  return !error_.Failed();
}

// pieces_ keeps kinds and sizes while the bytes run on without separators, so they must be read
// back in the same order and sizes. Two sure blocks of 300 and 200 bytes in a row become one piece
// of 500; a block with a candidate stays apart, as WriteHeld may have to drop or replace it.
void DiffWriter::Hold(Piece piece, std::string_view bytes, int candidate) {
  // Blocks that are surely shown, one after another, are one piece: the table of pieces grows
  // with the differences, not with the blocks.
  if (piece == Piece::kBlock && candidate == kNoBlock && !pieces_.empty() &&
      pieces_.back().piece == Piece::kBlock && pieces_.back().candidate == kNoBlock) {
    pieces_.back().size += bytes.size();
  } else {
    pieces_.push_back({piece, candidate, bytes.size()});
  }
  pieces_text_ += bytes;
  if (pieces_text_.size() >= (1 << 20)) HoldInScratch();
}

// Moves the pieces' bytes so far into the scratch file; without one they stay in memory.
void DiffWriter::HoldInScratch() {
  if (error_.Failed()) return;
  if (scratch_ == nullptr) scratch_ = std::tmpfile();
  // Having no scratch file is not an error: the text stays in memory, and the next call to Hold
  // tries again.
  if (scratch_ == nullptr) return;
  if (std::fwrite(pieces_text_.data(), 1, pieces_text_.size(), scratch_) != pieces_text_.size()) {
    error_.Set(errno != 0 ? errno : EIO,
               "the scratch file: " + ErrnoMessage(errno != 0 ? errno : EIO), output_.Name());
    return;
  }
  // The size grows only after a full write, just before the memory is emptied, so bytes in the
  // file come before those in memory.
  scratch_size_ += pieces_text_.size();
  pieces_text_.clear();
}

// The next `size` bytes of the pieces, in order: from the scratch file, then from memory.
std::string DiffWriter::NextHeld(std::size_t size) {
  std::string bytes(size, '\0');
  std::size_t got = 0;
  // read_ counts over file and memory as one stream. With 1000 bytes in the file, read_ at 900 and
  // a size of 300, fread gives 100 and the copy takes 200 from index 0 of pieces_text_; the next
  // call copies from 200. A piece can span both, since Hold may have extended it after the file
  // was written.
  if (read_ < scratch_size_) {
    got = std::fread(bytes.data(), 1, size, scratch_);
  }
  if (got < size) {
    const std::size_t from = read_ + got - std::min(read_ + got, scratch_size_);
    pieces_text_.copy(bytes.data() + got, size - got, from);
  }
  read_ += size;
  return bytes;
}

bool DiffWriter::WriteHeld(const FileMoves& moves) {
  // C requires a flush or a seek between writing to a stream and reading from it, and reading must
  // begin at the first piece.
  if (scratch_ != nullptr &&
      (std::fflush(scratch_) != 0 || std::fseek(scratch_, 0, SEEK_SET) != 0)) {
    error_.Set(EIO, "the scratch file: " + ErrnoMessage(EIO), output_.Name());
    return false;
  }
  std::string file_start, procedure_start;
  bool file_open = false;
  for (const HeldPiece& held : pieces_) {
    // Read for every piece, dropped ones included, since skipping one would give its bytes to the
    // next.
    std::string bytes = NextHeld(held.size);
    switch (held.piece) {
      case Piece::kFileStart:
        file_start = std::move(bytes);
        procedure_start.clear();
        file_open = false;
        break;
      case Piece::kProcedureStart:
        procedure_start = std::move(bytes);
        break;
      case Piece::kBlock: {
        // The block is shown at its new place, so nothing is put here and the waiting headings
        // stay for the next block.
        if (moves.Departed(held.candidate)) break;
        if (const FileMoves::Move* move = moves.Arrived(held.candidate)) {
          bytes = MovedBlock(held.candidate, *move);
        }
        Put(file_start);
        Put(procedure_start);
        file_start.clear();
        procedure_start.clear();
        file_open = true;
        Put(bytes);
        break;
      }
      case Piece::kFileEnd:
        // An end is put only if its start was, so a file whose blocks all departed leaves no
        // trace.
        if (file_open) Put(bytes);
        file_open = false;
        file_start.clear();
        procedure_start.clear();
        break;
    }
    if (error_.Failed()) return false;
  }
  return true;
}

bool DiffWriter::Finish(const DiffTotals& totals, const FileMoves& moves) {
  // The opening text comes first but can draw on the totals and moves, which arrive only now.
  // After a failure WriteEnd still runs, and Flush then discards its bytes.
  WriteStart(totals, moves);
  if (!error_.Failed()) WriteHeld(moves);
  WriteEnd(totals);
  Flush();
  // The output is closed even after a failure, with an error of its own so that the earlier one is
  // kept; a failing close alone also makes the result false.
  ErrorState close_error;
  if (!output_.Close(close_error) && !error_.Failed()) error_ = close_error;
  return !error_.Failed();
}

std::unique_ptr<DiffWriter> MakeTextDiffWriter(OutputSink& output, TextDiffStyle style) {
  return std::make_unique<TextDiffWriter>(output, style);
}

std::unique_ptr<DiffWriter> MakeJsonDiffWriter(OutputSink& output, bool all) {
  return std::make_unique<JsonDiffWriter>(output, all);
}

}  // namespace quillet
