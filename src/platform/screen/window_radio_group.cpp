/*
 * Draws and drives a set of radios that share one bound text. Which radio is picked is not stored
 * here: each drawing compares the captions with the bound text, so a change made elsewhere shows
 * at the next Draw. The field itself keeps only the focused radio, which the arrows and letters
 * move without touching the text. Space, Enter and clicks all go through Press, which alone writes
 * the text.
 */
#include "platform/screen/window_radio_group.h"

#include <cstdlib>
#include <string>

#include "platform/base/fixed_text.h"

namespace quillet {

namespace {
constexpr std::uint8_t kRadioMark = 0x07;
constexpr std::uint8_t kFocusMark = 0x10;  // "\x10" in code page 437: a pointer to the right
}  // namespace

// Either half of the binding may be empty: without `get` no radio is marked, and without `set` a
// pick only moves the focus.
bool RadioGroupField::Bind(TextBinding text) {
  text_ = std::move(text);
  return true;
}

// The first radio with the letter wins. The index returned counts as Press's `part` does.
HotKeyTarget RadioGroupField::ForHotKey(char letter) {
  for (int k = 0; k < Count(); ++k) {
    if (HotKey(item_.radios[static_cast<std::size_t>(k)].text) == letter) return {this, true, k};
  }
  return {};
}

void RadioGroupField::Draw() {
  // Read once, so that all radios are drawn against the same value. Radios with equal captions are
  // marked together.
  const std::string value = text_.get ? std::string(Clipped(text_.get())) : std::string();
  for (int k = 0; k < Count(); ++k) DrawRadio(k, value);
}

void RadioGroupField::DrawRadio(int index, std::string_view value) {
  const RadioItem& radio = item_.radios[static_cast<std::size_t>(index)];
  std::string shown = "( ) " + CaptionText(radio.text);
  // Index 1 is the blank between the brackets. An empty value marks nothing, not even a radio with
  // an empty caption.
  if (!value.empty() && value == CaptionText(radio.text)) shown[1] = static_cast<char>(kRadioMark);
  FieldState state = State();
  // The group's focused state applies to one radio only; its other states colour all of them.
  if (state == FieldState::kFocused && index != focused_radio_) state = FieldState::kNormal;
  if (item_.marks_focus) {
    const bool marked = State() == FieldState::kFocused && index == focused_radio_;
    // Uses the cell left of the radio, which the layout must keep free. The blank wipes the
    // pointer from a radio that has lost the focus.
    canvas_.Put(RowOf(radio), radio.column - 1, marked ? kFocusMark : ' ', palette_.Text(state));
  }
  // The position counts within the caption, so it is shifted past the mark in front; -1 stands for
  // no hot key.
  const int hot = HotKeyPosition(radio.text);
  canvas_.PutCaption(RowOf(radio), radio.column, shown, hot < 0 ? -1 : hot + kMarkWidth,
                     palette_.Text(state), palette_.Hot(state));
}

// Up and Down go by rows where the radios stand on several: the one nearest in column on the
// row above or below, staying put at the top and bottom. On one row they step as Left and Right.
int RadioGroupField::RadioByRow(int step) const {
  const RadioItem& from = item_.radios[static_cast<std::size_t>(focused_radio_)];
  int best = -1, best_row = 0, best_distance = 0;
  for (int k = 0; k < Count(); ++k) {
    const RadioItem& radio = item_.radios[static_cast<std::size_t>(k)];
    const int row = RowOf(radio), distance = std::abs(radio.column - from.column);
    // Multiplying by the step lets one test serve both directions: going up from row 5, row 3
    // gives -2 * -1 = 2 and stays in, while rows 5 and 6 are skipped.
    if ((row - RowOf(from)) * step <= 0) continue;
    const bool nearer_row = best < 0 || (row - best_row) * step < 0;
    // A nearer row beats any column distance. On an equal distance the earlier radio stays.
    if (nearer_row || (row == best_row && distance < best_distance)) {
      best = k;
      best_row = row;
      best_distance = distance;
    }
  }
  return best < 0 ? focused_radio_ : best;
}

bool RadioGroupField::OnOneRow() const {
  for (const RadioItem& radio : item_.radios) {
    if (RowOf(radio) != RowOf(item_.radios.front())) return false;
  }
  return true;
}

// The next radio after the focused one whose caption starts with the letter, round to the first.
int RadioGroupField::RadioByLetter(char letter) const {
  for (int step = 1; step <= Count(); ++step) {
    // With 4 radios and the focus on 2, the order is 3, 0, 1, 2, so the focused one is tried last.
    const int k = (focused_radio_ + step) % Count();
    const std::string caption = CaptionText(item_.radios[static_cast<std::size_t>(k)].text);
    if (!caption.empty() && UpperAscii(caption.front()) == letter) return k;
  }
  return focused_radio_;
}

Outcome RadioGroupField::Key(KeyCode code) {
  const int n = Count();
  // The code below divides by n and indexes the focused radio, so an empty group must leave here.
  if (n == 0) return Outcome::Ignored();
  const bool vertical = code == key::kUp || code == key::kDown;
  if (vertical && !OnOneRow()) {
    focused_radio_ = RadioByRow(code == key::kUp ? -1 : 1);
    Redraw();
    return Outcome::Handled();
  }
  if (vertical || code == key::kLeft || code == key::kRight) {
    const int step = (code == key::kLeft || code == key::kUp) ? -1 : 1;
    // Adding n keeps the left side from going negative: with 3 radios, Left from 0 gives (0 - 1 +
    // 3) % 3 = 2.
    focused_radio_ = (focused_radio_ + step + n) % n;
    Redraw();
    return Outcome::Handled();
  }
  if (code == ' ' || code == key::kEnter) return Press(focused_radio_, code);
  // Completes without Press, so the text keeps its value wherever the focus has moved.
  if (code == key::kEsc) return Outcome::Completed(code);
  if (item_.type_ahead && code > 0 && code < 0x80) {
    const char letter = UpperAscii(static_cast<char>(code));
    if (letter >= 'A' && letter <= 'Z') {
      focused_radio_ = RadioByLetter(letter);
      Redraw();
      return Outcome::Handled();  // taken, so that no letter alone reaches a button
    }
  }
  return Outcome::Ignored();
}

// A part out of range, such as RadioAt's -1, changes neither focus nor text but still completes.
// The text is set before Redraw because drawing reads the mark from it.
Outcome RadioGroupField::Press(int part, KeyCode code) {
  if (part >= 0 && part < Count()) {
    focused_radio_ = part;
    if (text_.set) text_.set(CaptionText(item_.radios[static_cast<std::size_t>(part)].text));
  }
  Redraw();
  return Outcome::Completed(code);
}

// The mark and the whole caption count as the radio, but not the focus pointer's cell to its left.
int RadioGroupField::RadioAt(int row, int column) const {
  for (int k = 0; k < Count(); ++k) {
    const RadioItem& radio = item_.radios[static_cast<std::size_t>(k)];
    const int width = kMarkWidth + static_cast<int>(CaptionText(radio.text).size());
    if (row == RowOf(radio) && column >= radio.column && column < radio.column + width) return k;
  }
  return -1;
}

bool RadioGroupField::Hit(int row, int column) const {
  return RadioAt(row, column) >= 0;
}

// Single and double clicks act alike: both pick the radio and complete.
Outcome RadioGroupField::Click(int row, int column, MouseAction /*action*/) {
  return Press(RadioAt(row, column), key::kMouseClick);
}

}  // namespace quillet
