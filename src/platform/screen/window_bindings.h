// What the window layer's fields show and edit: a list's rows (ListSource, QueueList) and a
// text variable (TextBinding, BindText).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/base/fixed_text.h"
#include "platform/base/queues.h"

namespace quillet {

// What a list shows: entry `position` (1-based) as text. The text may point into `scratch` or
// into the entry itself, so a long list is drawn without copying it.
class ListSource {
 public:
  virtual ~ListSource() = default;
  virtual long Count() const = 0;
  virtual std::string_view Row(long position, std::string& scratch) const = 0;
  // The widest row, how far the list scrolls sideways; 0 = the width its table gives.
  virtual int Width() const { return 0; }
};

// A list over a Queue. Entries that are std::string or FixedText show as they are; any other
// entry type needs `format`, which may build the row in the scratch text.
template <typename Entry>
class QueueList : public ListSource {
 public:
  using Format = std::function<std::string_view(const Entry&, std::string& scratch)>;
  explicit QueueList(const Queue<Entry>& queue, Format format = {})
      : queue_(queue), format_(std::move(format)) {}
  long Count() const override { return queue_.Count(); }
  std::string_view Row(long position, std::string& scratch) const override {
    const Entry& entry = queue_[position];
    if (format_) return format_(entry, scratch);
    if constexpr (std::is_convertible_v<const Entry&, std::string_view>) {
      return entry;
    } else if constexpr (requires { entry.View(); }) {
      return entry.View();
    } else {
      return {};
    }
  }

 private:
  const Queue<Entry>& queue_;
  Format format_;
};

// A field's link to a text variable: how to read it and how to store an edit or a pick.
struct TextBinding {
  std::function<std::string()> get;
  std::function<void(std::string_view)> set;
};
inline TextBinding BindText(std::string& text) {
  return {[&text] { return text; }, [&text](std::string_view v) { text.assign(v); }};
}
template <std::size_t N>
TextBinding BindText(FixedText<N>& text) {
  return {[&text] { return std::string(text.View()); }, [&text](std::string_view v) { text = v; }};
}

}  // namespace quillet
