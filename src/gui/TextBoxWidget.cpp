// Key, edit and focus forwarding for text boxes.
#include "gui/TextBoxWidget.h"

#include <QKeyEvent>
#include <QPointer>

#include "app/window/controls/TextBox.h"
#include "gui/KeyCodes.h"

namespace ry {

TextBoxWidget::TextBoxWidget(TextBox& box, QWidget* parent) : QLineEdit(parent), box_(box) {
  connect(this, &QLineEdit::textEdited, this,
          [this](const QString& text) { box_.setText(text.toStdString()); });
}

void TextBoxWidget::keyPressEvent(QKeyEvent* event) {
  QPointer<TextBoxWidget> self(this);
  // Every key announces itself, also one without a code (0): the handler watches for any key.
  box_.userKeyDown(windowsKeyCode(event->key()));
  if (self) QLineEdit::keyPressEvent(event);
}

void TextBoxWidget::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  box_.userLostFocus();
}

}  // namespace ry
