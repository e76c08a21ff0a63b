// A menu or menu item; "-" as caption makes a separator.
#pragma once

#include <memory>
#include <vector>

#include "app/window/controls/Control.h"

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
  // The command's name in the keyboard listing when the caption changes with the state (Undo
  // names the step it would take); "" lists the caption.
  std::string commandName;
  // An option shown with a tick; its click is still the handler's to turn it on or off.
  bool checkable = false;
  bool checked = false;

  // Changes that the view must show at once (the menu may be open).
  void setEnabled(bool on) {
    if (enabled == on) return;
    enabled = on;
    if (observer) observer();
  }
  void setChecked(bool on) {
    if (checked == on) return;
    checked = on;
    if (observer) observer();
  }

  std::vector<MenuItem*>& items() { return items_; }
  void add(MenuItem* item) {
    items_.push_back(item);
    if (observer) observer();
  }

  // Empties a submenu whose items the program makes as it goes (recent files); the items stay
  // owned by whoever made them.
  void clearItems() {
    items_.clear();
    if (observer) observer();
  }

  std::function<void()> onClick;
  // Raised just before a submenu opens, so what it shows can be brought up to date.
  std::function<void()> onOpen;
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
