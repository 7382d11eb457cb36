/*
 * Writes the blocks found in source files as one file each below a directory, with an index.json
 * of their paths and digests, and swaps that tree in for an earlier one while keeping the user's
 * own entries. SourceCutter gathers one source's rows from scan events, and Cut turns them into a
 * SourceCut of paths, bytes and index entries. ExtractTree takes Begin, then Write for each cut,
 * then Finish. It builds a hidden tree beside the directory and renames it into place at the end.
 * A non-empty new_tree_ means there is a tree that Abandon must still remove; failed_ or stopped_
 * makes later writes do nothing.
 */
#include "embeds/extract/extract_tree.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>

#include "embeds/extract/content_hash.h"
#include "embeds/extract/safe_names.h"
#include "embeds/text/json_text.h"
#include "embeds/text/utf8_text.h"
#include "platform/base/path_names.h"
#include "platform/files/whole_file.h"
#include "platform/os/system.h"

namespace quillet {
namespace {

// PlaceSources keeps this name out of the sources' reach at the top of the tree, and RemoveOldTree
// deletes the file of this name after the block files.
constexpr std::string_view kIndexName = "index.json";
// Stands in as the directory title for blocks whose row has an empty procedure name.
constexpr std::string_view kNoProcedure = "(before the first procedure)";

std::string Quoted(std::string_view name) {
  return "'" + std::string(name) + "'";
}

// Index paths and the sets of names use '/' throughout; the platform's separator comes in here,
// when a path is about to be handed to the system.
std::string WithSeparators(std::string_view relative) {
  std::string path(relative);
  if (kPathSeparator != '/') std::replace(path.begin(), path.end(), '/', kPathSeparator);
  return path;
}

// An empty `relative` gives `directory` itself, which is how FindUserEntries lists the top of a
// tree. A separator is added unless one is there: "out" and "a/b" give "out/a/b", and so do "out/"
// and "a/b".
std::string Joined(const std::string& directory, std::string_view relative) {
  if (relative.empty()) return directory;
  const bool ends = !directory.empty() && IsPathSeparator(directory.back());
  return directory + (ends ? "" : std::string(1, kPathSeparator)) + WithSeparators(relative);
}

// "a/b/c.clw" gives "a/b", and "c.clw" gives "". The empty result is what ends the loops and the
// recursion that climb towards the top of the tree.
std::string Parent(std::string_view relative) {
  const std::size_t slash = relative.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(relative.substr(0, slash));
}

// One limit serves sources, indexes and block files. A source that exceeds it is left out by Cut
// and the run goes on, while an index or an earlier block file that exceeds it counts as not read.
constexpr WholeFileLimit kExtractRead{kLargestExtractedFile, "extract"};

// Code page 437 into UTF-8 with every byte below 80h kept as it is (NUL, ESC, 7Fh too): only
// the upper half's letters change, one for one, so a file can be turned back into the bytes.
const ByteTable& ReversibleUtf8() {
  static const ByteTable table = [] {
    ByteTable kept(ControlBytes::kLayoutKept);
    for (int byte = 0; byte < 0x80; ++byte) {
      const char c = static_cast<char>(byte);
      kept.Replace(c, std::string_view(&c, 1));
    }
    return kept;
  }();
  return table;
}

// A test build ends the process as kill -9 would at the `n`th pass of the point named
// "POINT:n" in QUILLET_EXTRACT_KILL_AT, so that a test stops a run where it means to.
void TestKillPoint([[maybe_unused]] std::string_view point) {
#if defined(QUILLET_TEST_HOOKS) && !defined(_WIN32)
  // With "file:3" the process dies at the third pass of "file"; passes of other points return
  // before the counter and so are not counted.
  static const char* const wanted = std::getenv("QUILLET_EXTRACT_KILL_AT");
  static long passes = 0;
  if (wanted == nullptr) return;
  const std::string_view at(wanted);
  const std::size_t colon = at.find(':');
  if (at.substr(0, colon) != point) return;
  if (++passes == std::atol(std::string(at.substr(colon + 1)).c_str())) std::raise(SIGKILL);
#endif
}

// `path` as a list of names from the root: the working directory's in front of a relative one,
// "." and ".." taken by name. `root` gets its root ("/", "C:\\").
std::vector<std::string> AbsoluteNames(const std::string& path, std::string& root) {
  std::string whole = path;
  if (RootLength(path) == 0 || !IsPathSeparator(path[RootLength(path) - 1])) {
    ErrorState ignored;
    const std::string here = System().CurrentDirectory(ignored);
    whole = here +
            (here.empty() || IsPathSeparator(here.back()) ? "" : std::string(1, kPathSeparator)) +
            path;
  }
  root = whole.substr(0, RootLength(whole));
  std::vector<std::string> names;
  std::string name;
  // Ends the name gathered so far. Empty names come from doubled separators and are dropped, and
  // ".." at the root has nothing to take back: "/a//b/../c" gives a, c and "/../x" gives x.
  const auto take = [&] {
    if (name == "..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.push_back(name);
    }
    name.clear();
  };
  for (std::size_t at = root.size(); at < whole.size(); ++at) {
    if (IsPathSeparator(whole[at])) {
      take();
    } else {
      name += whole[at];
    }
  }
  // The last name has no separator after it to end it.
  take();
  return names;
}

// Removes the directories below `path` that are empty or hold only empty ones, and `path`
// itself then; links are not followed.
void RemoveEmptyDirectories(const std::string& path) {
  std::vector<DirectoryItem> items;
  ErrorState error;
  // No file is deleted here, since removing a directory fails while something is in it. That
  // refusal is what lets the call below run on `path` without a check.
  if (!System().ListEveryEntry(path, items, error)) return;
  for (const DirectoryItem& item : items) {
    if (item.kind == FileKind::kDirectory && !item.link)
      RemoveEmptyDirectories(Joined(path, item.name));
  }
  System().RemoveDirectory(path, error);
}

// Removes `path` and everything below it, links themselves and not what they lead to; false
// when something stays.
bool RemoveAll(const std::string& path) {
  std::vector<DirectoryItem> items;
  ErrorState error;
  if (!System().ListEveryEntry(path, items, error)) return false;
  bool all = true;
  for (const DirectoryItem& item : items) {
    const std::string below = Joined(path, item.name);
    if (item.kind == FileKind::kDirectory && !item.link) {
      // The call stands before `all` so that it runs even after an earlier failure; the other way
      // round, the first entry that stays would keep the rest from being removed.
      all = RemoveAll(below) && all;
    } else {
      all = System().DeleteFile(below, error) && all;
    }
  }
  return System().RemoveDirectory(path, error) && all;
}

// Where each line of `bytes` starts, as the text-file service counts lines: a line feed ends
// one, 1Ah ends the file, and a last line without its line feed is a line.
struct LineStarts {
  std::vector<std::size_t> starts;
  std::size_t end = 0;  // of the text, at a 1Ah or the file's end

