// A horizontal scroll bar: its change event is raised only when the value really changes.
#pragma once

#include <algorithm>
#include <string>

#include "app/window/controls/Control.h"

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
  // The value in the unit valueText names (dB, percent, Hz, BPM), rising with the value, for
  // assistive tools that read and set a slider by number. Unset: the value itself.
  std::function<double(int value)> unitValue;
  double inUnits(int v) const { return unitValue ? unitValue(v) : v; }
  // The value whose unit value lies nearest to `units`.
  int fromUnits(double units) const {
    int lo = min_, hi = max_;
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (inUnits(mid) < units)
        lo = mid + 1;
      else
        hi = mid;
    }
    if (lo > min_ && units - inUnits(lo - 1) < inUnits(lo) - units) --lo;
    return lo;
  }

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
