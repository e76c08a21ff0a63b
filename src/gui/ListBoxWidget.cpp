// The list box's mouse and keys; the binder shows every change of the control.
#include "gui/ListBoxWidget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalBlocker>

#include "app/window/controls/ListControl.h"
#include "gui/KeyCodes.h"

namespace ry {

ListBoxWidget::ListBoxWidget(ListBox& list, QWidget* parent) : QListWidget(parent), list_(list) {}

void ListBoxWidget::mousePressEvent(QMouseEvent* event) {
  // Only the left button chooses an entry; a right press selects nothing.
  if (event->button() != Qt::LeftButton) {
    event->accept();
    return;
  }
  const int pressed = indexAt(event->position().toPoint()).row();
  QPointer<ListBoxWidget> self(this);
  QListWidget::mousePressEvent(event);
  if (!self) return;
  if (pressed >= 0) list_.userSelect(pressed);
  if (self) showControlSelection();
}

void ListBoxWidget::mouseMoveEvent(QMouseEvent* event) {
  // Dragging over the entries would move Qt's selection without a click.
  if (event->buttons() != Qt::NoButton) {
    event->accept();
    return;
  }
  QListWidget::mouseMoveEvent(event);
}

void ListBoxWidget::keyPressEvent(QKeyEvent* event) {
  QPointer<ListBoxWidget> self(this);
  list_.userKeyDown(windowsKeyCode(event->key()));
  if (!self) return;
  const int before = selectedRow();
  QListWidget::keyPressEvent(event);
  if (!self) return;
  // Arrows, Home, End, the page keys and typing a letter move the selection: that is a click.
  const int after = selectedRow();
  if (after >= 0 && after != before) list_.userSelect(after);
  if (self) showControlSelection();
}

int ListBoxWidget::selectedRow() const {
  const QModelIndexList selected = selectionModel()->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.front().row();
}

void ListBoxWidget::showControlSelection() {
  const int row = list_.listIndex();
  if (selectedRow() == row && currentRow() == row) return;
  const QSignalBlocker blocker(this);
  setCurrentRow(row);
  if (row < 0) clearSelection();
}

}  // namespace ry
