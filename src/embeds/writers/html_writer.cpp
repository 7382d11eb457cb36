/*
 * Builds the report as a single HTML page. The events of the run append sections to body_ while
 * files_ records procedures, blocks and counts; Close then writes the head, the contents, the held
 * body and the tail, because the summary and the contents are known only at the end. A body that
 * reaches kBodyInMemory moves to a temporary file. The flags in_file_, in_procedure_, in_lines_
 * and in_block_ tell which nested elements are open. The scanner's events add block headings, line
 * numbers and notes on blocks left out. The first error is kept in error_ and decides what Close
 * returns.
 */
#include "embeds/writers/html_writer.h"

#include <cerrno>
#include <charconv>
#include <utility>

#include "embeds/text/html_text.h"
#include "embeds/text/utf8_text.h"

namespace quillet {
namespace {

void AppendText(std::string& out, std::string_view text) {
  AppendHtmlText(out, text);
}

std::string Escaped(std::string_view text) {
  return HtmlText(text);
}

// 1 gives "1 file"; 0 and 2 give "0 files" and "2 files".
std::string Count(long n, std::string_view thing) {
  return std::to_string(n) + " " + std::string(thing) + (n == 1 ? "" : "s");
}

std::string TitleText(std::string_view title) {
  return title.empty() ? "(before the first procedure)" : Escaped(title);
}

// Turns a 0-based index into a 1-based id: files_[0] is "file-1". The sections and the contents
// both call it, so links and targets agree.
std::string FileId(std::size_t index) {
  return "file-" + std::to_string(index + 1);
}

std::string ProcedureId(long number) {
  return "proc-" + std::to_string(number);
}

std::string BlockId(long number) {
  return "block-" + std::to_string(number);
}

// A file name that may be cut to its box: cut at its start, where a long path says least.
std::string CutAtStart(std::string_view name) {
  const std::string shown = HtmlName(name);
  return "<span class=\"path\" title=\"" + shown + "\"><bdi>" + shown + "</bdi></span>";
}

// 1 MiB, compared after a line or a procedure has been added, so body_ can pass it by that much
// before it is moved out.
constexpr std::size_t kBodyInMemory = 1 << 20;

// The colours, light and dark.
constexpr std::string_view kPalette = R"(
:root {
  color-scheme: light dark;
  --page: #fbfbf8; --text: #1c1d1f; --muted: #5d6066; --rule: #d5d6d2;
  --code: #f1f1ec; --link: #0b57a4; --error: #a3161a;
}
@media (prefers-color-scheme: dark) {
  :root {
    --page: #15171a; --text: #e3e3df; --muted: #9da1a8; --rule: #383c43;
    --code: #1f2227; --link: #8ab4f8; --error: #ff8a80;
  }
}
)";

// Rules of its own, after the shared ones.
constexpr std::string_view kOwnStyle =
    R"(h3, pre, .toc .procedures a { font-family: ui-monospace, "DejaVu Sans Mono", "Liberation Mono",
                                             Menlo, Consolas, monospace; }
a { color: var(--link); }
.summary, .source, .total, .count, .none { color: var(--muted); }
.source, .total, .none { margin: .25rem 0; font-size: .9rem; }
.error { color: var(--error); font-weight: 600; }
.toc ol { margin: .25rem 0; padding-left: 1.5rem; }
.toc li { margin: .1rem 0; overflow-wrap: anywhere; }
.toc .count { font-size: .9rem; }
pre { margin: .5rem 0; padding: .75rem 1rem; background: var(--code); border: 1px solid var(--rule);
      border-radius: 4px; font-size: 14px; line-height: 1.35; white-space: pre; overflow-x: auto;
      tab-size: 8; }
h4 { font-size: .95rem; margin: 1.25rem 0 0; overflow-wrap: anywhere; }
h4, .toc .blocks a { font-family: ui-monospace, "DejaVu Sans Mono", "Liberation Mono", Menlo,
                                 Consolas, monospace; }
.toc .blocks { font-size: .9rem; }
.left-out, .toc .left-out { color: var(--muted); }
.path { display: inline-block; max-width: calc(100% - 3em); overflow: hidden;
        text-overflow: ellipsis; white-space: nowrap; direction: rtl; vertical-align: bottom; }
