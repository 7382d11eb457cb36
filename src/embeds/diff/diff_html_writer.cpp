// The HTML page of `quillet diff`.
#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "embeds/diff/diff_writer.h"
#include "embeds/text/html_text.h"
#include "embeds/text/utf8_text.h"

namespace quillet {
namespace {

// Code page 437 text as escaped HTML, fit for attribute values too.
std::string Html(std::string_view cp437) {
  return HtmlText(cp437, true);
}

// Both results are HTML: a title is escaped, and the fixed text has no character that needs it.
std::string Procedure(std::string_view title) {
  return title.empty() ? std::string("(before the first procedure)") : Html(title);
}

std::string Place(std::string_view path, const EmbedBlock& block) {
  return "<span class=\"path\">" + HtmlName(path) + "</span>:" + std::to_string(block.line);
}

// A line's words, spaces and other characters, one token each, for marking changed words.
std::vector<std::string_view> Tokens(std::string_view line) {
  // The tokens are views into `line` and together cover it without gaps. For example "mov ax,  5"
  // gives "mov", " ", "ax", ",", "  " and "5".
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  // Bytes from 0x80 up count as word characters, so a word with such letters stays whole. The cast
  // is needed because char may be signed, and such a byte would then compare as negative.
  const auto word = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  while (i < line.size()) {
    std::size_t j = i + 1;
    // Runs of word characters or of spaces become one token; any other character, a tab included,
    // stays alone because j is already i + 1. That start also makes each pass advance.
    if (word(line[i])) {
      while (j < line.size() && word(line[j])) ++j;
    } else if (line[i] == ' ') {
      while (j < line.size() && line[j] == ' ') ++j;
    }
    tokens.push_back(line.substr(i, j - i));
    i = j;
  }
  return tokens;
}

// The two lines as HTML with the words that differ marked: <del> in the old, <ins> in the new.
std::pair<std::string, std::string> MarkedWords(std::string_view old_line,
                                                std::string_view new_line) {
  // Diffs the tokens and builds both sides in one pass. For "mov ax, 1" and "mov bx, 1" the old
  // line has "ax" marked and the new one "bx", with the rest plain.
  const std::vector<std::string_view> old_tokens = Tokens(old_line);
  const std::vector<std::string_view> new_tokens = Tokens(new_line);
  std::string old_html, new_html;
  bool in_del = false, in_ins = false;
  for (const Edit& edit : DiffTexts(old_tokens, new_tokens)) {
    // Each side's marks change only with the tokens of that side: the words added between two
    // removed ones leave the old line's <del> open.
    const bool del = edit.kind == EditKind::kRemoved;
    const bool ins = edit.kind == EditKind::kAdded;
    if (edit.kind != EditKind::kAdded) {
      // A mark is written only where the state flips, so neighbouring removed tokens share one:
      // from "a b" to "c" the old side is one mark around "a b". A same token has `del` false and
      // so closes an open mark.
      if (in_del != del) old_html += del ? "<del>" : "</del>";
      in_del = del;
      old_html += Html(old_tokens[edit.old_index]);
    }
    if (edit.kind != EditKind::kRemoved) {
      if (in_ins != ins) new_html += ins ? "<ins>" : "</ins>";
      in_ins = ins;
      new_html += Html(new_tokens[edit.new_index]);
    }
  }
  // A line that ends in a change still has its mark open after the loop.
  if (in_del) old_html += "</del>";
  if (in_ins) new_html += "</ins>";
  return {old_html, new_html};
}

// Zero means that the side has no line here. Otherwise the number goes into an attribute which the
// style sheet shows through td.n::before, so it is not part of the cell's text.
std::string NumberCell(long number) {
  return number == 0 ? std::string("<td class=\"n\"></td>")
                     : "<td class=\"n\" data-n=\"" + std::to_string(number) + "\"></td>";
}

// The colours, light and dark.
constexpr std::string_view kPalette = R"(
:root {
  color-scheme: light dark;
  --page: #fbfbf8; --text: #1c1d1f; --muted: #5d6066; --rule: #d5d6d2; --code: #f1f1ec;
  --link: #0b57a4; --old: #fbe4e4; --new: #e2f5e4; --old-word: #f2b8b8; --new-word: #a8e0b1;
  --fragment: #e8eef7;
}
@media (prefers-color-scheme: dark) {
  :root {
    --page: #15171a; --text: #e3e3df; --muted: #9da1a8; --rule: #383c43; --code: #1f2227;
    --link: #8ab4f8; --old: #3b1d1f; --new: #18331e; --old-word: #6e2a2e; --new-word: #24592f;
    --fragment: #1d2733;
  }
}
)";

// Rules of its own, after the shared ones.
constexpr std::string_view kOwnStyle = R"(body { max-width: 90rem; }
a { color: var(--link); }
.summary, .source, .count { color: var(--muted); }
.source { margin: .25rem 0; font-size: .9rem; overflow-wrap: anywhere; }
.state { display: inline-block; min-width: 6em; font-weight: 600; }
.toc ol { margin: .25rem 0; padding-left: 1.5rem; }
.toc li { overflow-wrap: anywhere; }
.name, table.lines { font-family: ui-monospace, "DejaVu Sans Mono", "Liberation Mono", Menlo,
                     Consolas, monospace; }
table.lines { width: 100%; border-collapse: collapse; table-layout: fixed; font-size: 13px;
              line-height: 1.35; background: var(--code); border: 1px solid var(--rule); }
table.lines td { padding: 0 .5rem; white-space: pre-wrap; overflow-wrap: anywhere;
                 vertical-align: top; tab-size: 8; }
table.lines col.n { width: 6ch; }
td.n { text-align: right; color: var(--muted); user-select: none; }
td.n::before { content: attr(data-n); }
td.old { background: var(--old); }
td.new { background: var(--new); }
td.old.side, td.new.side { border-left: 1px solid var(--rule); }
tr.fragment td { background: var(--fragment); color: var(--muted); }
del { background: var(--old-word); text-decoration: none; }
ins { background: var(--new-word); text-decoration: none; }
.top { font-size: .85rem; }
@media print {
  :root { --page: #fff; --text: #000; --muted: #333; --rule: #999; --code: #fff; --link: #000;
          --old: #fff; --new: #fff; --fragment: #fff; }
  body { max-width: none; padding: 0; font-size: 11pt; }
  a { text-decoration: none; }
  .top { display: none; }
  .toc { break-after: page; }
  .block { break-inside: avoid; }
  del { text-decoration: line-through; }
  ins { text-decoration: underline; }
  table.lines { font-size: 8pt; }
}
)";

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const std::string& Style() {
  static const std::string style = HtmlStyle(kPalette, kOwnStyle);
  return style;
}

// What the contents list needs of a reported block. WriteBlock fills it pair by pair, and
// WriteStart and MovedBlock read it once the moves are known; `state` stays as the pair's
// comparison gave it, even if the block turns out to have moved.
struct ContentsEntry {
  ChangeState state;
  int candidate;
  std::string id;
  std::string link;  // the entry's <li>
};

// Builds the page out of order: WritePair holds the blocks' HTML and collects contents_, and
// Finish, through WriteStart, later puts the page head and the contents list in front of them.
class HtmlDiffWriter : public DiffWriter {
 public:
  HtmlDiffWriter(OutputSink& output, std::string old_name, std::string new_name)
      : DiffWriter(output), old_name_(std::move(old_name)), new_name_(std::move(new_name)) {}

