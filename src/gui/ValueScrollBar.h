// A slider of the window: a horizontal scroll bar that knows its control, so that assistive
// tools are told what its value means ("-6 dB", "L 40%") and not only the number.
#pragma once

#include <QScrollBar>

namespace ry {

class ScrollBar;

class ValueScrollBar : public QScrollBar {
  Q_OBJECT
 public:
  ValueScrollBar(ScrollBar& control, QWidget* parent)
      : QScrollBar(Qt::Horizontal, parent), control_(control) {}

  ScrollBar& control() const { return control_; }

 private:
  ScrollBar& control_;
};

}  // namespace ry
