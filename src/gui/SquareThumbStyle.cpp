// A proxy over the application's style that changes only the scroll bars' minimum thumb length.
#include "gui/SquareThumbStyle.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace ry {

int SquareThumbStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                  const QWidget* widget) const {
  if (metric == PM_ScrollBarSliderMin && widget != nullptr) return widget->height();
  return QProxyStyle::pixelMetric(metric, option, widget);
}

SquareThumbStyle* SquareThumbStyle::instance() {
  static QPointer<SquareThumbStyle> style;
  if (style.isNull()) {
    style = new SquareThumbStyle;
    style->setParent(qApp);
  }
  return style.data();
}

}  // namespace ry
