// `quillet tags`: a tags file that takes an editor to each procedure and embed block.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "embeds/extract/extract_tree.h"
#include "embeds/run/embed_report.h"
#include "embeds/scan/block_locator.h"
#include "embeds/writers/block_filter.h"
#include "embeds/writers/tags_file.h"
#include "platform/base/ordered_jobs.h"
#include "platform/base/path_names.h"
#include "platform/files/text_file.h"
#include "platform/files/whole_file.h"
#include "shell/batch/batch_commands.h"
#include "shell/batch/batch_options.h"
#include "shell/batch/command_messages.h"
#include "shell/batch/command_output.h"
#include "shell/cli/command_options.h"

namespace quillet {
namespace {

// Exit statuses of a run that wrote its file. Usage and output errors give 2 instead.
constexpr int kAllRead = 0;
constexpr int kSomeUnread = 1;

constexpr const char* kTagsUsage =
    "Usage: quillet tags [OPTION]... [--] [PATH]...\n"
    "Write a tags file of the procedures and embed blocks of the Clarion source files\n"
    "PATH..., for vim (:tag, Ctrl-]), Emacs (with -e) and the editors that read tags.\n"
    "A procedure is tagged by its label, a block by its embed name and by\n"
    "PROCEDURE.NAME (vim takes blanks as typed: :tag OrderTotal.Sum The Lines).\n"
    "A directory stands for the files in it that match the mask; with no PATH, the\n"
    "current directory and those below it are read (as with -r .). Paths in the file\n"
    "are from its own directory (from the current one with -o -).\n"
    "\n"
    "@OPTIONS@\n"
    "\n"
    "Exit status: 0 every file was read; 1 a file could not be read (named on\n"
    "standard error; the file is written without it); 2 a usage or output error.\n";

// The etags flag pairs kEtags with the word "etags" by hand, and the declaration lists the words
// in this order, so the three have to change together.
enum TagsFormat { kCtags, kEtags };
enum TagsOption { kEtagsFlag = kOwnOption };

struct TagsOptions : BatchOptions {
  TagsOptions() { output = "tags"; }
  bool output_given = false;  // else Emacs' TAGS is written as TAGS
};

// The sources are held whole to find their lines; none is near this size.
constexpr WholeFileLimit kTagsRead{std::size_t{1} << 30, "read"};

// The shared -o option with its action wrapped, so that RunTagsCommand can tell a typed "-o tags"
// from the default of the same name.
OptionDeclaration OutputOption() {
  OptionDeclaration output = Shared(kOutputOption)
                                 .Help(
                                     "write to FILE (default: tags, or TAGS with -e), replaced\n"
                                     "once done; \"-\": standard output");
  // The capture copies the shared action before the assignment replaces it, so the wrapper calls
  // the old action and not itself.
  output.take = [keep = output.take](const std::string& value, BatchOptions& options,
                                     const CommandDeclaration& command) {
    // The cast holds only while this declaration is parsed into a TagsOptions, as RunTagsCommand
    // does.
    static_cast<TagsOptions&>(options).output_given = true;
    return keep(value, options, command);
  };
  return output;
}

}  // namespace

// Built on the first call and kept for the life of the program, so the reference may be held.
const CommandDeclaration& TagsDeclaration() {
  static const CommandDeclaration declaration = [] {
    CommandDeclaration d;
    d.name = "tags";
    d.usage = kTagsUsage;
    d.summary =
        "  tags     a tags file of the procedures and blocks for editors (ctags'\n"
        "           extended format, or Emacs' TAGS with -e); its options:\n"
        "           [-o FILE] [-e|--format=ctags|etags] [--procedure=GLOB]\n"
        "           [--name=GLOB] [-r] [--mask=GLOB] [-j N]; with no PATH it reads\n"
        "           as -r .\n";
    d.options = WithSourceOptions(
        {OutputOption(),
         Shared(kFormatOption)
             .Help("ctags (the default): the extended ctags format, sorted\n"
                   "with case folded; etags: Emacs' TAGS"),
         Own<TagsOptions>(kEtagsFlag, "etags", 'e', "", "the same as --format=etags",
                          [](TagsOptions& options, const std::string&) {
                            // Sets the same field as --format, which leaves later code one place
                            // to look.
                            options.format = {kEtags, "etags"};
                            return std::string();
                          }),
         Shared(kProcedureOption)
             .Help("only the procedures whose name matches GLOB, and their\n"
                   "blocks (any case; repeatable)"),
         Shared(kNameOption)
             .Help("only the blocks whose embed name matches GLOB; the\n"
                   "procedures are tagged still")});
    d.formats = {"ctags", "etags"};
    // No operand is needed, since SourcesOf falls back to the current directory.
    d.fewest_operands = 0;
    return d;
  }();
  return declaration;
}

namespace {

// The sources that `paths` name, a directory's walked; with no path, the current directory's
// and those below it. False when a path could not be walked (said).
bool SourcesOf(const TagsOptions& options, std::vector<std::string>& files) {
  const bool here = options.operands.empty();
  const std::vector<std::string> walked = here ? std::vector<std::string>{"."} : options.operands;
  bool good = true;
  for (const std::string& path : walked) {
    // Whatever is not a directory is passed on unchecked, even a path that does not exist. Tagger
    // finds out when it reads the file, and the run then names it.
    if (!IsDirectory(path)) {
      files.push_back(UnmixedSeparators(path));
      continue;
    }
    std::vector<std::string> found;
    // A failed walk is remembered but does not end the loop: what it did find is kept and the
    // remaining paths are still walked. Without operands the walk is recursive whatever -r says.
    if (!ExpandPath("tags", path, options.mask, options.recursive || here, found)) good = false;
    for (std::string& file : found) {
      // Walking "." gives names such as "./src/a.cla", which become "src/a.cla", as if typed from
      // here.
      if (here) file.erase(0, 2);  // "./"
      files.push_back(std::move(file));
    }
  }
  return good;
}

// Where the procedure headers and blocks of a file stand, as the scanner finds them.
class Places final : public ScanEvents {
 public:
  struct Place {
    long line;
    std::string label;  // of the procedure
    std::string name;   // of the block; empty for a header
    bool block;
  };
  // Starts each file clean. Otherwise the places of the last file would be tagged again in this
  // one, and a block before the first header would get that file's last procedure.
  void FileOpened(std::string_view) override {
    places_.clear();
    label_.clear();
  }
  void ProcedureHeader(long line, std::string_view title) override {
    label_ = std::string(ProcedureLabel(title));
    places_.push_back({line, label_, {}, false});
  }
  void BlockStarted(const BlockStart& block) override {
    places_.push_back({block.line, label_, std::string(block.name), true});
  }
  std::vector<Place>& Found() { return places_; }

