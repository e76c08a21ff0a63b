// A picture box on screen: paints its Canvas's drawing operations and the Line controls placed
// in it, and hands the mouse to the Canvas in twips.
#pragma once

#include <QWidget>
#include <vector>

#include "gui/ViewUnits.h"

namespace ry {

class Canvas;
class Line;

class CanvasWidget : public QWidget {
  Q_OBJECT
 public:
  CanvasWidget(Canvas& canvas, const TwipScale& scale, QWidget* parent);

  Canvas& canvas() const { return canvas_; }
  const TwipScale& twipScale() const { return scale_; }
  // Lines belong to the picture box's own surface, so child controls cover them.
  void addLine(const Line& line) { lines_.push_back(&line); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  Canvas& canvas_;
  TwipScale scale_;
  std::vector<const Line*> lines_;
};

}  // namespace ry
