// Kit > Installed Kits: the kits found, by name and folder; the chosen kit's instruments, one of
// which Preview (or a double click) plays; Load takes the chosen kit. Every decision is the
// InstalledKits model's; this only shows it.
#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

namespace ry {

class InstalledKits;

class InstalledKitsDialog : public QDialog {
  Q_OBJECT
 public:
  InstalledKitsDialog(InstalledKits& kits, QWidget* parent = nullptr);

  // The kit chosen, -1 when none.
  int chosenKit() const;

 private:
  void showInstruments();
  void preview();

  InstalledKits& kits_;
  QListWidget* kitList_;
  QListWidget* instrumentList_;
  QLabel* status_;
  QPushButton* previewButton_;
  QPushButton* loadButton_;
};

}  // namespace ry
