// A push button. Pressed from code it raises its click even while disabled: the program presses
// disabled slot buttons from code (song list, opening a pattern) and relies on the click running.
#pragma once

#include "app/window/controls/Control.h"

namespace ry {

class PushButton : public Control {
 public:
  explicit PushButton(std::string name, int index = -1)
      : Control(ControlKind::PushButton, std::move(name), index) {}

  std::function<void()> onClick;
  std::function<void(int button, int shift, int x, int y)> onMouseDown;

  // Pressed from code.
  void click() { raise(onClick); }

  // The user's actions: nothing happens on a disabled button.
  void userClick() {
    if (enabled()) raise(onClick);
  }
  void userMouseDown(int button, int shift = 0, int x = 0, int y = 0) {
    if (enabled()) raise(onMouseDown, button, shift, x, y);
  }
};

}  // namespace ry