  // The section opens with the first block that differs, so a pair without one leaves nothing
  // behind. Start and end are held as pieces apart from the blocks, which lets WriteHeld leave
  // both out when all blocks of the file have departed.
  void WritePair(const PairDiff& pair) override {
    bool file_shown = false;
    for (const BlockChange& change : pair.changes) {
      if (change.state == ChangeState::kUnchanged) continue;
      if (!file_shown) {
        Hold(Piece::kFileStart, "<section class=\"file\">\n<h2>" + SideName(pair.old_file.path) +
                                    " \xE2\x86\x92 " + SideName(pair.new_file.path) + "</h2>\n");
        file_shown = true;
      }
      body_.clear();
      WriteBlock(pair, change);
      Hold(Piece::kBlock, body_, change.candidate);
    }
    if (file_shown) Hold(Piece::kFileEnd, "</section>\n");
    body_.clear();
  }

 protected:
  std::string MovedBlock(int candidate, const FileMoves::Move& move) override {
    body_.clear();
    // The entry must be there: WriteBlock recorded it before the piece with this candidate was
    // held. Its id is used again so that the link in the contents list still leads to the block.
    const auto entry =
        std::find_if(contents_.begin(), contents_.end(),
                     [&](const ContentsEntry& e) { return e.candidate == candidate; });
    OpenBlock(entry->id, ChangeState::kMoved, move.from.path, &move.from.block, move.to.path,
              &move.to.block);
    body_ += "<p>Its lines are the same; it moved from another file.</p>\n";
    CloseBlock();
    // Moving leaves body_ in an unspecified state, so whoever fills it next must clear it first,
    // as WritePair and this method do.
    return std::move(body_);
  }

