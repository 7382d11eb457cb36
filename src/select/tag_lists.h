// The state and actions of the tag-files dialog, without drawing: the directory list, the
// file list and the tagged list, browsing, tagging and handing the tagged files over.
//
// The dialog window owns a TagLists for one run: it calls Open, then for each completed field
// ActOnField (or the single actions), and acts on the ActionResult: it redisplays what the
// result names, beeps, shows the error in the message window, gives the focus to the field
// (and list entry) asked for, feeds an Enter key when asked, and closes when `ended` is set.
// The list highlights live here (DirChoice, FileChoice, TaggedChoice) so that the lists of
// the window can be bound to them.
//
// Paths and names are whole; only what is shown is cut (DirectoryShown, the list columns),
// and a name that is UTF-8 shows as its characters.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error_state.h"
#include "platform/base/queues.h"
#include "platform/base/tagged_files.h"
#include "platform/display/keys.h"
#include "platform/files/file_system.h"

namespace quillet {

// Field numbers of the dialog, in focus order.
namespace tag_field {
enum : int {
  kNone = 0,
  kTitle = 1,
  kMask = 2,
  kDirectory = 3,
  kDirList = 4,
  kFileList = 5,
  kTaggedList = 6,
  kTag = 7,
  kUntag = 8,
  kTagAll = 9,
  kUntagAll = 10,
  kOk = 11,
  kCancel = 12,
  kHighlightedName = 13,  // the whole name of the entry highlighted last
};
}  // namespace tag_field

inline constexpr std::string_view kTagFilesTitle = "Tag Files for Processing";
inline constexpr std::string_view kTagFileMask = "*.cla";
#ifdef _WIN32
inline constexpr std::string_view kParentEntry = "..\\";
#else
inline constexpr std::string_view kParentEntry = "../";
#endif
inline constexpr std::string_view kSearchingText = "Searching...";
inline constexpr std::string_view kNoMatchText = "  NO MATCH  ";
inline constexpr std::size_t kDirectoryShownWidth = 30;
inline constexpr std::size_t kNameShownWidth = 13;  // the directory and file lists' columns
inline constexpr std::size_t kTagNameWidth = 13;
inline constexpr std::size_t kTagDirWidth = 51;

struct TaggedEntry {
  std::string TagName;  // the file name
  std::string TagDir;   // the directory, with its trailing "/"
  friend bool operator==(const TaggedEntry&, const TaggedEntry&) = default;
};

// What the window does after an action.
struct ActionResult {
  enum Redisplay : std::uint8_t {
    kNothing = 0,
    kDirList = 1,
    kFileList = 2,
    kTaggedList = 4,
    kWindow = 0xFF,  // every field, "Directory:" included
  };

  int focus = tag_field::kNone;  // field to give the focus to; kNone: leave it
  std::uint8_t redisplay = kNothing;
  bool beep = false;        // the dialog's beep (150 Hz, 0.16 s)
  bool feed_enter = false;  // put an Enter key into the input, so the focused button runs at once
  bool ended = false;       // Ending has run: close the window and return
  ErrorState error;         // failed: show it in the message window; the dialog goes on
  // Entries of the directory that a full directory or file list had no room for; the window
  // says so once, and the lists show what they hold.
  long directories_left_out = 0;
  long files_left_out = 0;
};

class TagLists {
 public:
  // Called while the file scan runs, with "Searching..." as the file list's only entry,
  // so that the window can show it.
  using SearchingCallback = std::function<void()>;

  // Reads the entries of a directory scan into `entries` (empty when nothing matches); false,
  // with `error` set, when the directory cannot be read. The platform's scan by default.
  using DirectoryLister =
      std::function<bool(std::string_view pattern, std::uint8_t attributes,
                         std::vector<DirectoryEntry>& entries, ErrorState& error)>;
  static bool ListDirectory(std::string_view pattern, std::uint8_t attributes,
                            std::vector<DirectoryEntry>& entries, ErrorState& error);

  // `tagged_files` is the caller's tagged-file queue, refilled on Ok and emptied on Cancel.
  explicit TagLists(TaggedFileQueue& tagged_files, SearchingCallback searching = {},
                    DirectoryLister lister = ListDirectory);
  // Puts the start directory back if the dialog did not end through Ending.
  ~TagLists();
  TagLists(const TagLists&) = delete;
  TagLists& operator=(const TagLists&) = delete;

  // The dialog's opening: StartDir and CurrentDir from the current directory, then FillLists.
  // A start directory that cannot be read is reported in the result; the lists then hold
  // "../" (unless it is "/") and the no-match line, so the user can browse away or cancel.
  ActionResult Open();

  // The event loop's dispatch of a completed field and the key that completed it.
  // `still_on_list`: whether the focus is still on the list that completed (directory list).
  ActionResult ActOnField(int field, KeyCode key, bool still_on_list = true);

  // Rebuilds the directory and file lists for CurrentDir. On a directory that cannot be read
  // it changes nothing and reports the error.
  ActionResult FillLists();
  // Enters the highlighted directory-list entry. A directory that cannot be entered leaves the
  // lists as they are rebuilt for the directory still current; one that can be entered but
  // not read is left again: the error is reported and the lists and tags stay as they were.
  ActionResult OpenDirectory();
  ActionResult Tag();
  ActionResult Untag();
  ActionResult TagAll();
  ActionResult UntagAll();
  // Ok: with nothing tagged the focus goes to the directory list; otherwise the queue is
  // refilled with whole paths in TaggedList order and the dialog ends.
  ActionResult Confirm();
  // Cancel: empties the queue and ends.
  ActionResult Cancel();
  // Puts StartDir back as the current directory and empties the three lists.
  ActionResult Ending();

  Queue<std::string> DirList;     // directory names, "../" for the parent
  Queue<std::string> FileList;    // file names, or kSearchingText / kNoMatchText
  Queue<TaggedEntry> TaggedList;  // ordered by TagDir, then TagName

  // 1-based highlighted entries of the three lists.
  long DirChoice = 1;
  long FileChoice = 1;
  long TaggedChoice = 1;

  const std::string& CurrentDir() const { return current_dir_; }
  const std::string& StartDir() const { return start_dir_; }

  // The title centred in 64 columns.
  static std::string DialogTitle();
  // The "Directory:" field: CurrentDir in 30 columns, by its end when it is longer.
  std::string DirectoryShown() const;
  // A directory-list or file-list row: the name as shown, cut with "»" to its column.
  static std::string NameRow(std::string_view name);
  // A tagged-list row: the name in 13 columns (cut with "»"), then the whole directory, at
  // least 51 columns.
  static std::string TaggedRow(const TaggedEntry& entry);
  // The widest tagged-list row, how far the list scrolls sideways.
  int TaggedWidth() const;

 private:
  bool AddToFileList(const std::string& name);
  void ClampChoices();

  TaggedFileQueue& tagged_files_;
  SearchingCallback searching_;
  DirectoryLister lister_;
  std::string start_dir_;
  std::string current_dir_;
  bool opened_ = false;
  bool ended_ = false;
};

}  // namespace quillet
