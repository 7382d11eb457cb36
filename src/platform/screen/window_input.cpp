// The window's keys and mouse: what the focused field does not take, the window takes (Tab,
// the buttons' own keys, hot keys, Enter to the next field, Esc).
#include "platform/base/fixed_text.h"
#include "platform/screen/screen.h"
#include "platform/screen/window_layer.h"
#include "platform/screen/window_unit.h"

namespace quillet {

namespace {

constexpr int kWheelStep = 3;

// Terminals seldom tell the keypad's grey keys from the main keyboard's.
KeyCode GreyKeyOf(KeyCode code) {
  switch (code) {
    case '+':
      return key::kGreyPlus;
    case '-':
      return key::kGreyMinus;
    case '*':
      return key::kShiftGreyPlus;
    case '/':
      return key::kShiftGreyMinus;
    default:
      return code;
  }
}

}  // namespace

AcceptResult Window::Accept() {
  AcceptResult result;
  if (TakeFromPass(result) || !open_) return result;
  for (;;) {
    if (std::optional<AcceptResult> done = AcceptEvent(screen_.WaitInput())) return *done;
  }
}

std::optional<AcceptResult> Window::AcceptEvent(const InputEvent& event) {
  if (!open_) return std::nullopt;
  EnsureFocus();
  AcceptResult result;
  bool completed = false;
  if (event.kind == InputEvent::Kind::kKey) {
    screen_.SetLastKey(event.key);
    completed = HandleKey(event.key, result);
  } else if (event.kind == InputEvent::Kind::kMouse) {
    completed = HandleMouse(event, result);
  }
  if (completed) return result;
  UpdateCursor();
  return std::nullopt;
}

bool Window::TakeFromPass(AcceptResult& result) {
  if (!passing_) return false;
  result.field = pass_.front()->Id();
  pass_.erase(pass_.begin());
  result.key = screen_.LastKey();
  if (pass_.empty()) {
    passing_ = false;
    pass_done_ = true;
  }
  return true;
}

bool Window::HandleKey(KeyCode code, AcceptResult& result) {
  if (!HasTextField()) code = GreyKeyOf(code);
  if (code == key::kTab || code == key::kShiftTab) return HandleTab(code, result);
  if (focus_ != nullptr) {
    const Outcome outcome = focus_->Key(code);
    if (outcome.kind != Outcome::Kind::kIgnored) return Finish(*focus_, outcome, result);
  }
  if (FieldUnit* button = ButtonWithKey(code)) return Press(*button, 0, code, result);
  if (const HotKeyTarget target = HotKeyFor(HotLetter(code)); target.field != nullptr) {
    if (target.press) return Press(*target.field, target.part, code, result);
    SetFocus(target.field);  // a prompt's hot key
    return false;
  }
  if (code == key::kEnter) {
    if (FieldUnit* next = NextFocus(focus_, 1)) SetFocus(next);
    return false;
  }
  return code == key::kEsc && Complete(focus_, code, result);
}

bool Window::HandleTab(KeyCode code, AcceptResult& result) {
  FieldUnit* old = focus_;
  const bool edited = old != nullptr && old->Edited();
  if (FieldUnit* next = NextFocus(focus_, code == key::kTab ? 1 : -1)) SetFocus(next);
  return edited && Complete(old, code, result);
}

FieldUnit* Window::ButtonWithKey(KeyCode code) const {
  for (FieldUnit* f : fields_) {
    if (f->OwnKey() != key::kNone && f->OwnKey() == code && f->Enabled()) return f;
  }
  return nullptr;
}

// Alt and the letter always; the letter alone where typing means nothing and the window lets it.
char Window::HotLetter(KeyCode code) const {
  if (key::IsAlt(code)) return static_cast<char>(code - key::kAltBase);
  if (table_.hot_keys_need_alt) return 0;
  const bool typing = focus_ != nullptr && (focus_->TakesText() || focus_->TakesTypeAhead());
  if (typing || code <= 0 || code >= 0x80) return 0;
  const char letter = UpperAscii(static_cast<char>(code));
  return letter >= 'A' && letter <= 'Z' ? letter : 0;
}

// The first item, in item order, whose hot key is `letter` and whose field can take the focus;
// none for letter 0.
HotKeyTarget Window::HotKeyFor(char letter) const {
  if (letter == 0) return {};
  for (const auto& unit : units_) {
    const HotKeyTarget target = unit->ForHotKey(letter);
    if (CanFocus(target.field)) return target;
  }
  return {};
}

FieldUnit* Window::FieldHit(int row, int column) const {
  for (FieldUnit* f : fields_) {
    if (CanFocus(f) && f->Hit(row, column)) return f;
  }
  return nullptr;
}

bool Window::HandleMouse(const InputEvent& event, AcceptResult& result) {
  if (event.mouse == MouseAction::kRelease) return false;
  const int row = event.row - top_ + 1, column = event.column - left_ + 1;
  FieldUnit* hit = FieldHit(row, column);
  if (event.mouse == MouseAction::kWheelUp || event.mouse == MouseAction::kWheelDown)
    return HandleWheel(hit, event.mouse, result);
  if (hit == nullptr) return false;
  SetFocus(hit);
  return Finish(*hit, hit->Click(row, column, event.mouse), result);
}

// The wheel scrolls the list under the mouse and gives it the focus, so that what Enter does
// next is what the user sees; away from a list it scrolls the focused list.
bool Window::HandleWheel(FieldUnit* hit, MouseAction action, AcceptResult& result) {
  const bool up = action == MouseAction::kWheelUp;
  for (FieldUnit* target : {hit, focus_}) {
    if (target == nullptr) continue;
    const Outcome outcome =
        target->Wheel(up ? -kWheelStep : kWheelStep, up ? key::kUp : key::kDown);
    if (outcome.kind == Outcome::Kind::kIgnored) continue;
    SetFocus(target);
    return Finish(*target, outcome, result);
  }
  return false;
}

bool Window::Press(FieldUnit& field, int part, KeyCode code, AcceptResult& result) {
  SetFocus(&field);
  return Finish(field, field.Press(part, code), result);
}

// True when the outcome completed `field`; `result` then says so.
bool Window::Finish(FieldUnit& field, const Outcome& outcome, AcceptResult& result) {
  if (outcome.kind != Outcome::Kind::kCompleted) return false;
  if (outcome.move_on) {
    field.StoreEdit();
    if (FieldUnit* next = NextFocus(&field, 1)) SetFocus(next);
  }
  return Complete(&field, outcome.key, result);
}

bool Window::Complete(FieldUnit* field, KeyCode code, AcceptResult& result) {
  result.field = field != nullptr ? field->Id() : 0;
  result.key = code;
  result.choice = field != nullptr ? field->Choice() : 0;
  screen_.SetLastKey(code);
  UpdateCursor();
  return true;
}

}  // namespace quillet
