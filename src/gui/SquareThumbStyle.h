// The scroll bars of the window are small value controls (a few pixels of travel per hundred
// steps); the desktop style would give them a long thumb that hides where the value is. This
// style keeps the thumb square, as short as the bar is high.
#pragma once

#include <QProxyStyle>

namespace ry {

class SquareThumbStyle : public QProxyStyle {
  Q_OBJECT
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override;

  // One instance for the whole program, deleted with the application.
  static SquareThumbStyle* instance();
};

}  // namespace ry