  // "a\nb" has starts 0 and 2, so two lines. "a\n" first gets 0 and 2, and the 2 is dropped as it
  // equals the end, leaving one line. Empty text loses its 0 the same way and has no lines.
  explicit LineStarts(std::string_view bytes) {
    // Without a 1Ah, find gives npos, the largest value, so the minimum is the size.
    end = std::min(bytes.find('\x1A'), bytes.size());
    starts.push_back(0);
    for (std::size_t at = bytes.find('\n'); at < end; at = bytes.find('\n', at + 1)) {
      starts.push_back(at + 1);
    }
    if (starts.back() == end) starts.pop_back();  // nothing after the last line feed
  }
  std::size_t Lines() const { return starts.size(); }
  // Lines count from 1, and `line` must not be 0. A line past the last one gives the end of the
  // text, so a block that starts after the last line comes out empty.
  std::size_t Start(std::size_t line) const { return line <= Lines() ? starts[line - 1] : end; }
};

// Whether the last name of `path` (its separator at `separator`, or none) is a symbolic link.
bool IsLink(const std::string& path, std::size_t separator) {
  // A listing of the parent tells the link from what it leads to. "out" is looked up in ".",
  // "a/out" in "a", and "/out" in "/", where the separator is part of the root and has to stay.
  const std::string parent = separator == std::string::npos ? std::string(".")
                             : separator < RootLength(path) ? path.substr(0, separator + 1)
                                                            : path.substr(0, separator);
  // With no separator, npos + 1 wraps to 0 and the name is the whole path.
  const std::string_view name = std::string_view(path).substr(separator + 1);
  std::vector<DirectoryItem> items;
  ErrorState error;
  if (!System().ListEveryEntry(parent, items, error)) return false;
  return std::any_of(items.begin(), items.end(),
                     [&](const DirectoryItem& item) { return item.link && item.name == name; });
}

// Paths read from an index are joined to a directory and their files may be deleted, so a path
// that could lead out of it is refused. Empty parts rule out "/a", "a//b" and "a/"; ".." and "."
// are refused anywhere, and a colon or a backslash because they can have a meaning of their own in
// a Windows path.
bool ValidRelative(std::string_view path) {
  if (path.empty() || path.find('\\') != std::string_view::npos) return false;
  for (std::size_t at = 0;;) {
    const std::size_t slash = path.find('/', at);
    const std::string_view part = path.substr(at, slash - at);
    if (part.empty() || part == "." || part == ".." || part.find(':') != std::string_view::npos) {
      return false;
    }
    if (slash == std::string_view::npos) return true;
    at = slash + 1;
  }
}

// A JSON string at text[at] (its opening quote), decoded; npos past its end on a fault.
std::size_t ReadJsonString(std::string_view text, std::size_t at, std::string& out) {
  out.clear();
  for (++at; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '"') return at + 1;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++at >= text.size()) break;
    switch (text[at]) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'u': {
        // `at` is on the 'u'. Four digits must follow and at least one more character, since the
        // string still needs its closing quote.
        if (at + 4 >= text.size()) return std::string_view::npos;
        unsigned code = 0;
        for (const char digit : text.substr(at + 1, 4)) {
          const std::size_t value =
              std::string_view("0123456789abcdef0123456789ABCDEF").find(digit);
          if (value == std::string_view::npos) return std::string_view::npos;
          // The search text holds the sixteen digits twice, in lower and then upper case, so the
          // remainder is the digit's value: 'a' is found at 10, 'A' at 26, and both give 10.
          code = code * 16 + static_cast<unsigned>(value % 16);
        }
        at += 4;
        // Our index writes only control bytes this way; others are kept as a mark that no
        // path of ours holds.
        out += code < 0x80 ? static_cast<char>(code) : '\x01';
        break;
      }
      default:
        // Covers the quote, the backslash and the slash, which stand for themselves after a
        // backslash.
        out += text[at];
    }
  }
  return std::string_view::npos;
}

}  // namespace

// For callers that need the names without the digests. On a fault `paths` still gets what was read
// up to there, so the result has to be checked before the set is used.
bool ReadIndexPaths(std::string_view text, std::set<std::string>& paths) {
  std::map<std::string, std::string> entries;
  const bool read = ReadIndexEntries(text, entries);
  paths.clear();
  for (const auto& entry : entries) paths.insert(entry.first);
  return read;
}

// Not a full JSON parser: it goes from string to string and takes one followed by a colon as a
// key. From {"path":"a/b/c.clw","sha256":"12"} it stores "12" under a/b/c.clw. Numbers, brackets
// and other keys are passed over. On false, `paths` may hold the entries read before the fault.
bool ReadIndexEntries(std::string_view text, std::map<std::string, std::string>& paths) {
  paths.clear();
  std::string* last_hash = nullptr;  // of the path read last: a block's digest follows its path
  bool blocks = false;
  std::string token, value;
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] != '"') {
      ++at;
      continue;
    }
    at = ReadJsonString(text, at, token);
    if (at == std::string_view::npos) return false;
    std::size_t next = text.find_first_not_of(" \t\r\n", at);
    // `at` is already past the string, so the scan goes on behind it.
    if (next == std::string_view::npos || text[next] != ':') continue;  // a value, not a key
    if (token == "blocks") blocks = true;
    if (token != "path" && token != "sha256") continue;
    next = text.find_first_not_of(" \t\r\n", next + 1);
    if (next == std::string_view::npos || text[next] != '"') return false;
    at = ReadJsonString(text, next, value);
    if (at == std::string_view::npos) return false;
    if (token == "sha256") {
      if (last_hash != nullptr) *last_hash = value;
      // A digest is used up by one path. A second one, or one ahead of the first path, has nowhere
      // to go and is ignored.
      last_hash = nullptr;
      continue;
    }
    // One path that could lead outside the tree makes the whole index invalid, not just that
    // entry.
    if (!ValidRelative(value)) return false;
    last_hash = &paths[value];
    // When a path comes twice, the digest of the first entry must not pass for the second's.
    last_hash->clear();
  }
  // A "blocks" key and an opening brace as the first character past white space are asked for, so
  // that some other file called index.json is not taken for an extraction's.
  return blocks && !text.empty() && text.find_first_not_of(" \t\r\n") != std::string_view::npos &&
         text[text.find_first_not_of(" \t\r\n")] == '{';
}

