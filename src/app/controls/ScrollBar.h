// A horizontal scroll bar: its change event is raised only when the value really changes.
#pragma once

#include <algorithm>
#include <string>

#include "app/controls/Control.h"

namespace ry {

class ScrollBar : public Control {
 public:
  explicit ScrollBar(std::string name, int index = -1)
      : Control(ControlKind::ScrollBar, std::move(name), index) {}

  std::function<void()> onChange;
  std::function<void()> onScroll;  // while the thumb is dragged
  // What a value means to the user ("-6 dB"); shown after the tooltip, and beside the thumb
  // while it is dragged.
  std::function<std::string(int value)> valueText;

  std::string shownToolTip() const override {
    if (!valueText) return toolTip();
    return toolTip().empty() ? valueText(value_) : toolTip() + ": " + valueText(value_);
  }

  int min() const { return min_; }
  int max() const { return max_; }
  int largeChange() const { return largeChange_; }
  int value() const { return value_; }

  void setRange(int min, int max, int largeChange) {
    min_ = min, max_ = max, largeChange_ = largeChange;
    value_ = std::clamp(value_, min_, max_);
    changed();
  }

  // From code or a click on the bar: values outside the range are clamped.
  void setValue(int v) {
    v = std::clamp(v, min_, max_);
    if (v == value_) return;
    value_ = v;
    changed();
    raise(onChange);
  }

  void userSetValue(int v) {
    if (enabled()) setValue(v);
  }

  // The thumb being dragged: scroll events while it moves, one change when it is let go.
  void userDrag(int v) {
    if (!enabled()) return;
    v = std::clamp(v, min_, max_);
    if (v == value_) return;
    value_ = v;
    changed();
    raise(onScroll);
  }
  void userRelease() {
    if (enabled()) raise(onChange);
  }

 private:
  int min_ = 0, max_ = 32767, largeChange_ = 1;
  int value_ = 0;
};

}  // namespace ry
