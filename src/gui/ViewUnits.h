// Conversions between the window model's units and Qt's: places in twips to pixels through the
// screen's twips per pixel, and &HBBGGRR colour numbers to QColor.
#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <cmath>

#include "app/window/controls/Control.h"

namespace ry {

inline QColor toQColor(Colour c) {
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

struct TwipScale {
  double tx = 15.0;
  double ty = 15.0;

  int px(double twipsX) const { return static_cast<int>(std::lround(twipsX / tx)); }
  int py(double twipsY) const { return static_cast<int>(std::lround(twipsY / ty)); }
  QPoint point(double x, double y) const { return {px(x), py(y)}; }
  // The control's place in pixels, relative to its container.
  QRect rect(const Control& c) const {
    return {px(c.left()), py(c.top()), px(c.width()), py(c.height())};
  }
  double twipsX(double pixels) const { return pixels * tx; }
  double twipsY(double pixels) const { return pixels * ty; }
};

}  // namespace ry