// Builds a tree of the wanted places, then names one directory at a time, because NamesInDirectory
// must see all the names of a directory together. The result has one path per source, in the order
// of `sources`. Places a/x and a/y share the node for "a"; two sources at the same place get an
// entry each in its `texts`.
std::vector<std::string> PlaceSources(const std::vector<ExtractSource>& sources) {
  struct Node {
    std::vector<std::string> texts;
    // `texts`, `child` and `source` run in step: entry e of each describes the same name, and one
    // of the latter two is npos.
    std::vector<std::size_t> child;   // for a directory: its node; else npos
    std::vector<std::size_t> source;  // for a file: its source; else npos
    std::map<std::string, std::size_t> directory_entry;
  };
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<Node> nodes(1);
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::vector<std::string>& place = sources[i].place;
    std::size_t node = 0;
    for (std::size_t k = 0; k + 1 < place.size(); ++k) {
      const auto found = nodes[node].directory_entry.find(place[k]);
      if (found != nodes[node].directory_entry.end()) {
        node = nodes[node].child[found->second];
        continue;
      }
      const std::size_t entry = nodes[node].texts.size();
      nodes[node].directory_entry[place[k]] = entry;
      nodes[node].texts.push_back(place[k]);
      // The new node's number is noted before the node exists. Nodes are reached by number and not
      // by reference, since emplace_back may move them all.
      nodes[node].child.push_back(nodes.size());
      nodes[node].source.push_back(kNone);
      const std::size_t made = nodes.size();
      nodes.emplace_back();
      node = made;
    }
    // A source without a place still needs a name, and gets one at the top of the tree.
    nodes[node].texts.push_back(place.empty() ? std::string("_") : place.back());
    nodes[node].child.push_back(kNone);
    nodes[node].source.push_back(i);
  }
  std::vector<std::string> places(sources.size());
  std::vector<std::pair<std::size_t, std::string>> pending{{0, std::string()}};
  while (!pending.empty()) {
    auto [node, prefix] = std::move(pending.back());
    pending.pop_back();
    // The names at the top share their directory with the index, so its name counts as taken
    // there; lower directories have no such rule.
    const std::vector<std::string> taken =
        node == 0 ? std::vector<std::string>{std::string(kIndexName)} : std::vector<std::string>{};
    const std::vector<std::string> names =
        NamesInDirectory(nodes[node].texts, NameText::kFileSystem, "", taken);
    for (std::size_t e = 0; e < names.size(); ++e) {
      if (nodes[node].child[e] != kNone) {
        pending.emplace_back(nodes[node].child[e], prefix + names[e] + "/");
      } else {
        places[nodes[node].source[e]] = prefix + names[e];
      }
    }
  }
  return places;
}

// Gives each row a path of source place, procedure and block name. The result runs in step with
// `rows`, and a repeated name keeps an empty path, which CutBlocks passes over. Rows are grouped
// by procedure wherever they stand: with procedures A, B, A the groups are rows 0 and 2, then row
// 1.
std::vector<std::string> PlaceBlocks(std::string_view source_place,
                                     const std::vector<BlockRow>& rows) {
  std::vector<std::string> titles;
  std::map<std::string_view, std::size_t> procedure_of;
  std::vector<std::vector<std::size_t>> rows_of;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].state == BlockState::kRepeatedName) continue;
    // `procedure_of` holds views into the rows, which outlive it. A procedure's number is its
    // position in both `titles` and `rows_of`.
    const auto [it, added] = procedure_of.try_emplace(rows[i].procedure, titles.size());
    if (added) {
      titles.emplace_back(rows[i].procedure.empty() ? kNoProcedure : rows[i].procedure);
      rows_of.emplace_back();
    }
    rows_of[it->second].push_back(i);
  }
  const std::vector<std::string> procedures = NamesInDirectory(titles, NameText::kCp437, "");
  std::vector<std::string> paths(rows.size());
  for (std::size_t p = 0; p < procedures.size(); ++p) {
    std::vector<std::string> texts;
    for (const std::size_t i : rows_of[p]) texts.emplace_back(rows[i].name);
    const std::vector<std::string> names = NamesInDirectory(texts, NameText::kCp437, ".clw");
    for (std::size_t k = 0; k < names.size(); ++k) {
      paths[rows_of[p][k]] = std::string(source_place) + "/" + procedures[p] + "/" + names[k];
    }
  }
  return paths;
}

// The places are made from the member `sources_`, as the parameter has been moved from by then;
// this relies on `sources_` being declared before `places_`.
ExtractTree::ExtractTree(ExtractSettings settings, std::vector<ExtractSource> sources,
                         std::function<bool()> stop)
    : settings_(std::move(settings)),
      sources_(std::move(sources)),
      places_(PlaceSources(sources_)),
      stop_(std::move(stop)) {
  std::string& directory = settings_.directory;
  // "out/" becomes "out", so that Begin finds the last name behind the last separator. A root
  // keeps its separator, without which it would not be a root.
  while (directory.size() > 1 && IsPathSeparator(directory.back()) && !IsRootPath(directory)) {
    directory.pop_back();
  }
  // The index is built as text: the array opened here gets its entries in Write and is closed in
  // Finish.
  index_ = "{\"version\": 1, \"options\": " + settings_.options_json + ", \"blocks\": [";
}

// A tree that was begun and not committed is removed. After a commit new_tree_ is empty and
// nothing happens.
ExtractTree::~ExtractTree() {
  Abandon();
}

// Hands over the source left out by the last Write and clears it, so it is reported once. There is
// room for one, so the caller takes it before a later Write can replace it.
ErrorState ExtractTree::TakeLeftOut() {
  return std::exchange(left_out_, {});
}

// The first error is kept, since those that follow are often its consequences. Returns false so
// that a caller can fail and return in one statement.
bool ExtractTree::Fail(const ErrorState& error) {
  if (!failed_) error_ = error;
  failed_ = true;
  return false;
}

std::string ExtractTree::InNew(std::string_view relative) const {
  return Joined(new_tree_, relative);
}

std::string ExtractTree::InDirectory(std::string_view relative) const {
  return Joined(settings_.directory, relative);
}

