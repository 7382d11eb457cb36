#include "monkey_driver.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "platform/display/headless_backend.h"
#include "platform/display/keys.h"
#include "platform/output/devices.h"
#include "platform/screen/screen.h"
#include "platform/testing/manual_clock.h"
#include "shell/batch/batch_commands.h"
#include "shell/interactive/globals.h"
#include "shell/interactive/interactive.h"

namespace quillet::monkey {

namespace {

namespace fs = std::filesystem;

// Run as root, the program works with the rights of this user, so that a directory without
// rights is one the program cannot read.
constexpr uid_t kNobody = 65534;

// Calls into the back end without an event in between before the run counts as hung.
constexpr long kStepBudget = 2'000'000;
// Esc presses, once the events are spent, within which the program must have ended.
constexpr int kEscLimit = 400;
// Looks for input that find nothing after one that found an event.
constexpr int kQuietPolls = 8;

// Two sources with embeds, in the shapes the scanner meets: several procedures, an embed in
// an omitted part, an empty procedure, a form feed, a long line, CR-only line ends, code page
// 437 bytes.
constexpr std::string_view kOrders =
    "                     PROGRAM\r\n"
    "                     MAP\r\n"
    "                       PROC(Main)\r\n"
    "                     .\r\n"
    "Main                 PROCEDURE\r\n"
    "  CODE\r\n"
    "  EMBED(~~~~Setup~~~~)\r\n"
    "  OPEN(Orders)\r\n"
    "  ! \x81"
    "ber die Kunden \x94\x84\r\n"
    "  ENDEMBED\r\n"
    "  OMIT('**END**')\r\n"
    "  EMBED(~~~~Old~~~~)\r\n"
    "  SET(Ord:Key)\r\n"
    "  ENDEMBED\r\n"
    "  **END**\r\n"
    "Empty                PROCEDURE\r\n"
    "  CODE\r\n"
    "  RETURN\r\n"
    "\f\r\n"
    "Totals               FUNCTION\r\n"
    "  CODE\r\n"
    "  EMBED(~~~~Sum~~~~)\r\n";

// Line ends are a bare CR here, CRLF in kOrders and a bare LF in InnerSource, so the three sources
// cover all three forms.
std::string CustomersSource() {
  std::string text =
      "                     MEMBER('ORDERS')\r"
      "Browse               PROCEDURE\r"
      "  CODE\r"
      "  EMBED(~~~~Fill~~~~)\r";
  for (int i = 0; i < 90; ++i) text += "  TBL:Number = " + std::to_string(i) + "\r";
  text += "  " + std::string(300, 'X') + "\r";
  text += "  ENDEMBED\r";
  return text;
}

std::string InnerSource() {
  return "Inner                PROCEDURE\n  CODE\n  EMBED(~~~~Inside~~~~)\n  DO Work\n  ENDEMBED\n";
}

// What is typed into entries: the names the destination dialog's entry is given, relative to
// the start directory, and words and page numbers for the viewer's find and go to page.
std::vector<std::string> TypedTexts(const fs::path& tree) {
  // NextEvent picks from this list by a byte modulo its size, so adding, removing or moving a name
  // changes what a kept input types.
  return {
      "Inside",
      "embed",
      "\x81"
      "ber",
      "zzz-not-there",
      "2",
      "0",
      "99999",
      "*.CLA",
      "..",
      "LPT1",
      "lpt2",
      "Com3",
      "LPT1.TXT",
      "../out/REPORT.TXT",
      (tree / "out" / "ABSOLUTE.TXT").string(),
      "../out/Bericht_\xC3\xBC\xE6\x97\xA5.txt",
      "../missing/REPORT.TXT",
      "NEW.TXT",
      "ORDERS.CLA",
      "./ORDERS.CLA",
      "sub/../CUST.CLA",
      (tree / "src" / "lower.cla").string(),
      "SCREEN",
      "screen",
      "CANCEL",
      "",
      "   ",
      "PIPE.CLA",
      "LOOP.CLA",
      "LOCKED.CLA",
      "../out",
      std::string(60, 'N') + ".TXT",
  };
}

// What a run may write: the ports and the default printer, mapped to files here.
std::vector<std::string> PortNames() {
  // Gives 18 names, LPT1 to LPT9 and COM1 to COM9. The constructor of Setup and MakeTree both use
  // them, so each variable names a file that exists.
  std::vector<std::string> names;
  for (const char* prefix : {"LPT", "COM"}) {
    for (char digit = '1'; digit <= '9'; ++digit) names.push_back(std::string(prefix) + digit);
  }
  return names;
}

// What counts as a change between two snapshots: type, permission bits or content. Times and
// owners are not kept, so a file rewritten with the same bytes compares equal, and a directory
// does not change when a child is added.
struct Entry {
  char type = '?';  // f file, d directory, l link, p FIFO
  unsigned mode = 0;
  std::string content;  // a file's bytes, a link's target
  friend bool operator==(const Entry&, const Entry&) = default;
};
using Snapshot = std::map<std::string, Entry>;

// Records the path and everything below it, keyed by the normalised path that DestinationPath also
// produces. It uses lstat so that links are noted and not followed; otherwise the link "again",
// which points to its own directory, would be walked again and again.
void Take(const fs::path& path, Snapshot& snapshot) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return;
  Entry entry;
  entry.mode = st.st_mode & 07777;
  if (S_ISREG(st.st_mode)) {
    entry.type = 'f';
    std::ifstream in(path, std::ios::binary);
    entry.content.assign(std::istreambuf_iterator<char>(in), {});
  } else if (S_ISLNK(st.st_mode)) {
    entry.type = 'l';
    entry.content = fs::read_symlink(path).string();
  } else if (S_ISFIFO(st.st_mode)) {
    // Only the type is noted: opening a FIFO for reading would block until a writer came.
    entry.type = 'p';
  } else if (S_ISDIR(st.st_mode)) {
    entry.type = 'd';
    // A directory that cannot be opened yields no children and is still recorded itself.
    std::error_code ignored;
    for (const auto& child : fs::directory_iterator(path, ignored)) Take(child.path(), snapshot);
  }
  snapshot[path.lexically_normal().string()] = std::move(entry);
}

// Holds the paths and the environment, which are the same for every run, and makes and removes the
// tree, which is not. Drop and Restore must be paired around whatever should act as the
// unprivileged user.
class Setup {
 public:
  Setup() {
    base_ = fuzz::ScratchDirectory() / "monkey";
    fs::create_directories(base_);
    drop_ = geteuid() == 0;
    if (drop_) {
      // The scratch directory is the process's own; the other user must pass through it.
      fuzz::Check(chmod(fuzz::ScratchDirectory().c_str(), 0711) == 0, "chmod of the scratch");
      // MakeTree works as kNobody and has to create the tree inside this directory.
      fuzz::Check(chown(base_.c_str(), kNobody, kNobody) == 0, "chown of the scratch");
    }
    tree_ = base_ / "tree";
    start_ = tree_ / "src";
    // Set once, since the paths stay the same; the directories they name come and go with MakeTree
    // and RemoveTree.
    setenv("CLATMP", (tree_ / "clatmp").c_str(), 1);
    setenv("TMPDIR", (tree_ / "tmp").c_str(), 1);
    setenv("HOME", (tree_ / "home").c_str(), 1);
    for (const std::string& port : PortNames()) {
      setenv(("QUILLET_" + port).c_str(), (tree_ / "ports" / port).c_str(), 1);
    }
    setenv("QUILLET_PRINTER", (tree_ / "ports" / "PRINTER").c_str(), 1);
    names_ = TypedTexts(tree_);
  }

