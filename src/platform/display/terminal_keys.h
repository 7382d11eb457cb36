// Turning what curses reads from the terminal (characters, its key codes, and escape
// sequences it does not know) into the runtime's key codes and mouse actions.
#pragma once

#include <deque>
#include <optional>
#include <span>
#include <string>

#include "platform/display/backend.h"
#include "platform/display/keys.h"

namespace quillet {

// One item as curses delivers it: a Unicode character or one of its function-key codes.
struct TerminalInput {
  bool function_key = false;
  int code = 0;
  // The curses name of a function key; keys without a fixed code (Ctrl or Alt with an arrow)
  // are known only by it.
  std::string name;
  friend bool operator==(const TerminalInput&, const TerminalInput&) = default;
};

class TerminalInputSource {
 public:
  virtual ~TerminalInputSource() = default;
  // The next item that has already arrived, without waiting; nothing when none has.
  virtual std::optional<TerminalInput> NextWaiting() = 0;
};

// Keypad sequences that terminfo entries often leave out; each is given to curses as a key of
// its own (`code`) and also recognised when it arrives as plain characters.
struct KeypadSequence {
  const char* bytes;
  int code;
  KeyCode key;
};
std::span<const KeypadSequence> KeypadSequences();

class KeyDecoder {
 public:
  explicit KeyDecoder(TerminalInputSource& source) : source_(source) {}

  // The next item: one that Decode read too far, else the next waiting one.
  std::optional<TerminalInput> Next();
  // The key that `first` begins. An escape sequence's remaining bytes are taken from input that
  // has already arrived: Esc with nothing after it is the Esc key, Esc followed at once by a
  // letter or digit is Alt with it. Input that is no key of the runtime gives kNone.
  KeyCode Decode(const TerminalInput& first);
  // Whether Decode read ahead input that Next has not handed out yet.
  bool HasReadAhead() const { return !pending_.empty(); }

 private:
  KeyCode DecodeCharacter(int character);
  KeyCode DecodeEscape();
  KeyCode DecodeControlSequence();
  KeyCode DecodeKeypadSequence();
  void PutBack(TerminalInput input) { pending_.push_front(std::move(input)); }

  TerminalInputSource& source_;
  std::deque<TerminalInput> pending_;
};

// The runtime's key for a curses function-key code (and its name); kNone when it has none.
KeyCode KeyForFunctionKey(int code, const std::string& name);

// The action of a curses mouse event's button state; nothing for events the runtime ignores
// (buttons other than the left one and the wheel).
std::optional<MouseAction> MouseActionFor(unsigned long button_state);

// Tells a double click from two clicks: a second press or click on the same cell within
// `interval_ms` of the first. Curses' own detection merges two quick clicks on different cells
// into one double click on the second and loses the first, so the back end asks curses for
// plain presses and decides here.
class DoubleClickDetector {
 public:
  static constexpr long kIntervalMs = 400;
  // The action to report for `action` at `row`, `column` at time `now_ms`.
  MouseAction Classify(MouseAction action, int row, int column, long now_ms);

 private:
  bool armed_ = false;
  int row_ = 0, column_ = 0;
  long time_ms_ = 0;
};

}  // namespace quillet
