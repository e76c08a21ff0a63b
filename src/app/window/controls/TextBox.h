// A one-line text box: key down arrives before the key changes the text.
#pragma once

#include "app/window/controls/Control.h"

namespace ry {

class TextBox : public Control {
 public:
  explicit TextBox(std::string name, int index = -1)
      : Control(ControlKind::TextBox, std::move(name), index) {}

  std::function<void(int keyCode)> onKeyDown;
  std::function<void()> onLostFocus;

  const std::string& text() const { return text_; }
  void setText(const std::string& t) { set(text_, t); }

  // A typed key: the key-down event first, then the text as the key left it.
  void userType(int keyCode, const std::string& textAfter) {
    if (!enabled()) return;
    raise(onKeyDown, keyCode);
    setText(textAfter);
  }
  void userKeyDown(int keyCode) {
    if (enabled()) raise(onKeyDown, keyCode);
  }
  void userLostFocus() { raise(onLostFocus); }

 private:
  std::string text_;
};

}  // namespace ry