  const fs::path& Tree() const { return tree_; }
  const fs::path& Start() const { return start_; }
  const fs::path& Base() const { return base_; }
  const std::vector<std::string>& Names() const { return names_; }

  // Works with the rights of the unprivileged user until Restore.
  void Drop() const {
    if (!drop_) return;
    // Only the identity for file access changes, so the process stays root and Restore can switch
    // back. On Linux, leaving file system user 0 also suspends root's power to override
    // permissions.
    setfsgid(kNobody);
    setfsuid(kNobody);
  }
  void Restore() const {
    if (!drop_) return;
    setfsuid(0);
    setfsgid(0);
  }

  // Needs the tree to be gone, because mkfifo and create_symlink fail on a name that exists.
  // Everything is made between Drop and Restore, so under root the files belong to kNobody.
  void MakeTree() const {
    Drop();
    const fs::path src = start_;
    fs::create_directories(src / "sub" / "deeper");
    for (const char* dir : {"out", "ports", "clatmp", "tmp", "home"}) {
      fs::create_directories(tree_ / dir);
    }
    fuzz::WriteFile(src / "ORDERS.CLA", kOrders);
    fuzz::WriteFile(src / "CUST.CLA", CustomersSource());
    fuzz::WriteFile(src / "EMPTY.CLA", "");
    // The first 120 bytes break off before the first CODE line, which gives a truncated source.
    fuzz::WriteFile(src / "lower.cla", kOrders.substr(0, 120));
    fuzz::WriteFile(src / "NOTES.TXT", "not a source\n");
    fuzz::WriteFile(src /
                        "\xC3\x9C"
                        "bersicht_\xE6\x97\xA5\xE6\x9C\xAC.CLA",
                    InnerSource());
    fuzz::WriteFile(src / (std::string(200, 'L') + ".CLA"), InnerSource());
    fuzz::WriteFile(src / "sub" / "INNER.CLA", InnerSource());
    fuzz::WriteFile(src / "sub" / "deeper" / "DEEP.CLA", InnerSource());
    // A directory with the name of a source file, so that the extension alone does not tell what
    // can be opened.
    fs::create_directory(src / "LOCKED.CLA");
    fuzz::WriteFile(src / "LOCKED.CLA" / "HIDDEN.CLA", InnerSource());
    fs::create_directory(src / "locked");
    fuzz::Check(mkfifo((src / "PIPE.CLA").c_str(), 0644) == 0, "mkfifo");
    // The two links point to each other, so opening either fails. The next one leads back to src
    // itself, and the last to a name that does not exist.
    fs::create_symlink("LOOP2.CLA", src / "LOOP.CLA");
    fs::create_symlink("LOOP.CLA", src / "LOOP2.CLA");
    fs::create_symlink(".", src / "again");
    fs::create_symlink("NOWHERE.CLA", src / "DANGLING.CLA");
    for (const std::string& port : PortNames()) fuzz::WriteFile(tree_ / "ports" / port, "");
    fuzz::WriteFile(tree_ / "ports" / "PRINTER", "");
    // Rights are taken away last: without them the owner could not have put HIDDEN.CLA inside.
    fs::permissions(src / "LOCKED.CLA", fs::perms::none);
    fs::permissions(src / "locked", fs::perms::none);
    if (drop_) {
      // setfsuid does not report failure, so the dropped rights are proved by trying a directory
      // that must refuse. The probe has to come before Restore.
      DIR* locked = opendir((src / "locked").c_str());
      if (locked != nullptr) closedir(locked);
      fuzz::Check(locked == nullptr, "the unreadable directory can be read");
    }
    Restore();
  }

