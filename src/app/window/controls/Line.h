// Lines and the frame rectangle: drawn shapes without events.
#pragma once

#include "app/window/controls/Control.h"

namespace ry {

// Line keeps its two ends apart from the place it inherits. setEnds notifies the view only when at
// least one end really moves, as Control::set does for single fields.
class Line : public Control {
 public:
  explicit Line(std::string name, int index = -1)
      : Control(ControlKind::Line, std::move(name), index) {}

  int x1() const { return x1_; }
  int y1() const { return y1_; }
  int x2() const { return x2_; }
  int y2() const { return y2_; }
  void setEnds(int x1, int y1, int x2, int y2) {
    if (x1 == x1_ && y1 == y1_ && x2 == x2_ && y2 == y2_) return;
    x1_ = x1, y1_ = y1, x2_ = x2, y2_ = y2;
    changed();
  }
  // Makes the line vertical at x and keeps both y ends: setX(120) on (10,0)-(40,300) gives
  // (120,0)-(120,300).
  void setX(int x) { setEnds(x, y1_, x, y2_); }

  int borderWidth = 1;  // pixels

 private:
  int x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
};

// Adds nothing to Control and takes no index, so index() stays -1.
class Shape : public Control {
 public:
  explicit Shape(std::string name) : Control(ControlKind::Shape, std::move(name)) {}
};

}  // namespace ry