// Checks that the directory may be written or replaced, then makes the new tree. For "a/out" the
// parent is "a/", the base "out" and the first tree tried "a/.out.new-1". It stands beside the
// target because a rename cannot carry a directory to another file system.
bool ExtractTree::Begin() {
  const std::string& directory = settings_.directory;
  const std::size_t separator = LastSeparator(directory);
  const std::string base =
      separator == std::string::npos ? directory : directory.substr(separator + 1);
  ErrorState error;
  if (IsRootPath(directory) || base.empty() || base == "." || base == "..") {
    error.Set(EINVAL, "name the directory to write by a name of its own, not " + Quoted(directory));
    return Fail(error);
  }
  const std::string parent =
      separator == std::string::npos ? "" : directory.substr(0, separator + 1);
  // This has to come before the directory is looked at: recovery may put a missing one back, or
  // return entries to it.
  RecoverInterrupted(parent, base);
  const std::optional<FileKind> kind = System().KindOf(directory);
  if (!kind) {
    // There is an entry of this name but no kind for it, which a link without a target gives.
    if (System().Exists(directory)) {
      error.Set(ENOENT, Quoted(directory) + " is a link that leads nowhere");
      return Fail(error);
    }
    existing_ = Existing::kNone;
  } else if (*kind != FileKind::kDirectory) {
    error.Set(ENOTDIR, Quoted(directory) + " is not a directory");
    return Fail(error);
  } else if (IsLink(directory, separator)) {
    // Swapping would move the link and leave the tree it leads to half emptied.
    error.Set(EINVAL, Quoted(directory) + " is a symbolic link; give the directory it leads to");
    return Fail(error);
  } else {
    std::vector<DirectoryItem> items;
    if (!System().ListEveryEntry(directory, items, error)) return Fail(error);
    if (items.empty()) {
      existing_ = Existing::kEmpty;
    } else if (!ReadEarlierIndex(earlier_)) {
      // The result picks the message: a broken index calls for other advice than a directory that
      // was not an extraction's.
      const bool present = std::any_of(items.begin(), items.end(), [](const DirectoryItem& item) {
        return item.name == kIndexName;
      });
      error.Set(EEXIST, present ? Quoted(InDirectory(kIndexName)) +
                                      " is not a valid index of an extraction (edited or cut "
                                      "short?): put back the one the extraction wrote, or give a "
                                      "new DIR"
                                : Quoted(directory) +
                                      " is not empty and holds no index.json of an earlier "
                                      "extraction");
      return Fail(error);
    } else if (!settings_.force) {
      error.Set(EEXIST, Quoted(directory) + " holds an earlier extraction; --force replaces it");
      return Fail(error);
    } else {
      existing_ = Existing::kEarlier;
      if (!FindEarlierFiles()) return false;
    }
  }
  if (existing_ != Existing::kNone && System().IsMountPoint(directory)) {
    // The swap renames DIR, which a mount point refuses only once the tree is written.
    error.Set(EBUSY, Quoted(directory) +
                         " is a mount point, which the swap of the new tree cannot rename; give a "
                         "directory below it");
    return Fail(error);
  }
  // All checks are done by now. new_tree_ stays empty, so a dry run has nothing for Abandon to
  // remove.
  if (settings_.dry_run) return true;
  // Making the directory is itself the test for a free name, so two runs at once cannot take the
  // same one. A name in use leads to the next number; another error ends the search.
  for (int n = 1; n <= 1000; ++n) {
    const std::string name = parent + "." + base + ".new-" + std::to_string(n);
    if (System().MakeDirectory(name, error)) {
      new_tree_ = name;
      index_file_ = System().CreateNewFile(InNew(kIndexName), error);
      // new_tree_ is set already, so when the index cannot be made the directory is still cleaned
      // up.
      return index_file_ != nullptr || Fail(error);
    }
    if (error.code != EEXIST) {
      if (error.code == EACCES || error.code == EROFS || error.code == EPERM) {
        error.file.clear();
        error.message = "cannot write beside " + Quoted(directory) + " (" + error.message +
                        "): the new tree is written in its parent and swapped in; give a DIR in "
                        "a directory you can write";
      }
      return Fail(error);
    }
  }
  return Fail(error);
}

// Looks for trees that a stopped run left beside the directory and either ends its swap or undoes
// it, with a note in recovery_ for each step. A dry run notes them and changes nothing.
void ExtractTree::RecoverInterrupted(const std::string& parent, const std::string& base) {
  std::vector<DirectoryItem> items;
  ErrorState error;
  if (!System().ListEveryEntry(parent.empty() ? "." : parent, items, error)) return;
  const std::string prefix = "." + base + ".new-";
  std::set<std::string> left;  // the new trees' names, with or without their earlier trees
  for (const DirectoryItem& item : items) {
    // Only real directories named like this class's own trees are touched: ".out.new-3" and
    // ".out.new-3-old" both give the one entry ".out.new-3", while ".out.new-x" is left alone.
    if (!item.name.starts_with(prefix) || item.link || item.kind != FileKind::kDirectory) continue;
    std::string_view number = std::string_view(item.name).substr(prefix.size());
    if (number.ends_with("-old")) number.remove_suffix(4);
    if (!number.empty() && number.find_first_not_of("0123456789") == std::string_view::npos)
      left.insert(prefix + std::string(number));
  }
  const std::string& directory = settings_.directory;
  for (const std::string& name : left) {
    const std::string new_tree = parent + name;
    const std::string old_tree = new_tree + "-old";
    if (settings_.dry_run) {
      recovery_.push_back(Quoted(new_tree) +
                          " was left by an interrupted run; a run without --dry-run puts it right");
      continue;
    }
    std::map<std::string, std::string> listed;
    std::string text;
    const bool whole =
        ReadWhole(Joined(new_tree, kIndexName), kExtractRead, text, error) == WholeFile::kRead &&
        ReadIndexEntries(text, listed);
    if (!System().Exists(directory)) {
      // Killed between the two renames of the swap: the new tree is whole, so the swap ends.
      const std::string& into = whole ? new_tree : old_tree;
      if (System().Rename(into, directory, error)) {
        recovery_.push_back(whole ? "finished the swap of " + Quoted(directory) +
                                        " that an interrupted run began"
                                  : "put the earlier extraction back in " + Quoted(directory));
        SyncParent();
      }
    }
    // If the new tree has just been renamed into place it is no longer here, and what remains to
    // clear is the old one.
    if (System().Exists(new_tree)) RecoverNewTree(new_tree);
    if (System().Exists(old_tree)) RecoverOldTree(old_tree);
  }
}

