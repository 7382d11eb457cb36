// The tree of `quillet extract`: every embed block in a file of its own under
// DIR/<source file>/<procedure>/<embed name>.clw, and DIR/index.json, which maps each file back
// to its place. The tree is written beside DIR and swapped in when it is whole, so that a run
// that fails or is stopped leaves DIR as it was.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "embeds/clarion/scan_events.h"
#include "embeds/writers/block_filter.h"
#include "embeds/writers/block_list.h"
#include "platform/base/error_state.h"
#include "platform/os/system.h"

namespace quillet {

// The largest source whose blocks are written: its bytes are read whole to cut them out.
inline constexpr std::size_t kLargestExtractedFile = std::size_t{1} << 30;

// A source file to extract: its path as scanned, and the names of its place below DIR (the
// directories it was found in below a directory given, then its own name).
struct ExtractSource {
  std::string path;
  std::vector<std::string> place;
};

struct ExtractSettings {
  std::string directory;       // DIR
  bool utf8 = false;           // UTF-8 with LF line ends; else the bytes as they stand
  bool repeats = false;        // blocks whose name repeats are written too
  bool force = false;          // an earlier extraction in DIR may be replaced
  bool discard_edits = false;  // its files edited since it wrote them may be replaced too
  bool dry_run = false;        // nothing is written; Paths() tells what would be
  std::string options_json;    // the "options" object of the index
  BlockFilter blocks;          // --procedure and --name: the blocks written
};

// The rule that places a file's blocks, given its place and its rows in report order: for each
// row, its path below DIR ("/" between names), or empty for a row that gets no file.
std::vector<std::string> PlaceBlocks(std::string_view source_place,
                                     const std::vector<BlockRow>& rows);
// The places below DIR of `sources`' files, "/" between names, index.json kept free.
std::vector<std::string> PlaceSources(const std::vector<ExtractSource>& sources);

// A source file's blocks as cut from it, on any thread, to be written in the file's turn.
struct SourceCut {
  struct Block {
    std::string path;         // below DIR
    std::string bytes;        // what its file holds (nothing in a dry run)
    std::string index_entry;  // its entry in the index, after the path
  };
  bool whole = false;  // the file was opened and scanned to its end
  std::vector<Block> blocks;
  bool failed = false;  // the blocks stop short, for `error`
  ErrorState error;
  ErrorState left_out;        // why no block of the file is written, the run going on
  long repeats_left_out = 0;  // blocks of a repeated name not written (--no-repeats)
};

// Hears the events of a file's scan and cuts the file's blocks from its bytes: one for each
// thread.
class SourceCutter : public ScanEvents {
 public:
  explicit SourceCutter(const ExtractSettings& settings);

  void FileOpened(std::string_view source_name) override;
  void ProcedureHeader(long line, std::string_view title) override;
  void BlockStarted(const BlockStart& block) override;
  void BlockEnded(long line) override;
  void FileEnded(long lines) override;

  // The blocks of the file scanned since the last FileOpened, read again from `source`, whose
  // place below DIR is `place`.
  SourceCut Cut(const ExtractSource& source, std::string_view place);

 private:
  struct OwnedRow {
    std::string file, procedure, name;
    BlockRow row;
  };
  void CutBlocks(const std::vector<BlockRow>& rows, std::string_view place, std::string_view bytes,
                 SourceCut& cut) const;

  const ExtractSettings& settings_;
  BlockList list_;
  std::vector<OwnedRow> rows_;
  bool opened_ = false;
  bool ended_ = false;
};

// The tree being made: each source's blocks, cut by a SourceCutter, are written here in the
// sources' order, and the tree is swapped in at Finish.
class ExtractTree {
 public:
  // `stop` is asked before each file is written: true gives up (a signal came).
  ExtractTree(ExtractSettings settings, std::vector<ExtractSource> sources,
              std::function<bool()> stop = {});
  ~ExtractTree();
  ExtractTree(const ExtractTree&) = delete;
  ExtractTree& operator=(const ExtractTree&) = delete;

  // Checks DIR and makes the new tree's directory beside it. False with Error() set when DIR
  // is not to be written: not a directory, not empty and no earlier extraction, or one
  // without --force.
  bool Begin();
  // Writes the index and puts the new tree in DIR's place, keeping every file in DIR that the
  // earlier index does not list. False with Error() set; DIR is then as it was.
  bool Finish();
  // Removes the new tree, leaving DIR as it was. Finish and the destructor do it on failure.
  void Abandon();

