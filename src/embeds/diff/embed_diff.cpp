/*
 * Reads the reported blocks of a source file, pairs the blocks of two versions and classes each as
 * unchanged, changed, added, removed or moved. ReadFileBlocks drives a locator whose events
 * BlockReader turns into one FileBlocks: a list of blocks, plus a shared text buffer that they
 * index by line. DiffFileBlocks takes two of these, has PairBlocks match them by identity and then
 * by content, and walks the new file in order, slotting removed blocks in between. FileMoves works
 * across pairs: Note must have seen the pairs of a run before Resolve matches removed blocks with
 * added ones, and Departed and Arrived answer from that result.
 */
#include "embeds/diff/embed_diff.h"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>

#include "embeds/scan/block_locator.h"
#include "platform/base/fixed_text.h"

namespace quillet {
namespace {

// Hears where the locator finds one file's blocks and keeps its reported blocks and their lines.
class BlockReader : public ScanEvents {
 public:
  // Both references must outlive the reader, and the locator must be the one that sends it events,
  // since the label is asked of it when a header arrives.
  BlockReader(FileBlocks& file, const BlockLocator& locator) : file_(file), locator_(locator) {}

  // A block's lines are compared whole: a change past the report's 80 columns is a change.
  bool WantsBlockLines() const override { return true; }
  // Lines that arrive outside a reported block are dropped, which includes those of a block
  // skipped as a repeat.
  void BlockLine(std::string_view whole_line) override {
    if (in_block_) AddLine(whole_line);
  }

  void ProcedureHeader(long line, std::string_view title) override {
    label_ = UpperAscii(locator_.Label());
    title_ = title;
    procedure_line_ = line;
    // Occurrences count from zero again under each header, so two procedures may use the same
    // block name without affecting each other's numbers.
    occurrences_.clear();
  }
  void BlockStarted(const BlockStart& block) override {
    EndBlock(0);
    if (!block.reported) {
      ++file_.repeated;
      return;
    }
    EmbedBlock entry;
    entry.label = label_;
    entry.title = title_;
    entry.procedure_line = procedure_line_;
    entry.name = block.name;
    entry.line = block.line;
    // The first block of a name in the procedure gets 0, the second 1. Skipped repeats return
    // above and are not counted.
    entry.occurrence = occurrences_[entry.name]++;
    // The next line to be stored will have this index; EndBlock later gets the count by
    // subtracting it from the number of lines then stored.
    entry.first = file_.line_ends.size();
    file_.blocks.push_back(std::move(entry));
    in_block_ = true;
    hash_ = kHashStart;
  }
  void BlockEnded(long line) override { EndBlock(line); }
  void FileEnded(long) override { EndBlock(0); }

 private:
  static constexpr std::uint64_t kHashStart = 14695981039346656037ULL;

