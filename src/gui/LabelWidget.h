// A label on screen that hands its clicks and double clicks to the Label control.
#pragma once

#include <QLabel>

namespace ry {

class Label;

class LabelWidget : public QLabel {
  Q_OBJECT
 public:
  LabelWidget(Label& label, QWidget* parent);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  Label& label_;
};

}  // namespace ry
