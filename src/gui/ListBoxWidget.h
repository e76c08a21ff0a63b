// A list box on screen that hands each key to the ListBox control before acting on it, and a
// press on the entry already selected to the control as a new click on it (as list boxes on
// Windows report it), so a song entry can be recalled again.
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
  void keyPressEvent(QKeyEvent* event) override;

 private:
  ListBox& list_;
};

}  // namespace ry