  void AddLine(std::string_view text) {
    file_.text += text;
    file_.line_ends.push_back(file_.text.size());
    // FNV-1a over the bytes, each line closed by a byte no line holds.
    for (const char c : text) hash_ = (hash_ ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    // Without this closing step the lines "ab", "c" and the lines "a", "bc" would hash alike, as
    // both feed the bytes "abc".
    hash_ = (hash_ ^ '\n') * 1099511628211ULL;
  }
  void EndBlock(long end_line) {
    if (!in_block_) return;
    // The open block is the last in the list, because blocks are appended only when they start and
    // a start first closes the one before.
    EmbedBlock& block = file_.blocks.back();
    block.end_line = end_line;
    block.count = file_.line_ends.size() - block.first;
    block.hash = hash_;
    in_block_ = false;
  }

  FileBlocks& file_;
  const BlockLocator& locator_;
  std::string label_;
  std::string title_;
  long procedure_line_ = 0;
  std::map<std::string, int, std::less<>> occurrences_;  // of the current procedure's names
  bool in_block_ = false;
  std::uint64_t hash_ = kHashStart;
};

// The hash and count settle most differences cheaply; the line by line pass then makes sure that
// two texts with colliding hashes are not taken for equal.
bool SameLines(const FileBlocks& old_file, const EmbedBlock& old_block, const FileBlocks& new_file,
               const EmbedBlock& new_block) {
  if (old_block.hash != new_block.hash || old_block.count != new_block.count) return false;
  for (std::size_t i = 0; i < old_block.count; ++i) {
    if (old_file.Line(old_block.first + i) != new_file.Line(new_block.first + i)) return false;
  }
  return true;
}

// One hunk of all of a block's lines, each added or removed.
Hunk WholeBlock(std::size_t count, EditKind kind) {
  Hunk hunk;
  for (std::size_t i = 0; i < count; ++i) {
    hunk.edits.push_back(kind == EditKind::kRemoved ? Edit{kind, i, 0} : Edit{kind, 0, i});
  }
  (kind == EditKind::kRemoved ? hunk.old_count : hunk.new_count) = count;
  return hunk;
}

// The zero bytes keep the parts apart: label "AB" with name "C" must not give the same key as
// label "A" with name "BC".
std::string IdentityKey(const EmbedBlock& block) {
  std::string key = block.label;
  key += '\0';
  key += block.name;
  key += '\0';
  key += std::to_string(block.occurrence);
  return key;
}

// Holds the hash and not the lines, so equal keys only suggest equal blocks. PairBlocks confirms
// them with SameLines, FileMoves::Resolve with the line count.
std::string NameKey(const EmbedBlock& block) {
  return block.name + '\0' + std::to_string(block.hash);
}

}  // namespace

std::string_view FileBlocks::Line(std::size_t index) const {
  const std::size_t from = index == 0 ? 0 : line_ends[index - 1];
  return std::string_view(text).substr(from, line_ends[index] - from);
}

std::vector<std::string_view> FileBlocks::Lines(const EmbedBlock& block) const {
  std::vector<std::string_view> lines;
  lines.reserve(block.count);
  for (std::size_t i = 0; i < block.count; ++i) lines.push_back(Line(block.first + i));
  return lines;
}

FileBlocks ReadFileBlocks(const std::string& path, bool repeats) {
  FileBlocks file;
  file.path = path;
  // Its own locator, so that pairs can be read at once.
  BlockLocator locator;
  locator.SetReportRepeats(repeats);
  BlockReader reader(file, locator);
  if (!locator.Locate(path, reader)) {
    file.error = locator.OpenError();
    // An error that names no file gets the path here, so a message can say which side failed.
    if (file.error.file.empty()) file.error.file = path;
  }
  return file;
}

std::string_view StateName(ChangeState state) {
  switch (state) {
    case ChangeState::kUnchanged:
      return "unchanged";
    case ChangeState::kChanged:
      return "changed";
    case ChangeState::kAdded:
      return "added";
    case ChangeState::kRemoved:
      return "removed";
    case ChangeState::kMoved:
      return "moved";
  }
  return "unchanged";
}

// Null for an added block, which has no old side. The pointer goes into the pair's own vector and
// is valid only while that vector is left alone.
const EmbedBlock* PairDiff::OldBlock(const BlockChange& change) const {
  return change.old_block == kNoBlock
             ? nullptr
             : &old_file.blocks[static_cast<std::size_t>(change.old_block)];
}

const EmbedBlock* PairDiff::NewBlock(const BlockChange& change) const {
  return change.new_block == kNoBlock
             ? nullptr
             : &new_file.blocks[static_cast<std::size_t>(change.new_block)];
}

namespace {

// The partner of each block in the other file (kNoBlock for none), and the new blocks whose
// partner was found by name and lines: moved.
struct Partners {
  std::vector<int> old_partner;
  std::vector<int> new_partner;
  std::vector<bool> moved;
};

// By identity first, then by name and lines among the rest.
Partners PairBlocks(const FileBlocks& old_file, const FileBlocks& new_file) {
  const std::vector<EmbedBlock>& olds = old_file.blocks;
  const std::vector<EmbedBlock>& news = new_file.blocks;
  Partners partners{std::vector<int>(olds.size(), kNoBlock),
                    std::vector<int>(news.size(), kNoBlock), std::vector<bool>(news.size(), false)};
  std::vector<int>& old_partner = partners.old_partner;
  std::vector<int>& new_partner = partners.new_partner;
  {
    // When two old blocks share an identity, as when a label heads two procedures, emplace keeps
    // the first; the later one stays unpaired and goes on to the second pass.
    std::unordered_map<std::string, int> by_identity;
    for (std::size_t i = 0; i < olds.size(); ++i)
      by_identity.emplace(IdentityKey(olds[i]), static_cast<int>(i));
    for (std::size_t j = 0; j < news.size(); ++j) {
      const auto found = by_identity.find(IdentityKey(news[j]));
      if (found == by_identity.end()) continue;
      new_partner[j] = found->second;
      old_partner[static_cast<std::size_t>(found->second)] = static_cast<int>(j);
      // A partner is used up once taken, so a second new block with the same identity cannot claim
      // it too.
      by_identity.erase(found);
    }
  }
  // Only leftovers enter the second pass, so a block that kept its identity is never called moved,
  // even if its lines now equal those of another block.
  std::unordered_multimap<std::string, int> unpaired_old;
  for (std::size_t i = 0; i < olds.size(); ++i) {
    if (old_partner[i] == kNoBlock) unpaired_old.emplace(NameKey(olds[i]), static_cast<int>(i));
  }
  if (!unpaired_old.empty()) {
    for (std::size_t j = 0; j < news.size(); ++j) {
      if (new_partner[j] != kNoBlock) continue;
      auto [from, to] = unpaired_old.equal_range(NameKey(news[j]));
      // The first in the old file's order among equals, so a renamed procedure keeps its order.
      auto best = to;
      for (auto it = from; it != to; ++it) {
        if (!SameLines(old_file, olds[static_cast<std::size_t>(it->second)], new_file, news[j]))
          continue;
        // The multimap gives no useful order among equal keys, so the lowest index is searched
        // for. If old blocks 4 and 9 both match, the first new block takes 4 and, as 4 is then
        // erased, the next takes 9.
        if (best == to || it->second < best->second) best = it;
      }
      if (best == to) continue;
      new_partner[j] = best->second;
      old_partner[static_cast<std::size_t>(best->second)] = static_cast<int>(j);
      partners.moved[j] = true;
      unpaired_old.erase(best);
    }
  }
  return partners;
}

}  // namespace

PairDiff DiffFileBlocks(FileBlocks old_file, FileBlocks new_file, const DiffSettings& settings) {
  PairDiff pair;
  // The files are moved into the result before any reference or line view is taken, so those taken
  // below refer to the strings the pair really holds.
  pair.old_file = std::move(old_file);
  pair.new_file = std::move(new_file);
  const std::vector<EmbedBlock>& olds = pair.old_file.blocks;
  const std::vector<EmbedBlock>& news = pair.new_file.blocks;
  const Partners partners = PairBlocks(pair.old_file, pair.new_file);
  const std::vector<int>& old_partner = partners.old_partner;
  const std::vector<int>& new_partner = partners.new_partner;

  std::size_t next_old = 0;
  // Emits the unpaired old blocks below `limit`. `next_old` is shared by all calls and never goes
  // back, so each removed block comes out once, and a smaller limit, as after a block that moved
  // upwards, does nothing.
  const auto removed_before = [&](std::size_t limit) {
    for (; next_old < limit; ++next_old) {
      if (old_partner[next_old] != kNoBlock) continue;
      BlockChange change;
      change.state = ChangeState::kRemoved;
      change.old_block = static_cast<int>(next_old);
      change.hunks.push_back(WholeBlock(olds[next_old].count, EditKind::kRemoved));
      pair.changes.push_back(std::move(change));
    }
  };
  // A removed block shows before the next block that came after it in the old file and has a
  // partner in the new one, so it stands where it stood.
  std::vector<std::size_t> anchor(news.size() + 1, olds.size());
  // Filled from the end, so a new block without a partner inherits the anchor of the next one that
  // has one. With old A, B, C and new A, X, C the anchors are 0, 2, 2, then the closing 3: B is
  // emitted before X, giving A, removed B, added X, C.
  for (std::size_t j = news.size(); j-- > 0;) {
    anchor[j] =
        new_partner[j] != kNoBlock ? static_cast<std::size_t>(new_partner[j]) : anchor[j + 1];
  }
  for (std::size_t j = 0; j < news.size(); ++j) {
    removed_before(anchor[j]);
    BlockChange change;
    change.new_block = static_cast<int>(j);
    change.old_block = new_partner[j];
    if (new_partner[j] == kNoBlock) {
      change.state = ChangeState::kAdded;
      change.hunks.push_back(WholeBlock(news[j].count, EditKind::kAdded));
    } else if (partners.moved[j]) {
      // No hunks are needed: PairBlocks marks a block as moved only after SameLines has held.
      change.state = ChangeState::kMoved;
    } else {
      const std::size_t i = static_cast<std::size_t>(new_partner[j]);
      if (SameLines(pair.old_file, olds[i], pair.new_file, news[j])) {
        change.state = ChangeState::kUnchanged;
      } else {
        change.state = ChangeState::kChanged;
        const std::vector<std::string_view> old_lines = pair.old_file.Lines(olds[i]);
        const std::vector<std::string_view> new_lines = pair.new_file.Lines(news[j]);
        // The line views live only for this step; the hunks keep indexes into the block's lines.
        change.hunks = MakeHunks(DiffTexts(old_lines, new_lines), settings.context);
      }
    }
    pair.changes.push_back(std::move(change));
  }
  // Emits the removed blocks that no anchor reached, such as those at the end of the old file, or
  // all of them when the new file has no blocks.
  removed_before(olds.size());
  return pair;
}

PairDiff DiffFilePair(const std::string& old_path, const std::string& new_path,
                      const DiffSettings& settings) {
  // An empty path gives an empty side without an error, so the comparison goes on and the other
  // side's blocks all come out as added or removed.
  FileBlocks old_file =
      old_path.empty() ? FileBlocks{} : ReadFileBlocks(old_path, settings.repeats);
  FileBlocks new_file =
      new_path.empty() ? FileBlocks{} : ReadFileBlocks(new_path, settings.repeats);
  // A side that could not be read is not compared: its blocks are unknown, not removed.
  if (old_file.error.Failed() || new_file.error.Failed()) {
    // The changes stay empty while both files keep their error state, which is how a caller can
    // tell this from a pair without blocks.
    PairDiff pair;
    pair.old_file = std::move(old_file);
    pair.new_file = std::move(new_file);
    return pair;
  }
  return DiffFileBlocks(std::move(old_file), std::move(new_file), settings);
}

std::vector<FilePair> PairFiles(const std::vector<std::string>& old_relative,
                                const std::vector<std::string>& new_relative) {
  // Each folded path holds the files of each side in their order; a second file that differs
  // only in case pairs with the other side's second one.
  std::map<std::string, std::pair<std::vector<int>, std::vector<int>>> by_folded;
  for (std::size_t i = 0; i < old_relative.size(); ++i) {
    by_folded[UpperAscii(old_relative[i])].first.push_back(static_cast<int>(i));
  }
  for (std::size_t j = 0; j < new_relative.size(); ++j) {
    by_folded[UpperAscii(new_relative[j])].second.push_back(static_cast<int>(j));
  }
  std::vector<FilePair> pairs;
  for (const auto& [folded, sides] : by_folded) {
    const std::size_t n = std::max(sides.first.size(), sides.second.size());
    // The shorter side is filled up with kNoBlock. Old "Main.txt", "MAIN.TXT" against new
    // "main.txt" gives the pairs 0 with 0 and 1 with none.
    for (std::size_t k = 0; k < n; ++k) {
      pairs.push_back({k < sides.first.size() ? sides.first[k] : kNoBlock,
                       k < sides.second.size() ? sides.second[k] : kNoBlock});
    }
  }
  return pairs;
}

// The candidate number is the block's index in `candidates_`, and path and block are copied so
// that the pair itself may be dropped afterwards. The order of calls matters, since Resolve
// prefers the removed block noted first.
void FileMoves::Note(PairDiff& pair) {
  for (BlockChange& change : pair.changes) {
    if (change.state != ChangeState::kAdded && change.state != ChangeState::kRemoved) continue;
    const bool added = change.state == ChangeState::kAdded;
    const FileBlocks& file = added ? pair.new_file : pair.old_file;
    const EmbedBlock& block = *(added ? pair.NewBlock(change) : pair.OldBlock(change));
    change.candidate = static_cast<int>(candidates_.size());
    candidates_.push_back({added, pairs_, {file.path, block}});
  }
  // Counts pairs without candidates as well; the number serves only to tell whether two candidates
  // come from the same pair.
  ++pairs_;
}

long FileMoves::Resolve() {
  // Starts afresh from the candidates, so it can be called again after more pairs are noted.
  // Pointers handed out by Arrived do not survive that.
  moves_.clear();
  move_of_.assign(candidates_.size(), kNoBlock);
  std::unordered_multimap<std::string, int> removed;
  for (std::size_t i = 0; i < candidates_.size(); ++i) {
    if (!candidates_[i].added)
      removed.emplace(NameKey(candidates_[i].place.block), static_cast<int>(i));
  }
  for (std::size_t i = 0; i < candidates_.size(); ++i) {
    const Candidate& arriving = candidates_[i];
    if (!arriving.added) continue;
    auto [from, to] = removed.equal_range(NameKey(arriving.place.block));
    auto best = to;
    for (auto it = from; it != to; ++it) {
      const Candidate& leaving = candidates_[static_cast<std::size_t>(it->second)];
      // Blocks of one pair were already matched within it by DiffFileBlocks. The lines are no
      // longer at hand here, so the match rests on name, hash and line count.
      if (leaving.pair == arriving.pair || leaving.place.block.count != arriving.place.block.count)
        continue;
      if (best == to || it->second < best->second) best = it;
    }
    if (best == to) continue;
    const int leaving = best->second;
    removed.erase(best);
    // Both ends share the move's index; Departed and Arrived tell them apart by the candidate's
    // `added` flag.
    move_of_[i] = move_of_[static_cast<std::size_t>(leaving)] = static_cast<int>(moves_.size());
    moves_.push_back({candidates_[static_cast<std::size_t>(leaving)].place, arriving.place});
  }
  return static_cast<long>(moves_.size());
}

// The size check also covers a candidate noted since the last Resolve, or before any: it counts as
// not moved.
bool FileMoves::Departed(int candidate) const {
  if (candidate == kNoBlock || static_cast<std::size_t>(candidate) >= move_of_.size()) return false;
  return !candidates_[static_cast<std::size_t>(candidate)].added &&
         move_of_[static_cast<std::size_t>(candidate)] != kNoBlock;
}

// Null for a removed candidate even when it is part of a move; that side is answered by Departed.
const FileMoves::Move* FileMoves::Arrived(int candidate) const {
  if (candidate == kNoBlock || static_cast<std::size_t>(candidate) >= move_of_.size())
    return nullptr;
  const int move = move_of_[static_cast<std::size_t>(candidate)];
  if (!candidates_[static_cast<std::size_t>(candidate)].added || move == kNoBlock) return nullptr;
  return &moves_[static_cast<std::size_t>(move)];
}

}  // namespace quillet