// The swap moves the user's entries into the new tree before the directories are renamed, so a run
// stopped in between leaves them there. Whatever the tree's own index does not list is taken for
// the user's and moved back, and then the tree is removed.
void ExtractTree::RecoverNewTree(const std::string& new_tree) {
  std::map<std::string, std::string> entries;
  std::string text;
  ErrorState error;
  std::vector<std::string> users;
  // Only a whole new tree (its index written) was given the user's entries.
  if (ReadWhole(Joined(new_tree, kIndexName), kExtractRead, text, error) == WholeFile::kRead &&
      ReadIndexEntries(text, entries)) {
    std::set<std::string> listed{std::string(kIndexName)};
    for (const auto& entry : entries) listed.insert(entry.first);
    if (!FindUserEntries(new_tree, listed, "", users, error)) users.clear();
  }
  std::size_t kept = 0;
  for (const std::string& entry : users) {
    const std::string target = InDirectory(entry);
    std::string made;
    const std::string above = Parent(entry);
    // Makes the missing directories above the entry from the top down: for "a/b/x" first "a", then
    // "a/b".
    for (std::string_view rest = above; !rest.empty();) {
      const std::size_t slash = rest.find('/');
      made += (made.empty() ? "" : "/") + std::string(rest.substr(0, slash));
      if (!System().Exists(InDirectory(made))) System().MakeDirectory(InDirectory(made), error);
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    if (System().Exists(target) || !System().Rename(Joined(new_tree, entry), target, error)) ++kept;
  }
  const std::string put_back = users.empty()
                                   ? std::string()
                                   : ": put " + std::to_string(users.size() - kept) +
                                         " of your entries back in " + Quoted(settings_.directory);
  if (kept > 0) {
    recovery_.push_back("kept " + Quoted(new_tree) + ", left by an interrupted run" + put_back +
                        "; " + std::to_string(kept) +
                        " of yours in it have a namesake in the directory: move them yourself");
    // The tree must stay, as removing it would take the entries that could not be moved back.
    return;
  }
  RemoveAll(new_tree);
  recovery_.push_back("removed " + Quoted(new_tree) + ", left by an interrupted run" + put_back);
}

// Deletes the files that the old tree's index lists under names an extraction can give. Without a
// readable index no block file is known, and apart from the index file just empty directories go.
void ExtractTree::RecoverOldTree(const std::string& old_tree) {
  std::map<std::string, std::string> entries;
  std::string text;
  ErrorState error;
  if (ReadWhole(Joined(old_tree, kIndexName), kExtractRead, text, error) == WholeFile::kRead &&
      ReadIndexEntries(text, entries)) {
    std::set<std::string> listed;
    for (const auto& entry : entries) {
      if (IsBlockFileName(entry.first)) listed.insert(entry.first);
    }
    listed.insert(std::string(kIndexName));
    RemoveOldTree(old_tree, listed);
  } else {
    RemoveOldTree(old_tree, {});
  }
  recovery_.push_back(System().Exists(old_tree)
                          ? "kept " + Quoted(old_tree) +
                                ", an earlier tree left by an interrupted run: it holds files "
                                "that are not the extraction's"
                          : "removed " + Quoted(old_tree) +
                                ", an earlier tree left by an interrupted run");
}

// DIR and its directories keep the permissions the user gave them (0700 stays 0700).
void ExtractTree::KeepModes() {
  ErrorState ignored;
  // The modes are read from the directory, so this has to run while it still stands under its own
  // name. A directory that is new in this extraction has no counterpart there and keeps the mode
  // it was made with.
  if (const auto mode = System().DirectoryMode(settings_.directory))
    System().SetDirectoryMode(new_tree_, *mode, ignored);
  for (const std::string& relative : made_) {
    if (const auto mode = System().DirectoryMode(InDirectory(relative)))
      System().SetDirectoryMode(InNew(relative), *mode, ignored);
  }
}

// Asks for the renames in the parent directory to be put on disk. An error is ignored because the
// rename has been done and there is nothing to take back.
void ExtractTree::SyncParent() {
  const std::size_t separator = LastSeparator(settings_.directory);
  const std::string parent =
      separator == std::string::npos ? "." : settings_.directory.substr(0, separator + 1);
  ErrorState ignored;
  System().SyncDirectory(parent, ignored);
}

// False stands for a missing, an unreadable and an invalid index alike. Commit calls this again
// and compares the result with what Begin read.
bool ExtractTree::ReadEarlierIndex(std::map<std::string, std::string>& listed) {
  std::string text;
  ErrorState error;
  return ReadWhole(InDirectory(kIndexName), kExtractRead, text, error) == WholeFile::kRead &&
         ReadIndexEntries(text, listed);
}

// Fills ours_ with the files that may be replaced, and fails if one of them was edited. What is
// not put in ours_ counts as the user's from then on and is carried into the new tree by Commit.
bool ExtractTree::FindEarlierFiles() {
  // A single digest marks the index as one that has them, and then an entry without one is not
  // trusted. With none at all, the files are taken as they are and warning_ says so.
  const bool hashed = std::any_of(earlier_.begin(), earlier_.end(),
                                  [](const auto& entry) { return !entry.second.empty(); });
  std::map<std::string, std::vector<DirectoryItem>> listings;  // by directory below DIR
  std::vector<std::string> edited;
  std::string bytes;
  for (const auto& [path, hash] : earlier_) {
    // A name the tree cannot give, a link, a directory or a file the index gives no digest of
    // is not the tree's: it stays as the user's.
    if (!IsBlockFileName(path) || (hashed && hash.empty())) continue;
    const std::string parent = Parent(path);
    auto listing = listings.find(parent);
    if (listing == listings.end()) {
      ErrorState ignored;
      // Each directory is listed once, however many files it has. If that fails the list stays
      // empty, and the files below it count as not the tree's.
      listing = listings.try_emplace(parent).first;
      System().ListEveryEntry(InDirectory(parent), listing->second, ignored);
    }
    // The slash is there to skip: IsBlockFileName has already asked for at least two of them.
    const std::string_view name = std::string_view(path).substr(parent.size() + 1);
    const bool regular =
        std::any_of(listing->second.begin(), listing->second.end(), [&](const DirectoryItem& item) {
          return item.name == name && !item.link && item.kind == FileKind::kRegular;
        });
    if (!regular) continue;
    if (hashed && !settings_.discard_edits) {
      ErrorState error;
      // A file that cannot be read stops the run, since nobody can tell whether it was edited.
      if (ReadWhole(InDirectory(path), kExtractRead, bytes, error) != WholeFile::kRead)
        return Fail(error);
      if (Sha256Hex(bytes) != hash) {
        edited.push_back(path);
        // The search goes on, so that the message names all the edited files at once.
        continue;
      }
    }
    ours_.insert(path);
  }
  if (!edited.empty()) {
    std::string named;
    for (const std::string& path : edited)
      named += (named.empty() ? "" : ", ") + Quoted(InDirectory(path));
    ErrorState error;
    error.Set(EEXIST, named + (edited.size() == 1 ? " was" : " were") +
                          " edited since the extraction wrote " +
                          (edited.size() == 1 ? "it" : "them") +
                          ": keep the edits (copy or commit them) and run again, or give "
                          "--discard-edits to replace them");
    return Fail(error);
  }
  if (!hashed && !earlier_.empty()) {
    warning_ = "the index.json of " + Quoted(settings_.directory) +
               " had no digests of its files (an earlier version wrote it): they were trusted "
               "as written, this once, and the new index.json has them";
  }
  return true;
}

// Holds for paths of the shape PlaceBlocks makes. `parts` counts the slashes passed: "s/p/b.clw"
// reaches its last name with 2 and is accepted, "p/b.clw" with 1 and is not. A part that SafeName
// would change cannot have come from the tree.
bool IsBlockFileName(std::string_view path) {
  std::size_t parts = 0;
  for (std::size_t at = 0;; ++parts) {
    const std::size_t slash = path.find('/', at);
    const std::string_view part = path.substr(at, slash - at);
    if (SafeName(part, NameText::kFileSystem) != part) return false;
    if (slash == std::string_view::npos) return parts >= 2 && part.ends_with(".clw");
    if (part.starts_with(".")) return false;  // the tree makes no hidden directory
    at = slash + 1;
  }
}

// Writes a cut's blocks and adds them to the index. A cut without a complete scan behind it is
// ignored, and a source left out writes nothing but does not fail the run.
void ExtractTree::Write(const SourceCut& cut) {
  if (!cut.whole || failed_ || stopped_) return;
  if (stop_ && stop_()) {
    // Asked once per source. The flag lasts, so Finish then removes the tree instead of swapping
    // it in.
    stopped_ = true;
    return;
  }
  if (cut.left_out.Failed()) {
    left_out_ = cut.left_out;
    return;
  }
  for (const SourceCut::Block& block : cut.blocks) {
    if (settings_.dry_run) {
      paths_.push_back(block.path);
      continue;
    }
    // The file comes first and its entry after, so the index does not list a file that could not
    // be written.
    if (!WriteNewFile(block.path, block.bytes)) return;
    index_ += indexed_++ > 0 ? ",\n" : "\n";
    index_ += "{\"path\":" + block.index_entry;
    if (!WriteIndex(false)) return;
  }
  // The blocks cut before the fault have been written by now; the recorded failure makes Finish
  // remove them with the rest.
  if (cut.failed) Fail(cut.error);
}

// The way from `directory` to `path` with '/' between names. From /a/out to /a/src/x.clw the first
// name is shared, one "../" leaves "out", and the result is "../src/x.clw". It goes by names
// alone, without following links.
std::string PathFromDirectory(const std::string& directory, const std::string& path) {
  std::string directory_root, file_root;
  const std::vector<std::string> from = AbsoluteNames(directory, directory_root);
  const std::vector<std::string> to = AbsoluteNames(path, file_root);
  std::string relative;
  if (directory_root != file_root) {  // another drive: no way there but the whole path
    relative = file_root;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    for (std::size_t i = 0; i < to.size(); ++i) relative += (i > 0 ? "/" : "") + to[i];
    return relative;
  }
  std::size_t same = 0;
  while (same < from.size() && same + 1 < to.size() && from[same] == to[same]) ++same;
  // The comparison above stops short of the last name of `path`, so the file's own name is in the
  // result even if the directory begins with the same names.
  for (std::size_t i = same; i < from.size(); ++i) relative += "../";
  for (std::size_t i = same; i < to.size(); ++i) relative += to[i] + (i + 1 < to.size() ? "/" : "");
  return relative;
}

// The callback holds `this`, so the object must stay where it was built. Rows that the settings do
// not select are dropped here, before names are given out. The texts are copied beside the row,
// and Cut points the row's fields at the copies.
SourceCutter::SourceCutter(const ExtractSettings& settings)
    : settings_(settings), list_([this](const BlockRow& row) {
        if (!settings_.blocks.Takes(row.procedure, row.name)) return;
        rows_.push_back(
            {std::string(row.file), std::string(row.procedure), std::string(row.name), row});
      }) {}

// Drops what an earlier source left, including one whose scan did not reach its end.
void SourceCutter::FileOpened(std::string_view source_name) {
  rows_.clear();
  opened_ = true;
  ended_ = false;
  list_.FileOpened(source_name);
}

void SourceCutter::ProcedureHeader(long line, std::string_view title) {
  list_.ProcedureHeader(line, title);
}

void SourceCutter::BlockStarted(const BlockStart& block) {
  list_.BlockStarted(block);
}

void SourceCutter::BlockEnded(long line) {
  list_.BlockEnded(line);
}

void SourceCutter::FileEnded(long lines) {
  list_.FileEnded(lines);
  // An end counts only after an opening; otherwise Cut would take leftovers for a complete scan.
  ended_ = opened_;
}

// Call it once after the scan of `source`: it clears the flags, so a second call gives a cut that
// is not whole. The source is read again here, and the line numbers of the scan are applied to
// those bytes.
SourceCut SourceCutter::Cut(const ExtractSource& source, std::string_view place) {
  SourceCut cut;
  cut.whole = ended_;
  opened_ = ended_ = false;
  if (!cut.whole) return cut;
  std::vector<BlockRow> rows;
  rows.reserve(rows_.size());
  for (const OwnedRow& owned : rows_) {
    // Repeated names are counted but stay in `rows`, where PlaceBlocks gives them an empty path.
    if (owned.row.state == BlockState::kRepeatedName) ++cut.repeats_left_out;
    BlockRow row = owned.row;
    row.file = owned.file;
    row.procedure = owned.procedure;
    row.name = owned.name;
    rows.push_back(row);
  }
  // The index names the source from DIR, the same from wherever the run is started.
  const std::string from_directory = PathFromDirectory(settings_.directory, source.path);
  // The rows now point at this local text, which lives until CutBlocks is done.
  for (BlockRow& row : rows) row.file = from_directory;
  std::string bytes;
  if (!settings_.dry_run) {
    const WholeFile read = ReadWhole(source.path, kExtractRead, bytes, cut.error);
    if (read == WholeFile::kTooLarge || read == WholeFile::kNoMemory) {
      cut.left_out = std::exchange(cut.error, {});  // named by the run, which goes on
      return cut;
    }
    if (read != WholeFile::kRead) {
      cut.failed = true;
      return cut;
    }
  }
  CutBlocks(rows, place, bytes, cut);
  // CutBlocks fails when a row names a line that the bytes do not have, so the file got shorter
  // after the scan.
  if (cut.failed) cut.error.Set(EIO, Quoted(source.path) + " changed while it was read");
  return cut;
}

void SourceCutter::CutBlocks(const std::vector<BlockRow>& rows, std::string_view place,
                             std::string_view bytes, SourceCut& cut) const {
  const std::vector<std::string> paths = PlaceBlocks(place, rows);
  const LineStarts lines(bytes);
  std::string converted;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (paths[i].empty()) continue;
    const BlockRow& row = rows[i];
    if (settings_.dry_run) {
      cut.blocks.push_back({paths[i], {}, {}});
      continue;
    }
    const auto first = static_cast<std::size_t>(row.line);
    const auto last = static_cast<std::size_t>(row.end_line);
    // Checked before the starts are looked up. Line `first` itself must exist, while the line
    // after it need not.
    if (first > lines.Lines() || last > lines.Lines()) {
      cut.failed = true;
      return;
    }
    const std::size_t from = lines.Start(first + 1);
    const std::size_t to = last != 0 ? lines.Start(last) : lines.end;
    std::string_view block = bytes.substr(from, to - from);
    if (settings_.utf8) {
      std::string lf;
      lf.reserve(block.size());
      for (std::size_t at = 0; at < block.size(); ++at) {
        // Drops the CR of a CR LF pair; a CR on its own is kept.
        if (block[at] == '\r' && at + 1 < block.size() && block[at + 1] == '\n') continue;
        lf += block[at];
      }
      converted.clear();
      ReversibleUtf8().Append(converted, lf);
      // The view leads into `converted`, which the next block overwrites, so the bytes are copied
      // into the cut below.
      block = converted;
    }
    // The digest is of the bytes as they will be written, after conversion, because
    // FindEarlierFiles compares it with the file on disk. The path comes first, since
    // ReadIndexEntries gives a digest to the path before it.
    cut.blocks.push_back({paths[i], std::string(block),
                          JsonString(paths[i]) + "," + BlockRowJsonFields(row) + ",\"sha256\":\"" +
                              Sha256Hex(block) + "\"}"});
  }
}

