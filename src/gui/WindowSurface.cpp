// Painting of the client area's frame rectangles.
#include "gui/WindowSurface.h"

#include <QPainter>

#include "app/window/controls/Line.h"

namespace ry {

WindowSurface::WindowSurface(const TwipScale& scale, QWidget* parent)
    : QWidget(parent), scale_(scale) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::All, QPalette::Window, toQColor(kWindowColour));
  setPalette(palette);
  setAutoFillBackground(true);
}

void WindowSurface::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  for (const Shape* shape : shapes_) {
    if (!shape->visible()) continue;
    painter.setPen(QPen(toQColor(shape->foreColor()), 1));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline inside the shape's place, as a frame drawn by the window itself.
    painter.drawRect(scale_.rect(*shape).adjusted(0, 0, -1, -1));
  }
}

}  // namespace ry
