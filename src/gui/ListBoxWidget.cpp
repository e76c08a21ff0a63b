// Key forwarding for list boxes; selection changes are wired by the binder.
#include "gui/ListBoxWidget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include "app/controls/ListControl.h"
#include "gui/KeyCodes.h"

namespace ry {

ListBoxWidget::ListBoxWidget(ListBox& list, QWidget* parent) : QListWidget(parent), list_(list) {}

void ListBoxWidget::mousePressEvent(QMouseEvent* event) {
  const int before = currentRow();
  QPointer<ListBoxWidget> self(this);
  QListWidget::mousePressEvent(event);
  // A change of row has reached the control through currentRowChanged already.
  if (!self || event->button() != Qt::LeftButton) return;
  const int pressed = indexAt(event->position().toPoint()).row();
  if (pressed >= 0 && pressed == before && currentRow() == before) list_.userSelect(pressed);
}

void ListBoxWidget::keyPressEvent(QKeyEvent* event) {
  QPointer<ListBoxWidget> self(this);
  list_.userKeyDown(windowsKeyCode(event->key()));
  if (self) QListWidget::keyPressEvent(event);
}

}  // namespace ry