.path bdi { direction: ltr; unicode-bidi: isolate; }
.block > .source { overflow-wrap: anywhere; }
.lines { display: grid; grid-template-columns: auto minmax(0, 1fr); margin: .5rem 0; }
.lines > pre { grid-row: 1; grid-column: 2; margin: 0; border-left: 0;
               border-radius: 0 4px 4px 0; }
.lines > pre.gutter { grid-column: 1; padding-right: .75rem; text-align: right;
                      color: var(--muted); user-select: none; border-left: 1px solid var(--rule);
                      border-right: 0; border-radius: 4px 0 0 4px; overflow: hidden; }
.top { font-size: .85rem; }
.end { margin-top: 3rem; text-align: center; color: var(--muted); }
@media print {
  :root { --page: #fff; --text: #000; --muted: #333; --rule: #999; --code: #fff; --link: #000; }
  body { max-width: none; padding: 0; font-size: 11pt; }
  a { text-decoration: none; }
  .top { display: none; }
  .toc { break-after: page; }
  .file > h2.of-procedures { display: none; }
  .file.note, .procedure { break-before: page; }
  h3 { margin-top: 0; }
  pre { font-size: 9pt; border: 0; padding: 0; overflow: visible; white-space: pre-wrap; }
}
)";

const std::string& Style() {
  static const std::string style = HtmlStyle(kPalette, kOwnStyle);
  return style;
}

}  // namespace

HtmlReportWriter::HtmlReportWriter(std::string run_date) : run_date_(std::move(run_date)) {}

// A writer dropped while open still finishes its page, so the output has to exist until then.
// Without EndOfReport the page lacks its closing line.
HtmlReportWriter::~HtmlReportWriter() {
  if (IsOpen()) Close();
}

// Clears what an earlier report left, so one writer can serve several in turn. output_ is set
// after the open succeeds; a failed open leaves its reason in error_.
bool HtmlReportWriter::Open(OutputSink& output) {
  error_.Clear();
  files_.clear();
  body_.clear();
  scratch_.reset();
  scratch_failed_ = false;
  procedure_count_ = 0;
  block_count_ = 0;
  left_out_.clear();
  header_title_.clear();
  in_file_ = in_procedure_ = in_lines_ = ended_ = in_block_ = false;
  next_line_ = 0;
  if (!output.Open(error_)) return false;
  output_ = &output;
  return true;
}

// Gives calls that come before any StartFile a file with an empty name, so files_.back() is valid
// for the callers.
HtmlReportWriter::File& HtmlReportWriter::CurrentFile() {
  if (files_.empty()) StartFile({});
  return files_.back();
}

void HtmlReportWriter::StartFile(std::string_view source_name) {
  // The previous file is closed first, while files_.back() is still that file: EndFile may yet
  // write its section heading from it.
  EndFile();
  left_out_.clear();
  header_title_.clear();
  in_block_ = false;
  files_.push_back({std::string(source_name), {}, {}});
  in_file_ = true;
  file_section_open_ = false;
}

// The file's section starts with what the file turned out to give: procedures, a failure or
// nothing.
void HtmlReportWriter::OpenFileSection(std::string_view classes, std::string_view heading_class) {
  const File& file = files_.back();
  body_ += "<section class=\"" + std::string(classes) + "\" id=\"" + FileId(files_.size() - 1) +
           "\">\n<h2" + std::string(heading_class) + ">" + HtmlName(file.name) + "</h2>\n";
  file_section_open_ = true;
}

void HtmlReportWriter::FileFailed(std::string_view, const ErrorState& reason) {
  File& file = CurrentFile();
  // Closes an open procedure so that the error does not land inside its section.
  EndProcedure();
  // A non-empty failure is also what marks the file as failed in Head and WriteContents.
  file.failure = "Error " + std::to_string(reason.code) + ": " + reason.message;
  if (!file_section_open_) OpenFileSection("file note failed", "");
  body_ += "<p class=\"error\">Failed to open the file. " + Escaped(file.failure) + "</p>\n";
}

