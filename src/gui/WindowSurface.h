// The window's client area: the window colour behind every control, and the rectangles (Shape
// controls) drawn on it under the controls.
#pragma once

#include <QWidget>
#include <vector>

#include "gui/ViewUnits.h"

namespace ry {

class Shape;

class WindowSurface : public QWidget {
  Q_OBJECT
 public:
  WindowSurface(const TwipScale& scale, QWidget* parent = nullptr);

  void addShape(const Shape& shape) { shapes_.push_back(&shape); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TwipScale scale_;
  std::vector<const Shape*> shapes_;
};

}  // namespace ry
