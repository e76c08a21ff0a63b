// A read-only text that wraps anywhere (a name without spaces is still cut into lines) and an OK
// button; the box is sized to its text within the screen it opens on.
#include "gui/LongMessageBox.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextOption>
#include <QVBoxLayout>
#include <algorithm>

namespace ry {

LongMessageBox::LongMessageBox(const QString& title, const QString& text, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(title);
  setObjectName(QStringLiteral("longMessageBox"));
  auto* layout = new QVBoxLayout(this);
  auto* view = new QPlainTextEdit(text, this);
  view->setReadOnly(true);
  view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  view->setObjectName(QStringLiteral("longMessageText"));
  layout->addWidget(view);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
  QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
  const QSize most(room.width() * 2 / 3, room.height() * 2 / 3);
  setMaximumSize(most);
  resize(std::min(most.width(), 640), std::min(most.height(), 480));
}

}  // namespace ry