// Goes up to the first directory already made, then makes the missing ones on the way back. made_
// saves asking the system again and tells Abandon what to remove.
bool ExtractTree::MakeDirectories(const std::string& relative) {
  if (relative.empty() || made_.contains(relative)) return true;
  if (!MakeDirectories(Parent(relative))) return false;
  ErrorState error;
  if (!System().MakeDirectory(InNew(relative), error)) return Fail(error);
  made_.insert(relative);
  return true;
}

// A failed write or close leaves a partial file, whose path is already in paths_ for Abandon to
// delete.
bool ExtractTree::WriteNewFile(const std::string& relative, std::string_view bytes) {
  if (!MakeDirectories(Parent(relative))) return false;
  ErrorState error;
  std::unique_ptr<WritableFile> file = System().CreateNewFile(InNew(relative), error);
  if (!file) return Fail(error);
  paths_.push_back(relative);  // from here on it is ours to remove
  if (!file->Write(bytes.data(), bytes.size(), error) || !file->Close(error)) return Fail(error);
  TestKillPoint("file");
  return true;
}

// Collects what lies below `root` and is not in `listed`. A directory without a listed file below
// it is one entry as a whole; one with some is searched. With "s/p/b.clw" listed, a directory
// "notes" gives "notes", and a file "s/p/my.txt" gives its own path.
bool ExtractTree::FindUserEntries(const std::string& root, const std::set<std::string>& listed,
                                  const std::string& relative, std::vector<std::string>& entries,
                                  ErrorState& error) {
  std::vector<DirectoryItem> items;
  if (!System().ListEveryEntry(Joined(root, relative), items, error)) return false;
  std::sort(items.begin(), items.end(),
            [](const DirectoryItem& a, const DirectoryItem& b) { return a.name < b.name; });
  for (const DirectoryItem& item : items) {
    const std::string path = relative.empty() ? item.name : relative + "/" + item.name;
    if (item.kind == FileKind::kDirectory && !item.link) {
      // In a sorted set the names that begin with "s/" stand together, so the first name not below
      // "s/" tells whether there are any. The slash keeps "s2/x" from counting as inside "s".
      const auto inside = listed.lower_bound(path + "/");
      if (inside != listed.end() && inside->starts_with(path + "/")) {
        if (!FindUserEntries(root, listed, path, entries, error)) return false;
        continue;
      }
    } else if (listed.contains(path)) {
      continue;
    }
    entries.push_back(path);
  }
  return true;
}

