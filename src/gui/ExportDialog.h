// The export dialog: the pattern with a number of loops or the song list once, and for a mix the
// sample format and rate. Keyboard: Alt+P, Alt+L, Alt+S, Alt+F, Alt+R, Return for OK.
#pragma once

#include <QDialog>

#include "export/ExportChoices.h"

class QComboBox;
class QRadioButton;
class QSpinBox;

namespace ry {

class ExportDialog : public QDialog {
  Q_OBJECT
 public:
  ExportDialog(const ExportChoices& choices, bool withFormat, QWidget* parent = nullptr);

  ExportChoices choices() const;

 private:
  ExportChoices initial_;
  QRadioButton* pattern_;
  QRadioButton* song_;
  QSpinBox* loops_;
  QComboBox* format_ = nullptr;
  QComboBox* rate_ = nullptr;
};

}  // namespace ry
