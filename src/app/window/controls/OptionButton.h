// An option button of a group: selecting one clears the others of its group.
#pragma once

#include <vector>

#include "app/window/controls/Control.h"

namespace ry {

class OptionButton : public Control {
 public:
  explicit OptionButton(std::string name, int index = -1)
      : Control(ControlKind::OptionButton, std::move(name), index) {}

  std::function<void()> onClick;

  bool value() const { return value_; }

  void joinGroup(std::vector<OptionButton*>* group) { group_ = group; }

  // Selecting from code always raises the click, also when already selected, so code that
  // selects Song mode always runs its click.
  void setValue(bool on) {
    if (on && group_) {
      for (auto* other : *group_)
        if (other != this) other->set(other->value_, false);
    }
    set(value_, on);
    if (on) raise(onClick);
  }

  void userClick() {
    if (enabled()) setValue(true);
  }

 private:
  bool value_ = false;
  std::vector<OptionButton*>* group_ = nullptr;
};

}  // namespace ry