 private:
  std::vector<Place> places_;
  std::string label_;
};

// What one job hands back. The path inside `tagged` is still unset at that point; TagsRun fills it
// in.
struct FileTags {
  TaggedFile tagged;
  std::string error;  // why it was not read; empty when it was
};

// Tags one file after another, with the scanner's state and buffers kept between them.
class Tagger {
 public:
  // The filter is held by reference and has to outlive the tagger.
  explicit Tagger(const BlockFilter& filter) : filter_(filter) { locator_.SetReportRepeats(true); }

  // Reads the file whole, has the locator collect the places from those bytes, splits them into
  // lines and then joins the two by line number. The steps depend on one another in that order.
  // When a step fails, the error is set and there are no tags.
  FileTags TagsOf(const std::string& path) {
    FileTags file;
    ErrorState error;
    if (ReadWhole(path, kTagsRead, bytes_, error) != WholeFile::kRead) {
      file.error = SourceOpenError(path, error.message);
      return file;
    }
    if (!locator_.LocateIn(path, bytes_, places_)) {
      file.error = SourceOpenError(path, locator_.OpenError().message);
      return file;
    }
    // 1Ah ends a source, as it ends the scan.
    const std::string_view text =
        std::string_view(bytes_).substr(0, std::min(bytes_.size(), bytes_.find('\x1a')));
    // When there is no 1Ah, find gives npos, the largest value, and min keeps the whole text.
    Lines(text);
    for (const Places::Place& place : places_.Found()) AddTags(place, file.tagged.tags);
    return file;
  }

 private:
  // The lines of `text` as an editor shows them (without CR LF), each with where it starts.
  void Lines(std::string_view text) {
    starts_.clear();
    lines_.clear();
    // "a\r\nb" gives the starts 0 and 3 and the lines "a" and "b". A line break at the very end
    // adds no empty line after it, because the next start is then the size of the text.
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = std::min(text.find('\n', at), text.size());
      std::string_view line = text.substr(at, end - at);
      // Shortens the line alone. The offsets still count the CR, as they are positions in the
      // file.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      starts_.push_back(at);
      lines_.push_back(line);
      at = end + 1;
    }
  }

  void AddTags(const Places::Place& place, std::vector<Tag>& tags) const {
    // Lines count from 1, so a 0 would index before the first entry. A place past the split text
    // has no line to show and is skipped.
    if (place.line < 1 || static_cast<std::size_t>(place.line) > starts_.size()) return;
    const std::size_t offset = starts_[place.line - 1];
    const std::string_view line = lines_[place.line - 1];
    // A header is tested against the procedure globs alone, so --name thins out the blocks and
    // leaves the procedures tagged. A block has to pass both its label and its name.
    if (!place.block) {
      if (filter_.TakesProcedure(place.label)) {
        AddProcedureTag(place.label, place.line, offset, line, tags);
      }
    } else if (filter_.Takes(place.label, place.name)) {
      AddBlockTags(place.label, place.name, place.line, offset, line, tags);
    }
  }