  void WriteEnd(const DiffTotals&) override { Put("</main>\n</body>\n</html>\n"); }

  // Finish calls this before the held blocks go out but after the pairs were written, so contents_
  // has its entries by now.
  void WriteStart(const DiffTotals& totals, const FileMoves& moves) override {
    Put(HtmlPageHead(
            "Embed differences: " + HtmlName(old_name_) + " \xE2\x86\x92 " + HtmlName(new_name_),
            Style()) +
        "<header>\n<h1>Embed differences</h1>\n" + "<p class=\"summary\">" + HtmlName(old_name_) +
        " \xE2\x86\x92 " + HtmlName(new_name_) + " \xC2\xB7 " + SummaryText(totals) +
        "</p>\n</header>\n");
    Put("<nav class=\"toc\" id=\"contents\">\n<h2>Contents</h2>\n");
    if (!totals.Differs()) Put("<p>No block differs.</p>\n");
    for (const ChangeState state :
         {ChangeState::kChanged, ChangeState::kAdded, ChangeState::kRemoved, ChangeState::kMoved}) {
      if (totals[state] == 0) continue;
      std::string title(StateName(state));
      // Makes the first letter a capital by ASCII arithmetic, so a state's name must begin with a
      // letter from a to z.
      title[0] = static_cast<char>(title[0] - 'a' + 'A');
      Put("<h3 id=\"contents-" + std::string(StateName(state)) + "\">" + title +
          " <span class=\"count\">" + std::to_string(totals[state]) + "</span></h3>\n<ol>\n");
      for (const ContentsEntry& entry : contents_) {
        // A block that left is skipped, as the entry of its new place stands for it.
        if (moves.Departed(entry.candidate)) continue;
        // An arrived block goes under the moved state whatever state its entry has, with a link
        // built from the move. The `continue` applies under the other states too, which keeps it
        // from being listed twice.
        if (const FileMoves::Move* move = moves.Arrived(entry.candidate)) {
          if (state == ChangeState::kMoved)
            Put(ContentsLink(entry.id, move->to.block, move->to.path));
          continue;
        }
        if (entry.state == state) Put(entry.link);
      }
      Put("</ol>\n");
    }
    Put("</nav>\n<main>\n");
  }

 private:
  static std::string SideName(const std::string& path) {
    return path.empty() ? std::string("(none)")
                        : "<span class=\"path\">" + HtmlName(path) + "</span>";
  }

