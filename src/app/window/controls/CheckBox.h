// A check box with the values 0 (clear) and 1 (ticked).
#pragma once

#include "app/window/controls/Control.h"

namespace ry {

class CheckBox : public Control {
 public:
  explicit CheckBox(std::string name, int index = -1)
      : Control(ControlKind::CheckBox, std::move(name), index) {}

  std::function<void()> onClick;

  int value() const { return value_; }

  // Setting the value from code raises the click, also when the value does not change: the
  // handlers that set boxes (slot recall, opening a pattern) rely on the click re-deriving the
  // channel's state every time. The same holds for list indices of choosers and list boxes.
  void setValue(int v) {
    set(value_, v);
    raise(onClick);
  }

  void userClick() {
    if (enabled()) setValue(value_ == 1 ? 0 : 1);
  }

 private:
  int value_ = 0;
};

}  // namespace ry
