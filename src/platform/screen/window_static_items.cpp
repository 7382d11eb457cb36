/*
 * Draws a window's texts, prompts and boxes on its canvas, and gives a prompt's hot key its field
 * as target. BelongTo links both ways: the prompt keeps the field for ForHotKey and Draw, and the
 * field keeps the prompt so that RedrawWithPrompts repaints it.
 */
#include "platform/screen/window_static_items.h"

namespace quillet {

namespace {
// Code page 437 glyphs of the single-line frame.
constexpr std::uint8_t kTopLeft = 0xDA, kTopRight = 0xBF, kBottomLeft = 0xC0;
constexpr std::uint8_t kBottomRight = 0xD9, kHorizontal = 0xC4, kVertical = 0xB3;
}  // namespace

void TextItem::Draw() {
  for (int r = 0; r < item_.height; ++r)
    canvas_.PutText(item_.row + r, item_.column, item_.text, palette_.Text(FieldState::kNormal));
}

HotKeyTarget PromptItem::ForHotKey(char letter) {
  // HotKey gives an upper-cased letter, so `letter` must be upper case to match. A prompt without
  // a field answers no letter.
  if (owner_ == nullptr || HotKey(item_.text) != letter) return {};
  return {owner_, false, 0};
}

void PromptItem::BelongTo(FieldUnit& field) {
  owner_ = &field;
  field.AddPrompt(*this);
}

void PromptItem::Draw() {
  const bool disabled = owner_ != nullptr && !owner_->Enabled();
  const FieldState state = disabled ? FieldState::kDisabled : FieldState::kNormal;
  canvas_.PutCaption(item_.row, item_.column, CaptionText(item_.text), HotKeyPosition(item_.text),
                     palette_.Text(state), palette_.Hot(state));
}

void BoxItem::Draw() {
  const Attribute c = palette_.Text(FieldState::kNormal);
  const int top = item_.row, left = item_.column;
  // Both edges are inclusive: row 3 with height 5 ends at row 7. The loops below leave out the
  // corners.
  const int bottom = top + item_.height - 1, right = left + item_.width - 1;
  for (int column = left + 1; column < right; ++column) {
    canvas_.Put(top, column, kHorizontal, c);
    canvas_.Put(bottom, column, kHorizontal, c);
  }
  for (int row = top + 1; row < bottom; ++row) {
    canvas_.Put(row, left, kVertical, c);
    canvas_.Put(row, right, kVertical, c);
  }
  canvas_.Put(top, left, kTopLeft, c);
  canvas_.Put(top, right, kTopRight, c);
  canvas_.Put(bottom, left, kBottomLeft, c);
  canvas_.Put(bottom, right, kBottomRight, c);
}

}  // namespace quillet