void HtmlReportWriter::StartProcedure(std::string_view title) {
  File& file = CurrentFile();
  EndProcedure();
  if (!file_section_open_) OpenFileSection("file", " class=\"of-procedures\"");
  file.procedures.push_back({std::string(title), 0, {}});
  ++procedure_count_;
  in_procedure_ = true;
  // The id comes from the count just raised, so it runs on across files; WriteContents counts the
  // same way to build its links.
  const std::string id = ProcedureId(procedure_count_);
  body_ += "<section class=\"procedure\" id=\"" + id + "\">\n<h3>" + TitleText(title) +
           "</h3>\n<p class=\"source\">File: " + CutAtStart(file.name) + "</p>\n";
  // Blocks left out before this page was opened are listed at its top.
  WriteLeftOut();
}

// Writes the waiting left-out blocks into the open procedure. With no procedure open they stay in
// left_out_ until StartProcedure or ShowLeftOutOnly.
void HtmlReportWriter::WriteLeftOut() {
  if (left_out_.empty() || !in_procedure_) return;
  // A paragraph cannot stand inside a pre element, so open lines are closed first.
  CloseBlockLines();
  const std::string& name = files_.back().name;
  for (Block& block : left_out_) {
    body_ += "<p class=\"left-out\" id=\"" + BlockId(block.id) +
             "\">Left out: <span class=\"name\">" + Escaped(block.name) + "</span> at " +
             HtmlName(name) + ":" + std::to_string(block.line) + ", a name reported at line " +
             std::to_string(block.first_line) + " (--repeats reports it)</p>\n";
    // Moved last, after its id, name and lines have been used; the contents then list it under
    // this procedure.
    files_.back().procedures.back().blocks.push_back(std::move(block));
  }
  left_out_.clear();
}

// Gives a procedure whose blocks were all left out a page of its own, with a total of 0, since no
// StartProcedure came to show them.
void HtmlReportWriter::ShowLeftOutOnly() {
  if (left_out_.empty()) return;
  StartProcedure(header_title_);
  EmbedTotal(0);
}

void HtmlReportWriter::ProcedureHeader(long, std::string_view title) {
  // Runs before header_title_ changes, because the waiting blocks belong to the procedure before
  // this header.
  ShowLeftOutOnly();
  header_title_ = title;
}

void HtmlReportWriter::BlockStarted(const BlockStart& block) {
  // Left-out blocks take a number too, so the id of a block is unique in the page.
  Block entry{std::string(block.name), block.line, block.first_line, block.reported,
              ++block_count_};
  if (!block.reported) {
    left_out_.push_back(std::move(entry));
    WriteLeftOut();
    return;
  }
  if (!in_procedure_) StartProcedure({});
  CloseBlockLines();
  body_ += "<section class=\"block\" id=\"" + BlockId(entry.id) + "\">\n<h4>" +
           Escaped(entry.name) + "</h4>\n<p class=\"source\">" + HtmlName(files_.back().name) +
           ":" + std::to_string(entry.line) + "</p>\n<div class=\"lines\">\n<pre>\n";
  files_.back().procedures.back().blocks.push_back(std::move(entry));
  in_lines_ = true;
  in_block_ = true;
  // The block's own line is the first number in the gutter; next_line_ moves on with each line
  // written in the block.
  block_first_line_ = next_line_ = block.line;
}

void HtmlReportWriter::BlockEnded(long) {
  in_block_ = false;
}

void HtmlReportWriter::FileEnded(long) {
  // Last chance for blocks left out after the file's last header; StartFile would discard them.
  ShowLeftOutOnly();
  in_block_ = false;
}

void HtmlReportWriter::OpenBlockLines() {
  if (!in_procedure_) StartProcedure({});
  if (in_lines_) return;
  // The parser drops a line feed right after <pre>; this one keeps a leading empty line.
  body_ += "<pre>\n";
  in_lines_ = true;
}

void HtmlReportWriter::CloseBlockLines() {
  if (!in_lines_) return;
  body_ += "</pre>\n";
  // Zero for lines that came without a BlockStarted; those get no numbers and have no surrounding
  // div and section to close.
  if (block_first_line_ != 0) {
    // The gutter follows the lines in the page and is drawn before them; it cannot be selected,
    // so copying the lines leaves the numbers out.
    body_ += "<pre class=\"gutter\" aria-hidden=\"true\">\n";
    char digits[24];
    for (long line = block_first_line_; line < next_line_; ++line) {
      const auto end = std::to_chars(digits, digits + sizeof digits, line).ptr;
      body_.append(digits, end);
      body_ += '\n';
    }
    body_ += "</pre>\n</div>\n</section>\n";
  }
  in_lines_ = false;
  block_first_line_ = 0;
  next_line_ = 0;
}

