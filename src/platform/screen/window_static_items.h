// The items that are not fields: a text, a prompt (the caption of the field after it, with a hot
// key that focuses that field) and a box (a single-line frame).
#pragma once

#include "platform/screen/window_unit.h"

namespace quillet {

// A fixed text, repeated on each of its rows.
class TextItem : public ItemUnit {
 public:
  using ItemUnit::ItemUnit;

 protected:
  void Draw() override;
};

// Shown disabled while its field is; its hot key focuses the field.
class PromptItem : public ItemUnit {
 public:
  using ItemUnit::ItemUnit;
  HotKeyTarget ForHotKey(char letter) override;
  void BelongTo(FieldUnit& field) override;

 protected:
  void Draw() override;

 private:
  FieldUnit* owner_ = nullptr;
};

class BoxItem : public ItemUnit {
 public:
  using ItemUnit::ItemUnit;

 protected:
  void Draw() override;
};

}  // namespace quillet
