// A list box on screen that hands each key to the ListBox control before acting on it.
#pragma once

#include <QListWidget>

namespace ry {

class ListBox;

class ListBoxWidget : public QListWidget {
  Q_OBJECT
 public:
  ListBoxWidget(ListBox& list, QWidget* parent);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  ListBox& list_;
};

}  // namespace ry
