// A push button on screen: every press goes to the control's mouse-down first; only the left
// button goes on to make a click, so a right press (the pads' menu) never plays a pad.
#pragma once

#include <QPushButton>

namespace ry {

class PushButton;
struct TwipScale;

class PushButtonWidget : public QPushButton {
  Q_OBJECT
 public:
  PushButtonWidget(PushButton& button, const TwipScale& scale, QWidget* parent);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  PushButton& button_;
  double tx_;
  double ty_;
};

}  // namespace ry
