// A label: text only; some labels answer a click or a double click.
#pragma once

#include "app/window/controls/Control.h"

namespace ry {

class Label : public Control {
 public:
  explicit Label(std::string name, int index = -1)
      : Control(ControlKind::Label, std::move(name), index) {}

  std::function<void()> onClick;
  std::function<void()> onDblClick;

  void userClick() {
    if (enabled()) raise(onClick);
  }
  void userDblClick() {
    if (enabled()) raise(onDblClick);
  }
};

}  // namespace ry