  static std::string ContentsLink(const std::string& id, const EmbedBlock& shown,
                                  const std::string& path) {
    return "<li><a href=\"#" + id + "\"><span class=\"name\">" + Html(shown.name) +
           "</span></a> <span class=\"count\">in " + Procedure(shown.title) + ", " +
           HtmlName(path) + ":" + std::to_string(shown.line) + "</span></li>\n";
  }

  // One of the two blocks may be null, never both, as the heading falls back to the old one. The
  // section is left open for the caller's content and for CloseBlock.
  void OpenBlock(const std::string& id, ChangeState state, const std::string& old_path,
                 const EmbedBlock* old_block, const std::string& new_path,
                 const EmbedBlock* new_block) {
    const EmbedBlock& shown = new_block != nullptr ? *new_block : *old_block;
    const std::string name(StateName(state));
    body_ += "<section class=\"block " + name + "\" id=\"" + id +
             "\">\n<h3><span class=\"state\">" + name + "</span> <span class=\"name\">" +
             Html(shown.name) + "</span> in " + Procedure(shown.title) +
             "</h3>\n<p class=\"source\">";
    if (old_block != nullptr) {
      body_ += "Old: " + Place(old_path, *old_block) + " in " + Procedure(old_block->title);
    }
    if (old_block != nullptr && new_block != nullptr) body_ += "<br>";
    if (new_block != nullptr) {
      body_ += "New: " + Place(new_path, *new_block) + " in " + Procedure(new_block->title);
    }
    body_ += "</p>\n";
  }

  void CloseBlock() {
    body_ += "<p class=\"top\"><a href=\"#contents\">Contents</a></p>\n</section>\n";
  }

  void WriteBlock(const PairDiff& pair, const BlockChange& change) {
    const EmbedBlock* old_block = pair.OldBlock(change);
    const EmbedBlock* new_block = pair.NewBlock(change);
    const EmbedBlock& shown = new_block != nullptr ? *new_block : *old_block;
    const FileBlocks& shown_file = new_block != nullptr ? pair.new_file : pair.old_file;
    // The counter runs on over all pairs, so the ids d-1, d-2 and so on do not repeat in the page.
    // A block that departs has used up its number, which is then missing from the page.
    const std::string id = "d-" + std::to_string(++blocks_);
    // The link is made now, as finished text, because the entry keeps no pointer to the pair and
    // is read after WritePair has returned.
    contents_.push_back(
        {change.state, change.candidate, id, ContentsLink(id, shown, shown_file.path)});
    OpenBlock(id, change.state, pair.old_file.path, old_block, pair.new_file.path, new_block);
    if (change.state == ChangeState::kChanged) {
      WriteSideBySide(pair, change, *old_block, *new_block);
    } else if (change.state == ChangeState::kAdded || change.state == ChangeState::kRemoved) {
      WriteWhole(shown_file, shown, change.state == ChangeState::kAdded ? "new" : "old");
    } else {
      body_ += "<p>Its lines are the same.</p>\n";
    }
    CloseBlock();
  }

  void WriteWhole(const FileBlocks& file, const EmbedBlock& block, const char* side) {
    body_ += "<table class=\"lines whole\"><colgroup><col class=\"n\"><col></colgroup>\n";
    for (std::size_t i = 0; i < block.count; ++i) {
      body_ += "<tr>" + NumberCell(block.line + static_cast<long>(i)) + "<td class=\"" + side +
               "\">" + Html(file.Line(block.first + i)) + "</td></tr>\n";
    }
    body_ += "</table>\n";
  }

  // The texts go in as they are, so callers pass them escaped; a number of 0 leaves its number
  // cell empty.
  void Row(long old_number, const std::string& old_html, const char* old_class, long new_number,
           const std::string& new_html, const char* new_class) {
    body_ += "<tr>" + NumberCell(old_number) + "<td class=\"" + old_class + "\">" + old_html +
             "</td>" + NumberCell(new_number) + "<td class=\"side " + new_class + "\">" + new_html +
             "</td></tr>\n";
  }

