// Keys typed with the focus in the wrong place, in the two dialogs where names are typed: a name
// or a stray letter on any field prints nothing, drops no tag and leaves the dialog open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "embeds/destination/destination.h"
#include "platform/testing/screen_testing.h"
#include "select/select_testing.h"
#include "select/tag_files.h"

namespace quillet {
namespace {

enum class Dialog { kDestination, kTagFiles };

struct Slip {
  const char* focus;  // where the focus is when the keys are typed
  Dialog dialog;
  std::vector<KeyCode> to_focus;  // keys that put the focus there
  const char* typed;
};

std::vector<Slip> Slips() {
  const std::vector<KeyCode> file_radio(8, key::kRight);  // LPT1 .. FILE, highlighted only
  std::vector<Slip> slips;
  for (const char* typed : {"report.txt", "c", "o", "n", "a", "t", "u", "x"}) {
    slips.push_back({"the device group on LPT1", Dialog::kDestination, {}, typed});
    slips.push_back({"the FILE radio, not picked", Dialog::kDestination, file_radio, typed});
    slips.push_back({"Ok", Dialog::kDestination, {key::kTab, key::kTab}, typed});
    slips.push_back({"Cancel", Dialog::kDestination, {key::kTab, key::kTab, key::kTab}, typed});
    slips.push_back({"the directory list", Dialog::kTagFiles, {key::kShiftTab}, typed});
    slips.push_back({"the file list", Dialog::kTagFiles, {}, typed});
    slips.push_back({"the tagged list", Dialog::kTagFiles, {key::kTab}, typed});
    slips.push_back({"Tag, after Enter on a file", Dialog::kTagFiles, {key::kEnter}, typed});
    for (int tabs = 2; tabs <= 7; ++tabs) {  // Tag, Untag, Tag All, Untag All, Ok, Cancel
      slips.push_back(
          {"a button", Dialog::kTagFiles, std::vector<KeyCode>(tabs, key::kTab), typed});
    }
  }
  return slips;
}

class KeySlipsTest : public InMemoryTreeTest {};

TEST_F(KeySlipsTest, ALetterAloneNeverPressesAButtonInTheDialogs) {
  MakeFiles(".", {"custom.cla", "nota.cla", "orders.cla"});
  for (const Slip& slip : Slips()) {
    SCOPED_TRACE(std::string(slip.focus) + ", typed \"" + slip.typed + "\"");
    HeadlessScreen h;
    bool open_after = false;
    if (slip.dialog == Dialog::kDestination) {
      for (KeyCode k : slip.to_focus) h.backend.Key(k);
      h.backend.Keys(slip.typed);
      h.backend.Step([&] { open_after = h.backend.Find("Destination:").first != 0; });
      h.backend.Key(key::kEsc);
      std::string Destination;
      SelectDestination(h.screen, Destination);
      EXPECT_EQ(Destination, "CANCEL");  // neither Ok nor a device: nothing would print
    } else {
      h.backend.Key(' ');  // tags custom.cla, the first file
      for (KeyCode k : slip.to_focus) h.backend.Key(k);
      h.backend.Keys(slip.typed);
      h.backend.Step([&] {
        open_after = h.backend.Find("Tag Files for Processing").first != 0;
        EXPECT_EQ(h.backend.TextAt(8, 51, 10), "custom.cla");  // the tag is kept
      });
      h.backend.Key(key::Alt('o'));
      TaggedFileQueue queue;
      TagFiles(h.screen, queue, [](std::string_view, std::string_view, std::string_view) {});
      ASSERT_EQ(queue.Count(), 1);
      EXPECT_EQ(queue[1], Root() + "custom.cla");
    }
    EXPECT_TRUE(open_after);
    EXPECT_TRUE(h.backend.ScriptDone());
  }
}

TEST_F(KeySlipsTest, AltAndTheLetterStillPressTheButtons) {
  MakeFiles(".", {"custom.cla"});
  struct Case {
    Dialog dialog;
    KeyCode key;
    const char* destination;  // the destination dialog's result
    long tagged;              // the tag-files dialog's queue
  } cases[] = {
      {Dialog::kDestination, key::Alt('c'), "CANCEL", 0},
      {Dialog::kDestination, key::Alt('o'), "", 0},
      {Dialog::kTagFiles, key::Alt('c'), "", 0},
      {Dialog::kTagFiles, key::Alt('o'), "", 1},
  };
  for (const Case& c : cases) {
    HeadlessScreen h;
    if (c.dialog == Dialog::kDestination) {
      h.backend.Key(c.key);
      std::string Destination;
      SelectDestination(h.screen, Destination);
      EXPECT_EQ(Destination, c.destination);
    } else {
      h.backend.Key(' ');
      h.backend.Key(c.key);
      TaggedFileQueue queue;
      TagFiles(h.screen, queue, [](std::string_view, std::string_view, std::string_view) {});
      EXPECT_EQ(queue.Count(), c.tagged);
    }
    EXPECT_TRUE(h.backend.ScriptDone());
  }
}

}  // namespace
}  // namespace quillet