void HtmlReportWriter::EmbedLine(std::string_view line_text) {
  OpenBlockLines();
  if (in_block_) ++next_line_;
  AppendText(body_, line_text);
  body_ += '\n';
  // Moving the body out in mid-block works because text is only appended to body_; nothing goes
  // back to edit what is already there.
  if (body_.size() >= kBodyInMemory) HoldBody();
}

// Moves the body so far into the scratch file. When none can be made (no temporary
// directory), the body stays in memory; a scratch file that fails to take it fails the report.
void HtmlReportWriter::HoldBody() {
  // Neither retries a scratch file that could not be made nor writes after an error.
  if (scratch_failed_ || error_.Failed()) return;
  if (!scratch_) scratch_.reset(std::tmpfile());
  if (!scratch_) {
    scratch_failed_ = true;
    return;
  }
  // fwrite can succeed into the stream's buffer alone; the flush brings a full disk to light here,
  // before the copy in body_ is cleared.
  if (std::fwrite(body_.data(), 1, body_.size(), scratch_.get()) != body_.size() ||
      std::fflush(scratch_.get()) != 0) {
    ScratchFailed();
    return;
  }
  body_.clear();
}

void HtmlReportWriter::ScratchFailed() {
  const int err = errno != 0 ? errno : EIO;
  error_.Set(err, "the temporary file of the page: " + ErrnoMessage(err), output_->Name());
  body_.clear();
  scratch_.reset();
}

// The scratch file's part of the body, then the part in memory.
bool HtmlReportWriter::WriteHeldBody() {
  if (scratch_) {
    // Needed both to read from the start and to switch the stream from writing to reading.
    std::rewind(scratch_.get());
    std::string chunk(1 << 16, '\0');
    for (;;) {
      const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), scratch_.get());
      if (got > 0 && !output_->Write(std::string_view(chunk.data(), got), error_)) return false;
      // A short read means end of file or an error; ferror below tells them apart.
      if (got < chunk.size()) break;
    }
    if (std::ferror(scratch_.get())) {
      ScratchFailed();
      return false;
    }
  }
  return output_->Write(body_, error_);
}

void HtmlReportWriter::BlankLine() {
  // Between blocks: each block has its own box instead.
  if (!in_block_ && block_first_line_ != 0) return;
  OpenBlockLines();
  if (in_block_) ++next_line_;
  body_ += '\n';
}

void HtmlReportWriter::EmbedTotal(long embed_count) {
  if (!in_procedure_) StartProcedure({});
  files_.back().procedures.back().embeds = embed_count;
  CloseBlockLines();
  body_ +=
      embed_count == 0
          ? std::string("<p class=\"none\">No embeds.</p>\n")
          : "<p class=\"total\">Total number of embeds: " + std::to_string(embed_count) + "</p>\n";
  EndProcedure();
}

void HtmlReportWriter::EndProcedure() {
  if (!in_procedure_) return;
  CloseBlockLines();
  body_ += "<p class=\"top\"><a href=\"#contents\">Contents</a></p>\n</section>\n";
  in_procedure_ = in_lines_ = false;
  if (body_.size() >= kBodyInMemory) HoldBody();
}

void HtmlReportWriter::EndFile() {
  if (!in_file_) return;
  EndProcedure();
  // No procedure and no failure opened a section, so the file gets one here; the contents link to
  // its id and would otherwise lead nowhere.
  if (!file_section_open_) {
    OpenFileSection("file note", "");
    body_ += "<p class=\"none\">Nothing to report in this file.</p>\n";
  }
  body_ += "</section>\n";
  in_file_ = file_section_open_ = false;
}

void HtmlReportWriter::EndOfReport() {
  EndFile();
  // Close prints the closing line only when this is set, so a stopped run does not look complete.
  ended_ = true;
}