  // Old on the left, new on the right; a run of removed lines faces the added lines that follow
  // it, line by line, with their changed words marked.
  void WriteSideBySide(const PairDiff& pair, const BlockChange& change, const EmbedBlock& old_block,
                       const EmbedBlock& new_block) {
    body_ +=
        "<table class=\"lines side-by-side\"><colgroup><col class=\"n\"><col><col class=\"n\">"
        "<col></colgroup>\n";
    for (const Hunk& hunk : change.hunks) {
      body_ += "<tr class=\"fragment\"><td colspan=\"4\">@@ -" +
               std::to_string(HunkStartNumber(hunk.old_start, hunk.old_count, old_block.line)) +
               "," + std::to_string(hunk.old_count) + " +" +
               std::to_string(HunkStartNumber(hunk.new_start, hunk.new_count, new_block.line)) +
               "," + std::to_string(hunk.new_count) + " @@</td></tr>\n";
      std::size_t e = 0;
      while (e < hunk.edits.size()) {
        const Edit& edit = hunk.edits[e];
        if (edit.kind == EditKind::kSame) {
          // A same edit stands for equal lines, so the old one is escaped once and fills both
          // sides; the numbers can still differ.
          const std::string text = Html(pair.old_file.Line(old_block.first + edit.old_index));
          Row(old_block.line + static_cast<long>(edit.old_index), text, "same",
              new_block.line + static_cast<long>(edit.new_index), text, "same");
          ++e;
          continue;
        }
        // The script puts removals before additions within a run of change, so these two loops
        // take in the whole run. The current edit is removed or added, so at least one loop moves
        // `e` on.
        std::vector<std::size_t> removed, added;
        while (e < hunk.edits.size() && hunk.edits[e].kind == EditKind::kRemoved)
          removed.push_back(hunk.edits[e++].old_index);
        while (e < hunk.edits.size() && hunk.edits[e].kind == EditKind::kAdded)
          added.push_back(hunk.edits[e++].new_index);
        // Lines pair up by position. With three removed and one added, the first row shows both
        // with their words marked, and the next two show a removed line beside an empty cell.
        for (std::size_t k = 0; k < std::max(removed.size(), added.size()); ++k) {
          std::string old_html, new_html;
          long old_number = 0, new_number = 0;
          if (k < removed.size() && k < added.size()) {
            std::tie(old_html, new_html) =
                MarkedWords(pair.old_file.Line(old_block.first + removed[k]),
                            pair.new_file.Line(new_block.first + added[k]));
          } else if (k < removed.size()) {
            old_html = Html(pair.old_file.Line(old_block.first + removed[k]));
          } else {
            new_html = Html(pair.new_file.Line(new_block.first + added[k]));
          }
          if (k < removed.size()) old_number = old_block.line + static_cast<long>(removed[k]);
          if (k < added.size()) new_number = new_block.line + static_cast<long>(added[k]);
          Row(old_number, old_html, k < removed.size() ? "old" : "empty", new_number, new_html,
              k < added.size() ? "new" : "empty");
        }
      }
    }
    body_ += "</table>\n";
  }

  std::string old_name_;
  std::string new_name_;
  std::string body_;  // the block being written
  // In the order the blocks were written, which is also their order within each list of the
  // contents.
  std::vector<ContentsEntry> contents_;
  long blocks_ = 0;
};

}  // namespace

// The class is local to this file, so callers hold the writer through its base class.
std::unique_ptr<DiffWriter> MakeHtmlDiffWriter(OutputSink& output, std::string old_name,
                                               std::string new_name) {
  return std::make_unique<HtmlDiffWriter>(output, std::move(old_name), std::move(new_name));
}

}  // namespace quillet