// No earlier extraction: the new tree takes the place of nothing, or of an empty DIR.
bool ExtractTree::CommitWithoutEarlier() {
  ErrorState error;
  const std::string& directory = settings_.directory;
  if (existing_ == Existing::kEmpty) {
    KeepModes();
    // The removal fails if something was put in the directory since Begin, and the commit stops
    // there with that content untouched.
    if (!System().RemoveDirectory(directory, error)) return Fail(error);
  }
  if (!System().Rename(new_tree_, directory, error)) {
    ErrorState ignored;
    // The empty directory was there before the run, so it is made again.
    if (existing_ == Existing::kEmpty) System().MakeDirectory(directory, ignored);
    return Fail(error);
  }
  new_tree_.clear();
  SyncParent();
  return true;
}

// Replaces the earlier extraction in three steps: the user's entries move into the new tree, the
// directory is renamed to the old tree, and the new tree takes its name. A failure in one step
// undoes those before it. The old tree is deleted last, when the new one is in place.
bool ExtractTree::Commit() {
  if (existing_ != Existing::kEarlier) return CommitWithoutEarlier();
  ErrorState error;
  const std::string& directory = settings_.directory;
  KeepModes();
  std::map<std::string, std::string> again;
  // ours_ was worked out from the index that Begin read. If another run has replaced it since,
  // that set no longer says which files may be deleted.
  if (!ReadEarlierIndex(again) || again != earlier_) {
    error.Set(EEXIST, "the index.json of " + Quoted(directory) +
                          " changed while the extraction was written");
    return Fail(error);
  }
  std::set<std::string> listed = ours_;
  listed.insert(std::string(kIndexName));
  std::vector<std::string> entries;
  if (!FindUserEntries(directory, listed, "", entries, error)) return Fail(error);
  for (const std::string& entry : entries) {
    // All clashes are looked for before the first move, so a failure here has nothing to undo.
    if (System().Exists(InNew(entry))) {
      error.Set(EEXIST, Quoted(InDirectory(entry)) +
                            " is not a file of the earlier extraction, and the new one has a "
                            "file of that name; move it away first");
      return Fail(error);
    }
    if (!MakeDirectories(Parent(entry))) return false;
  }
  const std::string old_tree = new_tree_ + "-old";
  if (System().Exists(old_tree)) {
    error.Set(EEXIST, Quoted(old_tree) + " is in the way");
    return Fail(error);
  }
  // The user's files move into the new tree, which then takes DIR's place whole.
  std::size_t moved = 0;
  // `moved` is the number of entries now in the new tree, so this takes back exactly those, last
  // one first.
  const auto move_back = [&] {
    ErrorState ignored;
    while (moved > 0) {
      --moved;
      System().Rename(InNew(entries[moved]), InDirectory(entries[moved]), ignored);
    }
  };
  for (; moved < entries.size(); ++moved) {
    if (!System().Rename(InDirectory(entries[moved]), InNew(entries[moved]), error)) {
      move_back();
      return Fail(error);
    }
    TestKillPoint("move");
  }
  if (!System().Rename(directory, old_tree, error)) {
    move_back();
    return Fail(error);
  }
  TestKillPoint("swap");
  if (!System().Rename(new_tree_, directory, error)) {
    ErrorState ignored;
    // The directory has to be back under its name first, as move_back renames the entries into it.
    System().Rename(old_tree, directory, ignored);
    move_back();
    return Fail(error);
  }
  new_tree_.clear();
  SyncParent();
  // The new tree is in place, so files left in the old one are worth a warning and not a failure.
  if (!RemoveOldTree(old_tree, listed)) {
    warning_ += std::string(warning_.empty() ? "" : "; ") + "kept " + Quoted(old_tree) +
                ", the earlier tree: it still holds files (" + old_tree_error_ + ")";
  }
  return true;
}

