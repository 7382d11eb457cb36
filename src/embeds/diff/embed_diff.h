// embeds/diff/ owns the comparison of two versions and its writers. It uses embeds/run and
// below, never a window.
//
// What happened to each embed block between two versions of a source file: blocks are known by
// their procedure's label and their embed name, compared by the lines the report prints for
// them, and found unchanged, changed, added, removed or moved to another procedure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "embeds/diff/block_diff.h"
#include "platform/base/error_state.h"

namespace quillet {

// One reported block. Lines are 1-based source lines; 0 means none.
struct EmbedBlock {
  std::string label;  // the procedure header's first token, upper-cased; empty before the first
  std::string title;  // the procedure as the report's header shows it (code page 437)
  long procedure_line = 0;
  std::string name;       // code page 437
  long line = 0;          // of its EMBED(, the block's first printed line
  long end_line = 0;      // of its ENDEMBED; 0 when the file ends inside the block
  int occurrence = 0;     // blocks of this procedure and name before it in the file (--repeats)
  std::size_t first = 0;  // of its lines in FileBlocks
  std::size_t count = 0;
  std::uint64_t hash = 0;  // of its lines
};

// The reported blocks of one file and their lines, as the report prints them: trailing blanks
// removed, an empty source line an empty line.
struct FileBlocks {
  std::string path;  // empty when the pair has no file on this side
  ErrorState error;  // set when the file could not be read
  std::vector<EmbedBlock> blocks;
  long repeated = 0;                   // blocks left out because their name repeats in the file
  std::string text;                    // every line of every block, one after another
  std::vector<std::size_t> line_ends;  // where each line ends in `text`

  std::string_view Line(std::size_t index) const;
  std::vector<std::string_view> Lines(const EmbedBlock& block) const;
};

// Reads `path` as the report would (blocks whose name repeats in the file only with
// `repeats`). A file that cannot be opened gives no blocks and its error.
FileBlocks ReadFileBlocks(const std::string& path, bool repeats);

enum class ChangeState { kUnchanged, kChanged, kAdded, kRemoved, kMoved };

// "unchanged", "changed", ...
std::string_view StateName(ChangeState state);

constexpr int kNoBlock = -1;

// What happened to one block. Hunks index the block's lines (index 0 is its EMBED( line): for
// a changed block its unified hunks, for an added or removed block one hunk of all its lines.
struct BlockChange {
  ChangeState state = ChangeState::kUnchanged;
  int old_block = kNoBlock;  // index into the old file's blocks; none for an added block
  int new_block = kNoBlock;  // none for a removed block
  std::vector<Hunk> hunks;
  // For an added or removed block, its number among those of the run that may turn out to have
  // moved between files (see FileMoves); kNoBlock for the others.
  int candidate = kNoBlock;
};

struct DiffSettings {
  bool repeats = false;
  std::size_t context = 3;
};

// Both sides of one file pair and what happened to each block: in the new file's order, a
// removed block after the blocks that stood before it. A function of the pair alone, so pairs
// can be compared in any order or at once.
struct PairDiff {
  FileBlocks old_file;
  FileBlocks new_file;
  std::vector<BlockChange> changes;

  const EmbedBlock* OldBlock(const BlockChange& change) const;
  const EmbedBlock* NewBlock(const BlockChange& change) const;
};

// Compares the blocks of two files already read.
PairDiff DiffFileBlocks(FileBlocks old_file, FileBlocks new_file, const DiffSettings& settings);

// Reads and compares one pair; an empty path is a side without a file.
PairDiff DiffFilePair(const std::string& old_path, const std::string& new_path,
                      const DiffSettings& settings);

// Blocks that moved from one file pair to another: a block removed from one pair and a block of
// the same name and the same lines (by a 64-bit hash of them) added in another. It keeps only
// the places of the added and removed blocks of the run, not their lines.
class FileMoves {
 public:
  // A side of a block, as much as is needed to show where it stands.
  struct Place {
    std::string path;
    EmbedBlock block;  // its first and count are those of its own pair's lines
  };
  struct Move {
    Place from;  // the removed block
    Place to;    // the added one
  };

  // Numbers the added and removed blocks of `pair` (BlockChange::candidate) and notes them.
  void Note(PairDiff& pair);
  // Pairs each added block with the first removed block of another file pair that has its name
  // and lines and is not paired yet. Returns the number of moves.
  long Resolve();
  // For a candidate: whether it is the removed side of a move (it shows where it went, not
  // where it was) and the move that an added candidate completes, or null.
  bool Departed(int candidate) const;
  const Move* Arrived(int candidate) const;

 private:
  struct Candidate {
    bool added;
    int pair;  // its file pair's number in the run
    Place place;
    int partner = kNoBlock;
  };
  std::vector<Candidate> candidates_;
  std::vector<Move> moves_;   // filled by Resolve
  std::vector<int> move_of_;  // per candidate: its move's index, or kNoBlock
  int pairs_ = 0;
};

// Two lists of files under two directories, paired by their path below the directory without
// regard to ASCII letter case. `relative` paths are below the directory; each pair names the
// index of its file on each side (or kNoBlock), in the byte order of the upper-cased paths.
struct FilePair {
  int old_file = kNoBlock;
  int new_file = kNoBlock;
};
std::vector<FilePair> PairFiles(const std::vector<std::string>& old_relative,
                                const std::vector<std::string>& new_relative);

}  // namespace quillet
