// Key forwarding for list boxes; selection changes are wired by the binder.
#include "gui/ListBoxWidget.h"

#include <QKeyEvent>
#include <QPointer>

#include "app/controls/ListControl.h"
#include "gui/KeyCodes.h"

namespace ry {

ListBoxWidget::ListBoxWidget(ListBox& list, QWidget* parent) : QListWidget(parent), list_(list) {}

void ListBoxWidget::keyPressEvent(QKeyEvent* event) {
  QPointer<ListBoxWidget> self(this);
  list_.userKeyDown(windowsKeyCode(event->key()));
  if (self) QListWidget::keyPressEvent(event);
}

}  // namespace ry
