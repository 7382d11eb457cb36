// The search of one source file's embed blocks and what it writes for them: the lines that
// hit, in one of grep's forms or as JSON Lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "embeds/clarion/scan_events.h"
#include "embeds/scan/block_locator.h"
#include "embeds/search/line_matcher.h"
#include "embeds/writers/block_filter.h"
#include "embeds/writers/block_list.h"

namespace quillet {

// The largest file that grep reads; Clarion sources are far smaller.
inline constexpr std::size_t kLargestSearchedFile = std::size_t{1} << 30;

enum class GrepForm {
  kLines,          // FILE:LINE:COLUMN: PROCEDURE / EMBED: text
  kOnlyMatching,   // -o: the same, the matched part for the text, one match a line
  kCountPerBlock,  // -c: FILE:LINE: PROCEDURE / EMBED: N
  kFilesWithHits,  // -l
  kFilesWithout,   // -L: the files with no hit
  kQuiet,          // -q
  kJson,           // one object a hit, and context lines
};

// grep's colours as the escape sequences that start them, GREP_COLORS' where it sets them.
struct GrepColours {
  std::string match = "\33[01;31m\33[K";
  std::string file = "\33[35m\33[K";
  std::string number = "\33[32m\33[K";  // of lines and columns
  std::string separator = "\33[36m\33[K";
};

// The colours of a GREP_COLORS value ("ms=01;31:fn=35:ln=32"): mt (of every match), ms (of a
// match in a hit line), fn, ln and se; the others, and values that are not SGR parameters, are
// let be, so that no variable can send the terminal more than colours.
GrepColours GrepColoursFrom(std::string_view grep_colors);

struct GrepSettings {
  GrepForm form = GrepForm::kLines;
  bool colour = false;
  GrepColours colours;
  bool file_names = true;        // -h leaves them out of the hit and context lines and -c's
  bool null_after_name = false;  // -Z
  bool invert = false;           // -v: the block lines that do not match
  long most_hits = 0;            // -m: hits per file; 0 for no limit
  long before = 0;               // -B, -C: context lines, inside the block only
  long after = 0;                // -A, -C
  BlockFilter blocks;
  // Every line of the file scanned for the blocks and every line of a block searched, none
  // passed over for not holding a plain string or a keyword: the way the quicker one is held
  // to.
  bool every_line = false;
};

// What the search of one file found and wrote.
struct FileSearch {
  std::string path;
  std::string output;   // in the settings' form
  long hits = 0;        // lines selected (matches, or with -v the others)
  long blocks = 0;      // blocks searched
  bool opened = false;  // false: `open_error` says why the file was not read
  std::string open_error;
  std::vector<std::string> failures;  // lines the engine gave up on: "LINE: why"
};

// The separator between groups of context lines.
std::string GroupSeparator(const GrepSettings& settings);

// Searches files, one at a time, with what it keeps between them: the scanner's state and the
// matcher's memory. One for each thread.
class FileSearcher {
 public:
  FileSearcher(const LineMatcher& matcher, const GrepSettings& settings);
  ~FileSearcher();
  FileSearcher(const FileSearcher&) = delete;
  FileSearcher& operator=(const FileSearcher&) = delete;

  // Scans `path` for its blocks, then searches their lines as the file holds them (whole, not
  // cut at the report's width), decoded from code page 437 to UTF-8. The lines of a block are
  // those between its EMBED( and its ENDEMBED; a block left out for its name ends where the
  // next block starts.
  void Search(const std::string& path, FileSearch& result);

 private:
  struct Block {
    std::string_view procedure;  // code page 437, in names_
    long procedure_line;
    std::string_view name;  // in names_
    long line;              // of the EMBED(
    long first;             // the first line searched
    long last;              // the last line searched
    long name_line;
    BlockState state;
  };
  // Hears where the scan finds blocks and keeps them in blocks_.
  class Places;
  struct Line {
    long number;
    std::string_view text;  // UTF-8
  };

  // Finds the blocks of `text`, the file's bytes up to any 1Ah, and searches them.
  void SearchText(const std::string& path, std::string_view text, FileSearch& result);
  // Searches the blocks line by line.
  void SearchEveryLine(std::string_view text, bool may_skip, FileSearch& result);
  // Searches only the blocks' lines that hold a plain string, the first at byte `hit`.
  void SearchLinesHolding(std::string_view text, std::size_t hit, FileSearch& result);
  // Decodes `lines` and searches them as `block`'s; false when the file needs no more.
  bool SearchDecoded(const Block& block, std::vector<Line>& lines, FileSearch& result);
  void SearchBlock(const Block& block, const std::vector<Line>& lines, FileSearch& result);
  // Whether `line` is selected, its matches in spans_ (all of them when `every_match`); a line
  // the engine gives up on is a failure, not selected.
  bool Selects(const Line& line, bool every_match, std::string& error, FileSearch& result);
  // -c's line for `block`.
  void WriteCount(const Block& block, long count, FileSearch& result) const;
  // Adds the hit or context line `line` of `block` to the output.
  void WriteLine(const std::string& path, const Block& block, const Line& line, bool hit,
                 std::string& out) const;
  // The same as a JSON object.
  void WriteJsonLine(const std::string& path, const Block& block, const Line& line, bool hit,
                     std::string& out) const;
  // The file's name and `separator` (or -Z's NUL) that start a line, unless -h leaves them out.
  void WriteFileName(const std::string& path, std::string_view separator, std::string& out) const;
  // "PROCEDURE / EMBED" and the separator that follows, as the text forms write them.
  void WriteNames(const Block& block, std::string& out) const;

  const GrepSettings& settings_;
  std::unique_ptr<LineMatcher> matcher_;
  std::unique_ptr<BlockLocator> locator_;
  std::unique_ptr<Places> places_;
  std::vector<Block> blocks_;  // the file's, in the order of the file
  std::string names_;          // of the blocks and their procedures
  std::string bytes_;          // the file as read
  std::string read_path_;      // the file whose bytes are `read_`
  std::string_view read_;
  std::vector<Line> lines_;         // of the block being searched
  std::vector<std::string> owned_;  // its lines decoded
  std::vector<MatchSpan> spans_;    // of the line being searched
  bool printed_ = false;            // a group was written for the file
  long hits_left_ = 0;
  bool file_done_ = false;  // -m's hits were found and their context written
};

}  // namespace quillet
