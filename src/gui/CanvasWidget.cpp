// Painting of the kept drawing and mouse forwarding for picture boxes.
#include "gui/CanvasWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "app/window/controls/Canvas.h"
#include "app/window/controls/Line.h"
#include "gui/MouseCodes.h"

namespace ry {

CanvasWidget::CanvasWidget(Canvas& canvas, const TwipScale& scale, QWidget* parent)
    : QWidget(parent), canvas_(canvas), scale_(scale) {
  // Every move over a grid row updates the step number, buttons pressed or not.
  setMouseTracking(true);
  // A click on the grid takes the focus from a button, so that Space then plays.
  setFocusPolicy(Qt::ClickFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CanvasWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), toQColor(canvas_.backColor()));
  for (const DrawOp& op : canvas_.drawing()) {
    switch (op.kind) {
      case DrawOp::Clear:
        painter.fillRect(rect(), toQColor(op.fill));
        break;
      case DrawOp::Line:
        painter.setPen(QPen(toQColor(op.outline), 1));
        painter.drawLine(scale_.point(op.x1, op.y1), scale_.point(op.x2, op.y2));
        break;
      case DrawOp::Circle: {
        const int r = scale_.px(op.radius);
        painter.setPen(QPen(toQColor(op.outline), 1));
        painter.setBrush(toQColor(op.fill));
        painter.drawEllipse(scale_.point(op.x1, op.y1), r, r);
        painter.setBrush(Qt::NoBrush);
        break;
      }
    }
  }
  for (const Line* line : lines_) {
    if (!line->visible()) continue;
    QPen pen(toQColor(line->foreColor()), std::max(1, line->borderWidth));
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.drawLine(scale_.point(line->x1(), line->y1()), scale_.point(line->x2(), line->y2()));
  }
}

void CanvasWidget::mousePressEvent(QMouseEvent* event) {
  const QPointF p = event->position();
  canvas_.userMouseDown(buttonCode(event->button()), scale_.twipsX(p.x()), scale_.twipsY(p.y()),
                        shiftCode(event->modifiers()));
}

void CanvasWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPointF p = event->position();
  canvas_.userMouseMove(buttonCode(event->buttons()), scale_.twipsX(p.x()), scale_.twipsY(p.y()),
                        shiftCode(event->modifiers()));
}

void CanvasWidget::mouseReleaseEvent(QMouseEvent* event) {
  const QPointF p = event->position();
  canvas_.userMouseUp(buttonCode(event->button()), scale_.twipsX(p.x()), scale_.twipsY(p.y()));
}

// The second press of a double click arrives as the double click itself, in place of a press,
// as on the platform the window was designed for: no mouse down reaches the picture box, so the
// release that follows completes no click and a double click toggles a step once, not twice.
void CanvasWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
}

}  // namespace ry
