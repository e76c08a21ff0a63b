// A list box on screen whose click comes only from the user choosing an entry: a left press on
// an entry (also the entry already selected, as list boxes on Windows report it, so a song entry
// can be recalled again) or a key that moves the selection. Focus changes, other mouse buttons and
// the program's own updates of the list raise nothing. Each key goes to the ListBox control
// before the list acts on it.
#pragma once

#include <QListWidget>

namespace ry {

class ListBox;

class ListBoxWidget : public QListWidget {
  Q_OBJECT
 public:
  ListBoxWidget(ListBox& list, QWidget* parent);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int selectedRow() const;
  // Shows the control's selection again where Qt moved its own without a click.
  void showControlSelection();

  ListBox& list_;
};

}  // namespace ry
