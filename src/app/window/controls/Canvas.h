// A picture box that keeps its drawing as a list of operations, so that what the user sees of a
// grid row can be repainted by the view and checked by tests.
#pragma once

#include <vector>

#include "app/window/controls/Control.h"

namespace ry {

struct DrawOp {
  enum Kind { Clear, Line, Circle } kind;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // line ends; circle centre in x1, y1
  int radius = 0;
  Colour outline = 0;  // line colour or circle outline
  Colour fill = 0;     // circle fill; background for Clear

  bool operator==(const DrawOp&) const = default;
};

class Canvas : public Control {
 public:
  explicit Canvas(std::string name, int index = -1)
      : Control(ControlKind::Canvas, std::move(name), index) {}

  std::function<void(int button, int shift, double x, double y)> onMouseDown;
  std::function<void(int button, int shift, double x, double y)> onMouseMove;
  std::function<void()> onClick;

  Colour fillColor() const { return fillColor_; }
  void setFillColor(Colour c) { fillColor_ = c; }

  const std::vector<DrawOp>& drawing() const { return ops_; }

  // Clearing forgets everything drawn so far, so the list stays as short as the picture.
  void clear() {
    ops_.clear();
    ops_.push_back({DrawOp::Clear, 0, 0, 0, 0, 0, 0, backColor()});
    changed();
  }
  void line(int x1, int y1, int x2, int y2, Colour colour) {
    ops_.push_back({DrawOp::Line, x1, y1, x2, y2, 0, colour, 0});
    changed();
  }
  // A solid-filled circle in the current fill colour.
  void circle(int x, int y, int radius, Colour outline) {
    ops_.push_back({DrawOp::Circle, x, y, 0, 0, radius, outline, fillColor_});
    changed();
  }

  // The user's mouse, x and y in twips from the control's top-left corner. A click completes a
  // press of the left button released over the control.
  void userMouseDown(int button, double x, double y, int shift = 0) {
    if (!enabled()) return;
    pressed_ = button;
    raise(onMouseDown, button, shift, x, y);
  }
  void userMouseMove(int button, double x, double y, int shift = 0) {
    if (enabled()) raise(onMouseMove, button, shift, x, y);
  }
  void userMouseUp(int button, double x, double y) {
    const bool completes = pressed_ == button && button == kLeftButton;
    pressed_ = 0;
    if (!enabled() || !completes) return;
    if (x >= 0 && y >= 0 && x < width() && y < height()) raise(onClick);
  }

 private:
  Colour fillColor_ = 0;
  int pressed_ = 0;
  std::vector<DrawOp> ops_;
};

}  // namespace ry