// Deletes the listed files and then the directories that this leaves empty; other files stay, and
// with them the directories above them. True means the old tree is gone. A file that is already
// missing does no harm, so a stopped cleaning can be run again.
bool ExtractTree::RemoveOldTree(const std::string& old_tree, const std::set<std::string>& listed) {
  ErrorState error;
  std::set<std::string> directories;
  for (const std::string& path : listed) {
    if (path == kIndexName) continue;
    System().DeleteFile(Joined(old_tree, path), error);
    TestKillPoint("clean");
    // For "s/p/b.clw" this adds "s/p" and "s".
    for (std::string parent = Parent(path); !parent.empty(); parent = Parent(parent)) {
      directories.insert(parent);
    }
  }
  // The index goes last: a run stopped before then finds what is left to remove in it.
  System().DeleteFile(Joined(old_tree, kIndexName), error);
  std::vector<std::string> deepest_first(directories.begin(), directories.end());
  // A directory's path is longer than that of the one above it, so ordering by length puts it
  // first.
  std::sort(deepest_first.begin(), deepest_first.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& directory : deepest_first) {
    System().RemoveDirectory(Joined(old_tree, directory), error);
  }
  RemoveEmptyDirectories(old_tree);  // those of an earlier run stopped after its index went
  if (!System().Exists(old_tree)) return true;
  // Tried once more for its error, which gives the reason that Commit puts in its warning.
  System().RemoveDirectory(old_tree, error);
  if (error.Failed()) old_tree_error_ = error.message;
  return false;
}

// Ends the run: on true the new tree is in place, or for a dry run the lists are complete. After a
// failure or a stop the new tree is removed.
bool ExtractTree::Finish() {
  if (failed_ || stopped_) {
    Abandon();
    return false;
  }
  if (settings_.dry_run) {
    paths_.emplace_back(kIndexName);
    const std::set<std::string> kept(paths_.begin(), paths_.end());
    // Files of the earlier extraction that the new one would not write again, and so would
    // disappear.
    for (const std::string& path : ours_) {
      if (!kept.contains(path)) removed_.push_back(path);
    }
    return true;
  }
  index_ += "\n]}\n";
  ErrorState error;
  // The order matters: the rest of the index is written and closed, the volume is synced, and only
  // then does Commit rename. With the renames first, a power cut could leave a directory whose
  // files had not reached the disk.
  if (!WriteIndex(true) || !index_file_->Close(error) || !System().SyncVolume(new_tree_, error) ||
      !Commit()) {
    // WriteIndex and Commit record their own errors; `error` is set by the close or the sync
    // alone.
    if (error.Failed()) Fail(error);
    Abandon();
    return false;
  }
  index_file_.reset();
  paths_.emplace_back(kIndexName);
  return true;
}

// Gathers entries up to 64 KiB, 65536 bytes, before writing them, so that not every block costs a
// write. Finish passes true to write what is left, whatever its size.
bool ExtractTree::WriteIndex(bool all) {
  if (!all && index_.size() < 64 * 1024) return true;
  ErrorState error;
  if (!index_file_->Write(index_.data(), index_.size(), error)) return Fail(error);
  index_.clear();
  return true;
}

// Removes what this run made and no more: the recorded files, then the recorded directories with
// the deepest first. A directory that holds something else is not empty and stays. Clearing
// new_tree_ makes a second call, such as the destructor's, do nothing.
void ExtractTree::Abandon() {
  if (new_tree_.empty()) return;
  ErrorState error;
  // The index is closed before it is deleted, because Windows may refuse to delete a file that is
  // open.
  index_file_.reset();
  System().DeleteFile(InNew(kIndexName), error);
  for (const std::string& path : paths_) System().DeleteFile(InNew(path), error);
  std::vector<std::string> deepest_first(made_.begin(), made_.end());
  std::sort(deepest_first.begin(), deepest_first.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& directory : deepest_first) {
    System().RemoveDirectory(InNew(directory), error);
  }
  System().RemoveDirectory(new_tree_, error);
  new_tree_.clear();
}

}  // namespace quillet