  void RemoveTree() const {
    std::error_code ignored;
    fs::remove_all(tree_, ignored);
    // The batch report lies beside the tree, not in it, so removing the tree does not take it
    // along and snapshots do not show it.
    fs::remove(base_ / "batch.txt", ignored);
  }

 private:
  fs::path base_, tree_, start_;
  bool drop_ = false;
  std::vector<std::string> names_;
};

// The first call sets the environment variables, so it has to come before the program starts;
// RunOnce makes it at its beginning.
const Setup& TheSetup() {
  static const Setup setup;
  return setup;
}

// Thrown by the exit handler in RunOnce, so that an ending program unwinds to the driver and the
// process lives on for the checks.
struct ProgramEnded {
  int status;
  int signal;
};

std::string Clip(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The headless back end with the events drawn from the input as the program asks for them.
class MonkeyBackend : public HeadlessBackend {
 public:
  explicit MonkeyBackend(fuzz::ByteReader& in) : HeadlessBackend(25), in_(in) {}

  // Draws new events only when the script is used up, then lets the base class hand over the next
  // one. One draw can queue several, such as the letters of a name, and those are delivered
  // without reading more input and without regard to quiet polls.
  bool WaitEvent(InputEvent& event, int timeout_ms) override {
    fuzz::Check(!ended_, "the back end was asked for input after the program ended");
    // The count is shared with Present and cleared only when a call gets as far as the base class.
    // Polls answered with false return earlier, so a loop that does nothing but poll adds up too.
    fuzz::Check(++calls_ < kStepBudget, "hang: no event asked for within the step budget");
    if (ScriptDone()) {
      // Nobody types as fast as the program looks: the looks right after one that found a
      // key find nothing.
      const bool poll = timeout_ms >= 0;
      // After a poll that found an event, the next eight polls that meet an empty script return
      // false, and the ninth may draw again. Waits without a timeout are not held back.
      if (poll && quiet_polls_ > 0) {
        --quiet_polls_;
        return false;
      }
      // While the terminal is too small its notice shows over the window, which still acts.
      const std::string window = Window();
      seen_.insert(window);
      if (AvailableRows() == 0) seen_.insert("too-small notice");
      // Set before the draw because nearly every path below yields an event; the one that finds
      // nothing clears it again.
      if (poll) quiet_polls_ = kQuietPolls;
      if (in_.Empty()) {
        // Counts over the whole run and is not reset when a window closes. The 401st Esc prints
        // the screen and aborts.
        if (++escapes_ > kEscLimit) {
          for (int row = 1; row <= Shown().Rows(); ++row)
            std::fprintf(stderr, "|%s\n", Line(row).c_str());
          fuzz::Check(false, "the program did not end on Esc in " + window);
        }
        Deliver(key::kEsc, window);
      } else if (poll && in_.Byte() < 192) {
        // Values 0 to 191 end up here, three polls in four on random input. A wait without a
        // timeout does not spend this byte, since it must get an event.
        quiet_polls_ = 0;
        return false;  // nothing typed while the program looks
      } else {
        // A blank name from the table types nothing: draw again.
        while (ScriptDone() && !in_.Empty()) NextEvent(window);
        // The bytes may run out while the draws type nothing; Esc then makes sure there is an
        // event to hand over.
        if (ScriptDone()) Deliver(key::kEsc, window);
      }
    }
    calls_ = 0;
    const bool got = HeadlessBackend::WaitEvent(event, timeout_ms);
    if (got && Trace()) {
      std::fprintf(stderr, "monkey: %s %s kind %d key %#x mouse %d at %d,%d signal %d\n",
                   Window().c_str(), timeout_ms >= 0 ? "poll" : "wait",
                   static_cast<int>(event.kind), event.key, static_cast<int>(event.mouse),
                   event.row, event.column, event.signal);
    }
    return got;
  }

  void Present(const CellGrid& grid, int cursor_row, int cursor_column) override {
    fuzz::Check(!ended_, "the screen was drawn after the program ended");
    fuzz::Check(++calls_ < kStepBudget, "hang: drawing without asking for input");
    HeadlessBackend::Present(grid, cursor_row, cursor_column);
  }

  void End() { ended_ = true; }
  // QUILLET_MONKEY_TRACE=1 lists every event handed over, with the window it went to.
  static bool Trace() {
    static const bool trace = std::getenv("QUILLET_MONKEY_TRACE") != nullptr;
    return trace;
  }
  bool MaybeStopped() const { return stopped_; }
  int SignalSent() const { return signal_; }
  // The key that left the too-small notice, or 0.
  KeyCode NoticeLeftWith() const { return notice_left_with_; }
  long Events() const { return events_; }
  const std::set<std::string>& Seen() const { return seen_; }

 private:
  // The window waiting for input, from what was last presented.
  std::string Window() const {
    // The first match wins, so a dialog is named even when text of the main window is still
    // visible around it. A new window belongs before those that can show behind it.
    if (Find("System Status Window").first != 0) return "stop window";
    if (Find("System Information").first != 0) return "system information";
    // Recognised by a frame edge of 53 cells, one \xDB at each end and 51 \xDF between, instead of
    // by a title.
    if (Find("\xDB" + std::string(51, '\xDF') + "\xDB").first != 0) return "message window";
    if (Find("Generating Report").first != 0) return "progress window";
    if (Find("25/50 Mode").first != 0) return "viewer";
    if (Find("Destination:").first != 0) return "destination dialog";
    if (Find("Tagged files").first != 0) return "tag-files dialog";
    // Must stay the same text that RunOnce passes to SetProgramVersion.
    if (Find("Quillet version 1.0").first != 0) return "main window";
    return "unknown";
  }

  void Deliver(KeyCode code, const std::string& window) {
    if (code == key::kEsc && window == "progress window") stopped_ = true;
    // The too-small notice's way out ends the program from any window.
    if (AvailableRows() == 0 && notice_left_with_ == 0 &&
        (code == key::kEsc || code == 'q' || code == 'Q' || code == key::kCtrlC)) {
      notice_left_with_ = code;
    }
    Key(code);
    ++events_;
  }

  // The selector byte chooses the kind: below 110 a useful key, below 140 any key, below 165 a
  // typed name, below 230 the mouse, below 245 a resize, and the rest Enter or, rarely, a signal.
  // Missing bytes read as 0, so an event cut off by the end of the input is still complete. Moving
  // a boundary changes the meaning of kept inputs.
  void NextEvent(const std::string& window) {
    // Esc and Cancel come from the other events often enough; here they would end most runs
    // in the first window.
    static constexpr KeyCode kUseful[] = {
        key::kEnter,
        key::kEnter,
        key::kEnter,
        key::kTab,
        key::kTab,
        key::kShiftTab,
        key::kUp,
        key::kDown,
        key::kDown,
        key::kLeft,
        key::kRight,
        key::kPageUp,
        key::kPageDown,
        key::kHome,
        key::kEnd,
        ' ',
        key::kGreyPlus,
        key::kGreyMinus,
        key::kShiftGreyPlus,
        key::kShiftGreyMinus,
        key::kBackspace,
        key::kDelete,
        key::kInsert,
        key::kF1,
        key::Alt('O'),
        key::Alt('O'),
        key::Alt('T'),
        key::Alt('T'),
        key::Alt('U'),
        key::Alt('A'),
        key::Alt('N'),
        key::Alt('G'),
        key::Alt('M'),
        key::Alt('P'),
        key::Alt('X'),
        key::Alt('F'),
        key::Alt('S'),
        key::Alt('H'),
        'O',
        'H',
        'S',
        key::Alt('A'),
        '/',
        '?',
        'n',
        'N',
        'g',
        ']',
        '[',
        0x06,
        0x07,
        key::kF1 + 2,
        key::kShiftF1 + 2,
    };
    const std::uint8_t selector = in_.Byte();
    if (selector < 110) {
      // Entries repeated in the table are drawn more often; kEnter has three places.
      Deliver(kUseful[in_.Byte() % std::size(kUseful)], window);
    } else if (selector < 140) {
      Deliver(AnyKey(in_.Byte() * 256 + in_.Byte()), window);
    } else if (selector < 165) {
      // One byte serves twice: modulo the list size it picks the name, and its top bit adds Enter.
      // With 32 names, 137 types entry 9, LPT1, and presses Enter, while 9 types the same without
      // it.
      const std::uint8_t pick = in_.Byte();
      const std::string& name = TheSetup().Names()[pick % TheSetup().Names().size()];
      // Without the cast, a byte such as \x81 would become a negative key code where char is
      // signed.
      for (char c : name) Deliver(static_cast<unsigned char>(c), window);
      if (pick & 0x80) Deliver(key::kEnter, window);
    } else if (selector < 230) {
      const std::uint8_t action = in_.Byte();
      int row = 1 + in_.Byte() % Shown().Rows();
      int column = 1 + in_.Byte() % CellGrid::kColumns;
      // Selectors 200 to 229 aim at text, 165 to 199 hit any cell. Two bytes are used so that
      // cells beyond the 256th can be picked.
      if (selector >= 200) TextCell(in_.Byte() * 256 + in_.Byte(), row, column);
      if (action % 7 == 6) {  // a double click as the terminal reports it
        for (MouseAction a :
             {MouseAction::kPress, MouseAction::kRelease, MouseAction::kClick, MouseAction::kPress,
              MouseAction::kRelease, MouseAction::kDoubleClick}) {
          Mouse(a, row, column);
        }
      } else {
        // Action 13 gives 6 modulo 7 and so a double click; action 8 gives 1 there and arrives
        // here as value 2.
        Mouse(static_cast<MouseAction>(action % 6), row, column);
      }
      // Counts once, even for the six reports of a double click.
      ++events_;
    } else if (selector < 245) {
      // Gives 20 to 60 rows and 70 to 120 columns. Resize is told only the rows, so a terminal
      // that is too narrow is passed on as 0 rows.
      const int rows = 20 + in_.Byte() % 41;
      const int columns = 70 + in_.Byte() % 51;
      Resize(columns < CellGrid::kColumns ? 0 : rows);
      ++events_;
    } else if (selector == 255 && in_.Byte() < 24) {
      static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
      // About one selector in 2,700 gets here on random bytes. If 255 is the last byte of the
      // input, the two reads after it give 0 and the signal is SIGINT. The choice is kept because
      // RunOnce compares it with the one the program reports.
      signal_ = kSignals[in_.Byte() % 3];
      Signal(signal_);
      ++events_;
    } else {
      // Reached by selectors 245 to 254, and by 255 when the byte after it is 24 or more.
      Deliver(key::kEnter, window);
    }
  }

  // Every key code the runtime knows.
  static KeyCode AnyKey(int pick) {
    // Built once and holds 324 codes, more than one byte can index, which is why the caller passes
    // two. The order is part of the input format.
    static const std::vector<KeyCode> codes = [] {
      std::vector<KeyCode> all;
      for (KeyCode c = 1; c <= 255; ++c) all.push_back(c);
      for (KeyCode c : {key::kEsc, key::kEnter, key::kTab, key::kGreyMinus, key::kGreyPlus,
                        key::kShiftGreyMinus, key::kShiftGreyPlus, key::kShiftTab, key::kUp,
                        key::kDown, key::kLeft, key::kRight, key::kPageUp, key::kPageDown,
                        key::kHome, key::kEnd, key::kBackspace, key::kDelete, key::kInsert}) {
        all.push_back(c);
      }
      for (int n = 0; n < 12; ++n) {
        all.push_back(key::kF1 + n);
        all.push_back(key::kShiftF1 + n);
      }
      for (char letter = 'A'; letter <= 'Z'; ++letter) all.push_back(key::Alt(letter));
      return all;
    }();
    return codes[static_cast<std::size_t>(pick) % codes.size()];
  }

  // Moves `row`, `column` to a cell showing a letter or digit, where buttons, entries and
  // list lines are.
  void TextCell(int pick, int& row, int& column) const {
    std::vector<std::pair<int, int>> cells;
    for (int r = 1; r <= Shown().Rows(); ++r) {
      for (int c = 1; c <= CellGrid::kColumns; ++c) {
        const std::uint8_t ch = CharAt(r, c);
        if ((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'))
          cells.emplace_back(r, c);
      }
    }
    // On a screen without letters or digits the caller's random position stands.
    if (cells.empty()) return;
    std::tie(row, column) = cells[static_cast<std::size_t>(pick) % cells.size()];
  }

  fuzz::ByteReader& in_;
  long calls_ = 0;
  long events_ = 0;
  int escapes_ = 0;
  int signal_ = 0;
  KeyCode notice_left_with_ = 0;
  bool stopped_ = false;
  bool ended_ = false;
  int quiet_polls_ = 0;
  std::set<std::string> seen_;
};

// The slash at the end keeps a sibling such as "ports2" from matching "ports"; the directory
// itself does not count as under it.
bool Under(const std::string& path, const fs::path& dir) {
  const std::string prefix = dir.lexically_normal().string() + "/";
  return path.compare(0, prefix.size(), prefix) == 0;
}

bool IsPortName(const std::string& name) {
  return !PortDevicePath(name).empty();
}

// The file a FILE destination names, as the snapshot spells it; empty for any other.
std::string DestinationPath(const std::string& destination) {
  const std::string name = Clip(destination);
  if (name.empty() || name == "CANCEL" || name == "SCREEN" || IsPortName(name)) return {};
  // Typed names are relative to the start directory: "../out/REPORT.TXT" becomes the path of
  // out/REPORT.TXT in the tree, without the dots, and so equals the snapshot's key.
  const fs::path path = fs::path(name).is_absolute() ? fs::path(name) : TheSetup().Start() / name;
  return path.lexically_normal().string();
}

// Compares the files themselves, so another spelling or a link to the same file is recognised. If
// the comparison fails, the answer is false.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ignored;
  return fs::equivalent(a, b, ignored);
}

// The batch report of `files` with the same empty-procedure choice.
std::string BatchReport(const std::vector<std::string>& files, bool include_empty) {
  const fs::path out = TheSetup().Base() / "batch.txt";
  std::vector<std::string> args{"-o", out.string()};
  if (include_empty) args.push_back("--include-empty");
  args.push_back("--");
  args.insert(args.end(), files.begin(), files.end());
  // The batch command must read with the same rights as the interactive run, or a file locked to
  // one could show up in the other's report.
  TheSetup().Drop();
  RunReportCommand(args);
  TheSetup().Restore();
  std::ifstream in(out, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Judges a run from its two snapshots: first that only permitted paths changed, then that a
// written destination matches the batch report, and last that no temporary file stayed behind
// without cause. It runs while the start directory is still current.
void CheckRun(const Snapshot& before, const Snapshot& after, const GlobalState& globals,
              const MonkeyBackend& backend, bool interrupted, Figures& figures) {
  const fs::path& tree = TheSetup().Tree();
  const std::string destination = DestinationPath(globals.Destination);
  std::vector<std::string> tagged;
  for (long i = 1; i <= globals.TaggedFiles.Count(); ++i) tagged.push_back(globals.TaggedFiles[i]);

  bool destination_written = false;
  // Also notes that the destination was touched, so both loops over the snapshots must run before
  // destination_written is read.
  auto allowed = [&](const std::string& path) {
    if (Under(path, tree / "clatmp") || Under(path, tree / "ports")) return true;
    if (!destination.empty() && path == destination) {
      destination_written = true;
      return true;
    }
    return false;
  };
  for (const auto& [path, entry] : after) {
    const auto old = before.find(path);
    if (old != before.end() && old->second == entry) continue;
    fuzz::Check(allowed(path), (old == before.end() ? "created: " : "changed: ") + path);
  }
  for (const auto& [path, entry] : before) {
    // A removed destination passes here, but it sets destination_written and then fails the check
    // that it is a file.
    fuzz::Check(after.count(path) != 0 || allowed(path), "removed: " + path);
  }

  if (destination_written) {
    for (const std::string& source : tagged) {
      fuzz::Check(!SameFile(destination, source), "a tagged source was written over: " + source);
    }
    const auto written = after.find(destination);
    fuzz::Check(written != after.end() && written->second.type == 'f',
                "the destination is not a file: " + destination);
    ++figures.file_reports_compared;
    const std::string batch = BatchReport(tagged, globals.SkipEmpty == 0);
    const std::string& report = written->second.content;
    const bool same = report == batch;
    // A stopped run closes its output with the last page filled up by blank lines.
    std::size_t kept = report.size();
    while (kept >= 2 && report.compare(kept - 2, 2, "\r\n") == 0) kept -= 2;
    // A stopped report "A\r\nB\r\n\r\n\r\n" is cut to its first four bytes, "A\r\nB", which must
    // begin the batch report. This counts only for an interrupted run; any other must match byte
    // for byte.
    const bool prefix = kept <= batch.size() && batch.compare(0, kept, report, 0, kept) == 0;
    if (!same && !(interrupted && prefix)) {
      std::size_t at = 0;
      while (at < report.size() && at < batch.size() && report[at] == batch[at]) ++at;
      // Shows 240 bytes from up to 120 before the first difference. The test keeps the unsigned
      // subtraction from wrapping: at 50 it starts at 0, at 500 it starts at 380.
      const std::size_t from = at < 120 ? 0 : at - 120;
      std::fprintf(stderr, "at byte %zu of %zu (batch %zu):\n--- file:\n%s\n--- batch:\n%s\n", at,
                   report.size(), batch.size(), report.substr(from, 240).c_str(),
                   batch.substr(from, 240).c_str());
    }
    fuzz::Check(
        same || (interrupted && prefix),
        "the FILE destination differs from the batch report of the same files: " + destination);
  }

  bool temp_left = false;
  for (const auto& [path, entry] : after) {
    if (Under(path, tree / "clatmp") && entry.type == 'f') temp_left = true;
  }
  // Changes under clatmp are permitted above, so leftovers have to be looked for separately.
  fuzz::Check(!temp_left || backend.MaybeStopped(),
              "a temporary report was left behind without a stopped run");
}

}  // namespace

void RunOnce(const std::uint8_t* data, std::size_t size, Figures* figures) {
  Figures ignored_figures;
  Figures& fig = figures ? *figures : ignored_figures;
  const Setup& setup = TheSetup();
  setup.RemoveTree();
  setup.MakeTree();
  Snapshot before;
  Take(setup.Tree(), before);
  fuzz::Check(chdir(setup.Start().c_str()) == 0, "chdir to the tree");

  fuzz::ByteReader in(data, size);
  auto globals = std::make_unique<GlobalState>();
  InitialiseGlobals(*globals);
  MonkeyBackend backend(in);
  ManualClock clock;
  int status = 0, signal = 0;
  bool by_handler = false;
  {
    Screen screen(backend, clock);
    screen.SetProgramVersion("Quillet version 1.0");
    setup.Drop();
    try {
      RunMainThenStop(
          screen, *globals, [&backend] { backend.Stop(); },
          [&backend](int s, int sig) {
            backend.End();
            throw ProgramEnded{s, sig};
          });
      fuzz::Check(screen.CurrentWindow() == nullptr, "a window was left open at the end");
    } catch (const ProgramEnded& ended) {
      by_handler = true;
      status = ended.status;
      signal = ended.signal;
    }
    setup.Restore();
  }
  backend.End();
  fuzz::Check(backend.Modes() == TerminalModes{},
              "the terminal was not given back as found: " + Describe(backend.Modes()));

  if (by_handler) {
    const bool halted = status == 1 && signal == 0;
    const bool signalled = signal != 0 && signal == backend.SignalSent() && status == 128 + signal;
    const KeyCode left_with = backend.NoticeLeftWith();
    const bool left_notice = left_with == key::kCtrlC
                                 ? status == 128 + SIGINT && signal == SIGINT
                                 : left_with != 0 && status == 0 && signal == 0;
    fuzz::Check(halted || signalled || left_notice,
                "the program ended with an undocumented status " + std::to_string(status) +
                    " (signal " + std::to_string(signal) + ", sent " +
                    std::to_string(backend.SignalSent()) + ")");
  }
  std::error_code error;
  fuzz::Check(fs::current_path(error) == setup.Start(), "the start directory was not kept");

  Snapshot after;
  Take(setup.Tree(), after);
  CheckRun(before, after, *globals, backend, by_handler || backend.MaybeStopped(), fig);
  fuzz::Check(chdir(setup.Base().c_str()) == 0, "chdir back");
  setup.RemoveTree();

  ++fig.runs;
  for (const std::string& window : backend.Seen()) ++fig.windows[window];
  fig.events += backend.Events();
  ++fig.statuses[status];
}

}  // namespace quillet::monkey