// Called from Close, when the totals are final. The embed total adds up the counts given to
// EmbedTotal, not the recorded blocks, which include those left out.
std::string HtmlReportWriter::Head() const {
  long embeds = 0;
  long failed = 0;
  for (const File& file : files_) {
    if (!file.failure.empty()) ++failed;
    for (const Procedure& procedure : file.procedures) embeds += procedure.embeds;
  }
  const std::string date = Escaped(run_date_);
  const std::string files = Count(static_cast<long>(files_.size()), "file");
  const std::string procedures = Count(procedure_count_, "procedure");
  const std::string embed_count = Count(embeds, "embed");
  std::string head =
      HtmlPageHead("Embed report, " + date + ": " + files + ", " + procedures + ", " + embed_count,
                   Style()) +
      "<header>\n<h1>Embed report</h1>\n" + "<p class=\"summary\">" + date + " \xC2\xB7 " + files +
      " \xC2\xB7 " + procedures + " \xC2\xB7 " + embed_count;
  if (failed > 0) {
    head +=
        " \xC2\xB7 <span class=\"error\">" + Count(failed, "file") + " could not be opened</span>";
  }
  head += "</p>\n</header>\n";
  return head;
}

bool HtmlReportWriter::WriteContents() {
  // Written in parts: with a line per block, the contents of a large run are megabytes.
  constexpr std::size_t kPart = 64 * 1024;
  std::string toc =
      "<nav class=\"toc\" id=\"contents\" aria-labelledby=\"contents-title\">\n"
      "<h2 id=\"contents-title\">Contents</h2>\n<ol class=\"files\">\n";
  long number = 0;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const File& file = files_[i];
    const std::string link = "<a href=\"#" + FileId(i) + "\">" + HtmlName(file.name) + "</a>";
    if (!file.failure.empty()) {
      toc += "<li class=\"failed\">" + link +
             " <span class=\"count error\">could not be opened: " + Escaped(file.failure) +
             "</span></li>\n";
      continue;
    }
    long embeds = 0;
    for (const Procedure& procedure : file.procedures) embeds += procedure.embeds;
    toc += "<li>" + link + " <span class=\"count\">" +
           Count(static_cast<long>(file.procedures.size()), "procedure") + ", " +
           Count(embeds, "embed") + "</span>";
    if (!file.procedures.empty()) {
      toc += "\n<ol class=\"procedures\">\n";
      for (const Procedure& procedure : file.procedures) {
        toc += "<li><a href=\"#" + ProcedureId(++number) + "\">" + TitleText(procedure.title) +
               "</a> <span class=\"count\">" + Count(procedure.embeds, "embed") + "</span>";
        if (!procedure.blocks.empty()) {
          toc += "\n<ol class=\"blocks\">\n";
          for (const Block& block : procedure.blocks) {
            toc += std::string(block.reported ? "<li>" : "<li class=\"left-out\">") +
                   "<a href=\"#" + BlockId(block.id) + "\">" + Escaped(block.name) +
                   "</a> <span class=\"count\">line " + std::to_string(block.line) +
                   (block.reported ? "" : ", left out") + "</span></li>\n";
          }
          toc += "</ol>";
        }
        toc += "</li>\n";
      }
      toc += "</ol>";
    }
    toc += "</li>\n";
    // Checked between files, so a part can exceed kPart by the entries of one file.
    if (toc.size() >= kPart) {
      if (!output_->Write(toc, error_)) return false;
      toc.clear();
    }
  }
  toc += "</ol>\n</nav>\n<main>\n";
  return output_->Write(toc, error_);
}

bool HtmlReportWriter::Close() {
  if (!IsOpen()) return !error_.Failed();
  EndFile();
  if (!error_.Failed()) {
    const std::string top = Head();
    const std::string tail = std::string("</main>\n") +
                             (ended_ ? "<p class=\"end\">End of Report</p>\n" : "") +
                             "</body>\n</html>\n";
    // The chain stops at the first write that fails; its result is not used because the outcome is
    // read from error_ below.
    output_->Write(top, error_) && WriteContents() && WriteHeldBody() &&
        output_->Write(tail, error_);
  }
  ErrorState close_error;
  // The output is closed even after an error, and an error on closing is kept when there was none
  // before.
  if (!output_->Close(close_error) && !error_.Failed()) error_ = close_error;
  output_ = nullptr;
  body_.clear();
  body_.shrink_to_fit();
  scratch_.reset();
  return !error_.Failed();
}

}  // namespace quillet
