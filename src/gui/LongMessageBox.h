// A message too long for a plain message box: the text scrolls inside a box that never grows past
// two thirds of the screen, with its OK button always on the screen.
#pragma once

#include <QDialog>
#include <QString>

namespace ry {

class LongMessageBox : public QDialog {
 public:
  LongMessageBox(const QString& title, const QString& text, QWidget* parent);
};

}  // namespace ry
