// A click is a left press released over the label; the double click follows the first click.
#include "gui/LabelWidget.h"

#include <QMouseEvent>

#include "app/window/controls/Label.h"

namespace ry {

LabelWidget::LabelWidget(Label& label, QWidget* parent) : QLabel(parent), label_(label) {
  setTextFormat(Qt::PlainText);
}

void LabelWidget::mousePressEvent(QMouseEvent* event) {
  // Taking the press makes the release (the click) come back to this label.
  event->setAccepted(event->button() == Qt::LeftButton);
}

void LabelWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    label_.userClick();
  }
}

void LabelWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) label_.userDblClick();
}

}  // namespace ry
