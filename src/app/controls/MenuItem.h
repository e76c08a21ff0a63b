// A menu or menu item; "-" as caption makes a separator.
#pragma once

#include <memory>
#include <vector>

#include "app/controls/Control.h"

namespace ry {

class MenuItem {
 public:
  MenuItem(std::string name, std::string caption, int index = -1)
      : name_(std::move(name)), caption_(std::move(caption)), index_(index) {}

  const std::string& name() const { return name_; }
  int index() const { return index_; }
  const std::string& caption() const { return caption_; }
  void setCaption(const std::string& c) {
    caption_ = c;
    if (observer) observer();
  }
  bool isSeparator() const { return caption_ == "-"; }

  bool enabled = true;
  bool visible = true;  // the pad menu never shows in the menu bar
  // Keys that choose the item from anywhere in the window, written as "Ctrl+Shift+Z".
  std::vector<std::string> shortcuts;

  std::vector<MenuItem*>& items() { return items_; }
  void add(MenuItem* item) {
    items_.push_back(item);
    if (observer) observer();
  }

  std::function<void()> onClick;
  std::function<void()> observer;  // the view's hook

  void click() { raise(onClick); }
  void userClick() {
    if (enabled) raise(onClick);
  }

 private:
  std::string name_;
  std::string caption_;
  int index_;
  std::vector<MenuItem*> items_;
};

}  // namespace ry
