// A one-line text box on screen: the key reaches the TextBox control before it changes the
// text; edits and the loss of focus follow.
#pragma once

#include <QLineEdit>

namespace ry {

class TextBox;

class TextBoxWidget : public QLineEdit {
  Q_OBJECT
 public:
  TextBoxWidget(TextBox& box, QWidget* parent);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  TextBox& box_;
};

}  // namespace ry
