// The list shared by drop-down choosers and list boxes: items, the selected index, and the click
// that setting the index raises.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/window/controls/Control.h"

namespace ry {

class ListControl : public Control {
 public:
  using Control::Control;

  std::function<void()> onClick;

  const std::vector<std::string>& items() const { return items_; }
  int listCount() const { return static_cast<int>(items_.size()); }
  int listIndex() const { return index_; }
  std::string selectedText() const { return index_ >= 0 ? items_[index_] : std::string(); }
  // Counts the changes of the items, so a view can tell that they changed without comparing them.
  std::uint64_t itemsRevision() const { return itemsRevision_; }

  // Sorted lists insert in order; the program's long kit names are sorted already.
  void addItem(const std::string& text) {
    if (sorted) {
      items_.insert(std::upper_bound(items_.begin(), items_.end(), text), text);
    } else {
      items_.push_back(text);
    }
    ++itemsRevision_;
    changed();
  }
  // Many items at once, in one change: the view takes the whole list once, not once per item.
  void addItems(const std::vector<std::string>& texts) {
    if (texts.empty()) return;
    items_.reserve(items_.size() + texts.size());
    for (const std::string& text : texts) {
      if (sorted) {
        items_.insert(std::upper_bound(items_.begin(), items_.end(), text), text);
      } else {
        items_.push_back(text);
      }
    }
    ++itemsRevision_;
    changed();
  }
  void removeItem(int i) {
    if (i < 0 || i >= listCount()) return;
    items_.erase(items_.begin() + i);
    if (index_ == i) {
      index_ = -1;
    } else if (index_ > i) {
      --index_;
    }
    ++itemsRevision_;
    changed();
  }
  // New texts for the same number of items (a kit's names), in the order given: the selection
  // stays and nothing is raised.
  void replaceItems(const std::vector<std::string>& texts) {
    if (texts.size() != items_.size() || texts == items_) return;
    items_ = texts;
    ++itemsRevision_;
    changed();
  }
  // Emptying a list leaves it without a selection and raises nothing.
  void clear() {
    items_.clear();
    index_ = -1;
    ++itemsRevision_;
    changed();
  }

  // From code: raises the click every time, even for the index already selected (see
  // CheckBox::setValue) and for -1, no selection. An index outside the list is ignored.
  void setListIndex(int i) {
    if (i < -1 || i >= listCount()) return;
    set(index_, i);
    raise(onClick);
  }

  void userSelect(int i) {
    if (!enabled()) return;
    setListIndex(i);
    if (i >= 0 && listIndex() == i) raise(onUserChoice, i);
  }

  // After the click of a choice the user made (never one made by code).
  std::function<void(int index)> onUserChoice;

  bool sorted = false;

 private:
  std::vector<std::string> items_;
  int index_ = -1;
  std::uint64_t itemsRevision_ = 0;
};

class ComboBox : public ListControl {
 public:
  explicit ComboBox(std::string name, int index = -1)
      : ListControl(ControlKind::ComboBox, std::move(name), index) {}
  bool editable = false;  // a drop-down with a text field of its own

  // The user moves through the open list: entry i is highlighted, nothing is chosen yet.
  std::function<void(int index)> onHighlight;
  void userHighlight(int i) {
    if (enabled() && i >= 0 && i < listCount()) raise(onHighlight, i);
  }
};

class ListBox : public ListControl {
 public:
  explicit ListBox(std::string name, int index = -1)
      : ListControl(ControlKind::ListBox, std::move(name), index) {}

  std::function<void(int keyCode)> onKeyDown;

  void userKeyDown(int keyCode) {
    if (enabled()) raise(onKeyDown, keyCode);
  }
};

}  // namespace ry
