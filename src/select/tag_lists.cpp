/*
 * Runs the browsing and tagging behind a file-picking dialog and tells the window, through an
 * ActionResult, what to redraw or focus next. Open records the start directory and FillLists reads
 * the current one into the directory and file lists; OpenDirectory moves the process's current
 * directory and refills them, while the tagged list survives such moves. Tagging and untagging
 * carry names between the file and tagged lists, which must stay sorted because membership is
 * tested by binary search. Confirm with files tagged, or Cancel, settles the caller's queue and
 * finishes in Ending, which returns to the start directory; the destructor does that if neither
 * ran.
 */
#include "select/tag_lists.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "platform/base/fixed_text.h"
#include "platform/base/path_names.h"
#include "platform/files/file_system.h"
#include "platform/screen/shown_text.h"

namespace quillet {
namespace {

bool NameLess(const std::string& a, const std::string& b) {
  // Compares bytes, so capitals come before small letters: "MAIN.CLA", "Main.Cla", "b.CLA",
  // "main.cla".
  return a < b;
}

// The parent entry first, whatever the names after it start with.
bool DirectoryLess(const std::string& a, const std::string& b) {
  // Two parent entries compare as not less, which a sort order needs. Without this line " lead" or
  // "#tmp" would come before "../", since a space and "#" have lower byte values than ".".
  if (a == kParentEntry || b == kParentEntry) return a == kParentEntry && b != kParentEntry;
  return a < b;
}

bool TaggedLess(const TaggedEntry& a, const TaggedEntry& b) {
  // The directory takes part in the comparison, so files of the same name in two directories are
  // two entries.
  if (a.TagDir != b.TagDir) return a.TagDir < b.TagDir;
  return a.TagName < b.TagName;
}

// The position of an entry equal to `entry` in the sorted `queue`, 0 when none, by binary
// search: the lists run to thousands of entries and Tag All asks once per file.
template <typename Entry, typename Less>
long SortedPosition(const Queue<Entry>& queue, const Entry& entry, Less less) {
  // Positions start at 1, so 0 is free to mean "none"; an empty queue gives high = 0 and skips the
  // loop. The queue must be sorted by the same `less` that is passed in.
  long low = 1, high = queue.Count();
  while (low <= high) {
    const long middle = low + (high - low) / 2;
    if (less(queue[middle], entry)) {
      low = middle + 1;
    } else if (less(entry, queue[middle])) {
      high = middle - 1;
    } else {
      return middle;
    }
  }
  return 0;
}

template <typename Entry, typename Less>
bool SortedContains(const Queue<Entry>& queue, const Entry& entry, Less less) {
  return SortedPosition(queue, entry, less) != 0;
}

// A list's highlighted entry, so that the highlight can stay on it while entries are inserted
// or deleted before it.
template <typename Entry>
std::optional<Entry> Highlighted(const Queue<Entry>& queue, long choice) {
  // On an empty list the choice is still 1, so there is nothing to remember and FollowEntry will
  // do nothing.
  if (choice < 1 || choice > queue.Count()) return std::nullopt;
  return queue[choice];
}

template <typename Entry, typename Less>
void FollowEntry(const Queue<Entry>& queue, long& choice, const std::optional<Entry>& entry,
                 Less less) {
  if (!entry) return;
  // An entry that has gone leaves the choice as it was; the callers run ClampChoices afterwards to
  // bring it back into the list.
  if (const long at = SortedPosition(queue, *entry, less); at > 0) choice = at;
}

// A directory as a path to change to: without the trailing "/", except for the root.
std::string WithoutTrailingSlash(std::string path) {
  // "/home/a/" becomes "/home/a", but "/" stays, as stripping it would leave an empty path.
  if (!IsRootPath(path) && !path.empty() && IsPathSeparator(path.back())) path.pop_back();
  return path;
}

std::string WithTrailingSlash(std::string path) {
  if (path.empty() || !IsPathSeparator(path.back())) path.push_back(kPathSeparator);
  return path;
}

void Clamp(long& choice, long count) {
  // The upper bound goes first: with count 0 the choice drops to 0 and the next line lifts it to
  // 1, the resting value for an empty list.
  if (choice > count) choice = count;
  if (choice < 1) choice = 1;
}

}  // namespace

bool TagLists::ListDirectory(std::string_view pattern, std::uint8_t attributes,
                             std::vector<DirectoryEntry>& entries, ErrorState& error) {
  entries.clear();
  DirectoryScan scan;
  DirectoryEntry entry;
  for (bool found = scan.First(pattern, attributes, error, entry); found;
       found = scan.Next(entry)) {
    entries.push_back(std::move(entry));
  }
  // The loop also ends at once when nothing matches, so DirectoryRead is what tells an empty
  // result from an unreadable directory.
  if (!scan.DirectoryRead()) return false;
  // Drops whatever the scan may have left in `error`, since callers treat a set error as a failed
  // read.
  error.Clear();
  return true;
}

TagLists::TagLists(TaggedFileQueue& tagged_files, SearchingCallback searching,
                   DirectoryLister lister)
    : tagged_files_(tagged_files), searching_(std::move(searching)), lister_(std::move(lister)) {}

TagLists::~TagLists() {
  // Ending sets ended_, as does an Open that found no current directory, so the change back is not
  // made twice or with an empty path.
  if (opened_ && !ended_) {
    ErrorState ignored;
    ChangeDirectory(WithoutTrailingSlash(start_dir_), ignored);
  }
}

std::string TagLists::DialogTitle() {
  constexpr std::size_t kWidth = 64;
  // The title has 24 characters, so (64 + 1 - 24) / 2 gives 20 spaces before it and the resize
  // adds 20 after it. With an odd remainder the extra space would go in front.
  std::string title((kWidth + 1 - kTagFilesTitle.size()) / 2, ' ');
  title += kTagFilesTitle;
  title.resize(kWidth, ' ');
  return title;
}

std::string TagLists::DirectoryShown() const {
  return PathEnd(current_dir_, kDirectoryShownWidth);
}

std::string TagLists::NameRow(std::string_view name) {
  return FittedName(name, kNameShownWidth);
}

std::string TagLists::TaggedRow(const TaggedEntry& entry) {
  std::string row = FittedName(entry.TagName, kTagNameWidth);
  row.resize(kTagNameWidth, ' ');
  row += ShownName(entry.TagDir);
  // Only pads: a directory wider than its column stays whole and is reached by scrolling sideways,
  // as far as TaggedWidth says.
  if (row.size() < kTagNameWidth + kTagDirWidth) row.resize(kTagNameWidth + kTagDirWidth, ' ');
  return row;
}

int TagLists::TaggedWidth() const {
  // Starting from the column's minimum makes the width 13 + 51 = 64 for an empty list or short
  // directories.
  std::size_t widest = kTagDirWidth;
  for (long i = 1; i <= TaggedList.Count(); ++i) {
    widest = std::max(widest, ShownName(TaggedList[i].TagDir).size());
  }
  return static_cast<int>(kTagNameWidth + widest);
}

void TagLists::ClampChoices() {
  Clamp(DirChoice, DirList.Count());
  Clamp(FileChoice, FileList.Count());
  Clamp(TaggedChoice, TaggedList.Count());
}

ActionResult TagLists::Open() {
  ActionResult result;
  const std::string cwd = CurrentDirectory(result.error);
  if (result.error.Failed()) {
    // Nowhere to browse from and nowhere to come back to.
    ended_ = true;
    result.ended = true;
    return result;
  }
  start_dir_ = WithTrailingSlash(cwd);
  current_dir_ = start_dir_;
  // Set before the lists are read, so that the start directory is put back even when this first
  // read fails.
  opened_ = true;
  result = FillLists();
  if (result.error.Failed()) {
    // Leave the way up open rather than end the dialog on the user.
    DirList.Free();
    FileList.Free();
    if (!IsRootPath(current_dir_)) {
      DirList.buffer = std::string(kParentEntry);
      DirList.Append();
    }
    // With this line present, Tag sends the focus to the directory list instead of beeping at an
    // empty list.
    FileList.buffer = std::string(kNoMatchText);
    FileList.Append();
    DirChoice = FileChoice = 1;
    result.focus = tag_field::kCancel;
    result.redisplay = ActionResult::kWindow;
  }
  return result;
}

ActionResult TagLists::FillLists() {
  ActionResult result;
  std::vector<DirectoryEntry> entries;

  // Read the directories first, so that an unreadable directory leaves the lists alone.
  if (!lister_(current_dir_ + "*.*", kFilesAndDirectories, entries, result.error)) return result;

  FileList.Free();
  FileChoice = 1;
  DirList.Free();
  DirChoice = 1;
  if (!IsRootPath(current_dir_)) {
    DirList.buffer = std::string(kParentEntry);
    DirList.Append();
  }
  for (DirectoryEntry& entry : entries) {
    if (!entry.IsDirectory()) continue;
    if (result.directories_left_out > 0) {
      ++result.directories_left_out;
      continue;
    }
    DirList.buffer = std::move(entry.name);
    // The first name that does not fit sets the count to 1 and the later ones only add to it. If
    // two of five directories find no room, the fourth sets 1 and the fifth makes it 2.
    if (!DirList.Append()) result.directories_left_out = 1;
  }
  DirList.Sort(DirectoryLess);

  // The placeholder stands alone while the callback runs and is removed before real names are
  // added. The directory list is already complete and sorted by then.
  FileList.buffer = std::string(kSearchingText);
  FileList.Append();
  if (searching_) searching_();
  FileList.Free();

  ErrorState scan_error;
  lister_(current_dir_ + std::string(kTagFileMask), kNormalFiles, entries, scan_error);
  for (DirectoryEntry& entry : entries) {
    // A directory whose name fits the mask, such as "dir.cla", belongs in the directory list only.
    if (entry.IsDirectory()) continue;
    if (result.files_left_out > 0) {
      ++result.files_left_out;
      continue;
    }
    FileList.buffer = std::move(entry.name);
    if (!FileList.Append()) result.files_left_out = 1;
  }
  if (FileList.Count() == 0) {
    FileList.buffer = std::string(kNoMatchText);
    FileList.Append();
    // Cancel is the quick way out while nothing is tagged; with files tagged, an Enter meant
    // for browsing on must not drop them.
    result.focus = TaggedList.Count() == 0 ? tag_field::kCancel : tag_field::kDirList;
  } else {
    result.focus = tag_field::kFileList;
  }
  // AddToFileList searches this list by halving, so it must be in NameLess order before any
  // untagging.
  FileList.Sort(NameLess);
  result.redisplay = ActionResult::kWindow;
  return result;
}

ActionResult TagLists::OpenDirectory() {
  ActionResult result;
  if (!DirList.Fetch(DirChoice)) return result;
  const std::string previous = current_dir_;

  ErrorState ignored;
  // From "/home/a/" the parent entry gives "/home/a/..". The outcome is read back from the system
  // below, which yields "/home" and also resolves links; after a failed change it yields the old
  // directory.
  ChangeDirectory(WithoutTrailingSlash(current_dir_ + DirList.buffer), ignored);
  ErrorState cwd_error;
  const std::string now = CurrentDirectory(cwd_error);
  if (!cwd_error.Failed()) current_dir_ = WithTrailingSlash(now);

  result = FillLists();
  if (result.error.Failed()) {
    // Entered but not readable: go back, keeping the lists and the tags.
    current_dir_ = previous;
    // The process's directory and current_dir_ have to go back together, or later relative steps
    // and tags would refer to different places.
    ChangeDirectory(WithoutTrailingSlash(previous), ignored);
  }
  return result;
}

bool TagLists::AddToFileList(const std::string& name) {
  // A tagged file is listed again when its directory is entered anew, so untagging it must not add
  // a second copy. False tells the caller that nothing was added.
  if (SortedContains(FileList, name, NameLess)) return false;
  // A file that is back in the list is a match after all.
  if (FileList.Count() == 1 && FileList[1] == kNoMatchText) FileList.Free();
  FileList.buffer = name;
  return FileList.Insert(NameLess);
}

ActionResult TagLists::Tag() {
  ActionResult result;
  if (!FileList.Fetch(FileChoice)) {
    result.beep = true;
    result.focus = tag_field::kFileList;
    return result;
  }
  if (FileList.buffer == kNoMatchText) {
    result.focus = tag_field::kDirList;
    return result;
  }
  const std::string name = FileList.buffer;
  FileList.Delete();
  result.redisplay |= ActionResult::kFileList;

  const TaggedEntry tagged{name, current_dir_};
  // Taken before the insertion, which may shift the highlighted entry: with "d.cla" at 1,
  // inserting "b.cla" moves it to 2 and FollowEntry sets the choice to 2.
  const std::optional<TaggedEntry> tagged_on = Highlighted(TaggedList, TaggedChoice);
  if (!SortedContains(TaggedList, tagged, TaggedLess)) {
    TaggedList.buffer = tagged;
    if (TaggedList.Insert(TaggedLess)) {
      result.redisplay |= ActionResult::kTaggedList;
    } else {
      result.error = TaggedList.Error();
      // With no room in the tagged list the name returns to the file list, so it is not lost from
      // both.
      AddToFileList(name);
    }
  }
  FollowEntry(TaggedList, TaggedChoice, tagged_on, TaggedLess);
  ClampChoices();
  result.focus = tag_field::kFileList;
  return result;
}

ActionResult TagLists::Untag() {
  ActionResult result;
  if (!TaggedList.Fetch(TaggedChoice)) {
    result.beep = true;
    result.focus = tag_field::kTaggedList;
    return result;
  }
  const TaggedEntry untagged = TaggedList.buffer;
  TaggedList.Delete();
  result.redisplay |= ActionResult::kTaggedList;
  const std::optional<std::string> file_on = Highlighted(FileList, FileChoice);
  // An entry from another directory just leaves the tagged list; its name would be wrong among the
  // files shown now.
  if (untagged.TagDir == current_dir_ && AddToFileList(untagged.TagName)) {
    result.redisplay |= ActionResult::kFileList;
  }
  FollowEntry(FileList, FileChoice, file_on, NameLess);
  ClampChoices();
  result.focus = tag_field::kTaggedList;
  return result;
}

ActionResult TagLists::TagAll() {
  ActionResult result;
  std::vector<std::string> left;  // names the tagged list had no room for
  const std::optional<TaggedEntry> tagged_on = Highlighted(TaggedList, TaggedChoice);
  for (long i = 1; i <= FileList.Count(); ++i) {
    const std::string& name = FileList[i];
    if (name == kNoMatchText) continue;
    TaggedList.buffer = TaggedEntry{name, current_dir_};
    // Already tagged names are passed over and also leave the file list, as they do in Tag.
    if (SortedContains(TaggedList, TaggedList.buffer, TaggedLess)) continue;
    if (!TaggedList.Insert(TaggedLess)) {
      result.error = TaggedList.Error();
      left.push_back(name);
    }
  }
  FileList.Free();
  for (std::string& name : left) {
    // The names were collected in file-list order, so appending them keeps the list sorted without
    // another Sort.
    FileList.buffer = std::move(name);
    FileList.Append();
  }
  FileChoice = 1;
  FollowEntry(TaggedList, TaggedChoice, tagged_on, TaggedLess);
  ClampChoices();
  result.redisplay = ActionResult::kFileList | ActionResult::kTaggedList;
  result.focus = tag_field::kTaggedList;
  return result;
}

ActionResult TagLists::UntagAll() {
  ActionResult result;
  const std::optional<std::string> file_on = Highlighted(FileList, FileChoice);
  for (long i = 1; i <= TaggedList.Count(); ++i) {
    const TaggedEntry& tagged = TaggedList[i];
    if (tagged.TagDir == current_dir_) AddToFileList(tagged.TagName);
  }
  FollowEntry(FileList, FileChoice, file_on, NameLess);
  // Freed only after the loop, which still reads the entries.
  TaggedList.Free();
  TaggedChoice = 1;
  ClampChoices();
  result.redisplay = ActionResult::kFileList | ActionResult::kTaggedList;
  result.focus = tag_field::kFileList;
  return result;
}

ActionResult TagLists::Confirm() {
  // Returns before the caller's queue is touched, so its earlier contents remain.
  if (TaggedList.Count() == 0) {
    ActionResult result;
    result.focus = tag_field::kDirList;
    return result;
  }
  tagged_files_.Free();
  for (long i = 1; i <= TaggedList.Count(); ++i) {
    // TagDir ends in a separator, so joining the two gives the whole path.
    tagged_files_.buffer = TaggedList[i].TagDir + TaggedList[i].TagName;
    tagged_files_.Append();
  }
  return Ending();
}

ActionResult TagLists::Cancel() {
  tagged_files_.Free();
  return Ending();
}

ActionResult TagLists::Ending() {
  ActionResult result;
  // A failed change back is reported in the result, yet the dialog still ends.
  if (opened_) ChangeDirectory(WithoutTrailingSlash(start_dir_), result.error);
  DirList.Free();
  FileList.Free();
  TaggedList.Free();
  DirChoice = FileChoice = TaggedChoice = 1;
  ended_ = true;
  result.ended = true;
  return result;
}

ActionResult TagLists::ActOnField(int field, KeyCode key, bool still_on_list) {
  ActionResult result;
  switch (field) {
    case tag_field::kDirList:
      if ((key == key::kEnter || key == key::kMouseAccept) && still_on_list) return OpenDirectory();
      return result;
    case tag_field::kFileList:
    case tag_field::kTaggedList: {
      // Space or a mouse accept moves to the list's button and runs it at once; Enter only moves
      // there, so a second Enter is needed to run it.
      const int button = field == tag_field::kFileList ? tag_field::kTag : tag_field::kUntag;
      if (key == ' ' || key == key::kMouseAccept) {
        result.focus = button;
        result.feed_enter = true;
      } else if (key == key::kEnter) {
        result.focus = button;
      }
      return result;
    }
    case tag_field::kTag:
      return Tag();
    case tag_field::kUntag:
      return Untag();
    case tag_field::kTagAll:
      return TagAll();
    case tag_field::kUntagAll:
      return UntagAll();
    case tag_field::kOk:
      return Confirm();
    case tag_field::kCancel:
      return Cancel();
    default:
      return result;
  }
}

}  // namespace quillet