  const BlockFilter& filter_;
  BlockLocator locator_;
  Places places_;
  std::string bytes_;
  // Of the file being tagged.
  std::vector<std::size_t> starts_;
  // Views into bytes_, so they hold only until the next file is read into it.
  std::vector<std::string_view> lines_;
};

// The tags file's directory, where the paths in it are from.
std::string TagsDirectory(const std::string& output) {
  // Standard output has no directory, so its paths are taken from the current one. The same goes
  // for a bare name such as the default "tags".
  if (output == "-") return ".";
  const std::size_t separator = LastSeparator(output);
  if (separator == std::string::npos) return ".";
  return output.substr(0, std::max<std::size_t>(separator, RootLength(output)) +
                              (separator < RootLength(output) ? 1 : 0));
}

// Keeps references to the options and the file list, which RunTagsCommand owns until the run is
// over.
class TagsRun : public OutputRun {
 public:
  TagsRun(const TagsOptions& options, const std::vector<std::string>& files, bool walked)
      : options_(options), files_(files), walked_(walked) {}

  bool Open(OutputSink& sink, ErrorState& error) override { return output_.Open(sink, error); }

  int Run() override {
    const BlockFilter filter(options_.procedures, options_.names);
    const std::string directory = TagsDirectory(options_.output);
    const int jobs = JobsWithinOpenFileLimit(options_.jobs > 0 ? options_.jobs : DefaultJobs());
    std::vector<TaggedFile> tagged;
    // A path that could not be walked already makes the status 1, and nothing below sets it back
    // to 0.
    int status = walked_ ? kAllRead : kSomeUnread;
    RunOrderedJobs<FileTags>(
        files_.size(), LimitsForJobs(jobs),
        [&] {
          // Each call of the factory makes a Tagger of its own, so scanner state and buffers are
          // not shared between the functions it returns. The filter is shared, and lives in Run
          // until the jobs are done.
          return [tagger = std::make_unique<Tagger>(filter), this](std::size_t i) {
            return tagger->TagsOf(files_[i]);
          };
        },
        [&](std::size_t i, FileTags&& file) {
          // An unreadable file does not stop the run: it is named, left out of `tagged`, and
          // answered with the same true as a good one.
          if (!file.error.empty()) {
            SayFor("tags", QuotedName(files_[i]) + ": " + file.error);
            status = kSomeUnread;
            return true;
          }
          // Counts files read, not tags found, so a source without procedures still counts as
          // something read in ReadNothing.
          ++read_;
          // The message above shows the path as listed; the tags file needs it from its own
          // directory, which the tagger does not know.
          file.tagged.path = PathFromDirectory(directory, files_[i]);
          tagged.push_back(std::move(file.tagged));
          return true;
        });
    // The text is made in one go after the last file, since the ctags form is sorted as a whole.
    output_.Add(options_.format.As<TagsFormat>() == kEtags ? EtagsText(tagged) : CtagsText(tagged));
    return status;
  }

  bool Close(ErrorState& error) override { return output_.Close(error); }
  // A mistyped PATH leaves the tags file that was there.
  bool ReadNothing() const override { return read_ == 0; }
  std::string_view Work() const override { return "write the tags"; }

 private:
  const TagsOptions& options_;
  const std::vector<std::string>& files_;
  bool walked_;
  HeldOutput output_;
  std::size_t read_ = 0;
};

}  // namespace

int RunTagsCommand(const std::vector<std::string>& args) {
  TagsOptions options;
  // A status of 0 or more means that parsing already settled the command; a negative one means
  // carry on.
  if (const int status = ParseBatchOptions(TagsDeclaration(), args, options); status >= 0) {
    return status;
  }
  // Emacs looks for TAGS, as vim looks for tags.
  if (!options.output_given && options.format.As<TagsFormat>() == kEtags) options.output = "TAGS";
  // The output name is final by now. The check against the inputs and the destination both use it,
  // so the switch to TAGS has to come before them.
  std::vector<std::string> files;
  const bool walked = SourcesOf(options, files);
  // Checked before the destination is opened, so that a source named by -o is refused while it is
  // still intact.
  if (OutputIsAnInput("tags", options.output, files)) return 2;
  CommandOutput destination("tags", options.output);
  TagsRun run(options, files, walked);
  return RunToOutput(destination, run);
}

}  // namespace quillet