  const ErrorState& Error() const { return error_; }
  // The source written last, when it got no files because it was too large to read
  // whole or memory ran short: its path and why. Given once; no failure when there is none.
  ErrorState TakeLeftOut();
  // A note for the user that is no failure (an old tree that could not all be removed).
  const std::string& Warning() const { return warning_; }
  // What Begin did about the trees that an interrupted run left beside DIR; empty for none.
  const std::vector<std::string>& Recovered() const { return recovery_; }
  // The paths written (or, in a dry run, to be written) below DIR, in report order.
  const std::vector<std::string>& Paths() const { return paths_; }
  // In a dry run over an earlier extraction, the files of it that the run would remove.
  const std::vector<std::string>& Removed() const { return removed_; }
  bool Stopped() const { return stopped_; }
  const ExtractSettings& Settings() const { return settings_; }
  // The place below DIR of source `index`, "/" between names.
  std::string_view Place(std::size_t index) const { return places_[index]; }
  // Writes the blocks of a source, cut from it, unless the tree failed or stops.
  void Write(const SourceCut& cut);

 private:
  bool WriteNewFile(const std::string& relative, std::string_view bytes);
  bool MakeDirectories(const std::string& relative);
  bool ReadEarlierIndex(std::map<std::string, std::string>& listed);
  // Which files of the earlier extraction are its own to replace or remove: false, with
  // Error() set, when some were edited since (and edits are not to be discarded).
  bool FindEarlierFiles();
  // The entries below `root` (DIR or a new tree) that `listed` does not name: the user's.
  bool FindUserEntries(const std::string& root, const std::set<std::string>& listed,
                       const std::string& relative, std::vector<std::string>& entries,
                       ErrorState& error);
  // Puts right what a run killed beside DIR left (a new tree, an earlier one), said in
  // recovery_.
  void RecoverInterrupted(const std::string& parent, const std::string& base);
  void RecoverNewTree(const std::string& new_tree);
  void RecoverOldTree(const std::string& old_tree);
  // A rename in DIR's parent is kept through a power cut.
  void SyncParent();
  void KeepModes();
  bool WriteIndex(bool all);
  bool Commit();
  bool CommitWithoutEarlier();
  // Removes the files `listed` from the earlier tree and then its directories; false when
  // something is left (why in old_tree_error_).
  bool RemoveOldTree(const std::string& old_tree, const std::set<std::string>& listed);
  std::string InNew(std::string_view relative) const;
  std::string InDirectory(std::string_view relative) const;
  bool Fail(const ErrorState& error);

  ExtractSettings settings_;
  std::vector<ExtractSource> sources_;
  std::vector<std::string> places_;
  std::function<bool()> stop_;

  enum class Existing { kNone, kEmpty, kEarlier };
  Existing existing_ = Existing::kNone;
  std::string new_tree_;                      // empty until made
  std::set<std::string> made_;                // directories made in the new tree
  std::unique_ptr<WritableFile> index_file_;  // written as the blocks come
  std::string index_;                         // what waits to be written to it
  std::size_t indexed_ = 0;                   // blocks in the index
  std::vector<std::string> paths_;
  std::vector<std::string> removed_;
  std::map<std::string, std::string> earlier_;  // the earlier index: each path and its hash
  std::set<std::string> ours_;  // files of the earlier tree that it wrote, unchanged since
  ErrorState error_;
  ErrorState left_out_;
  std::string warning_;
  std::vector<std::string> recovery_;
  std::string old_tree_error_;
  bool failed_ = false;
  bool stopped_ = false;
};

// The paths that an index of an extraction lists, read back from its text, each with the
// digest of the file written there (empty when the index has none); false when it is not one
// (or names a path that would leave its directory).
bool ReadIndexEntries(std::string_view text, std::map<std::string, std::string>& entries);
bool ReadIndexPaths(std::string_view text, std::set<std::string>& paths);

// The path that leads from the directory `directory` to `path`, "/" between names (".." up);
// the whole path when they are on different drives.
std::string PathFromDirectory(const std::string& directory, const std::string& path);

// Whether `path`, below DIR, is one that the tree's naming rule can give a block's file.
bool IsBlockFileName(std::string_view path);

}  // namespace quillet
