// The Groove window: the current pattern's groove, a channel at a time. A row of 32 step buttons
// shows each step's accent (a click selects the step and steps its accent up, Shift+click down);
// the chance applies to the selected step; swing, humanize and the seed to the channel and the
// pattern. Keyboard: Alt+C channel, Alt+T step, Alt+A accent, Alt+P chance, Alt+S swing, Alt+O
// swing on, Alt+H humanize timing, Alt+V velocity, Alt+E seed, Alt+4 "Accent every 4 steps",
// Alt+2 "Accent every 2 steps", Alt+R clears the channel's groove, Escape closes.
#pragma once

#include <QDialog>
#include <array>

#include "sequencer/Groove.h"

class QComboBox;
class QPushButton;
class QSpinBox;

namespace ry {

class GrooveCommands;

class GrooveWindow : public QDialog {
  Q_OBJECT
 public:
  GrooveWindow(GrooveCommands& grooves, QWidget* parent = nullptr);
  // Shows the groove as it stands now (after an edit, an undo, a recall).
  void refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int channel() const;
  int step() const;

  GrooveCommands& grooves_;
  bool refreshing_ = false;
  unsigned followSeen_ = 0;
  QComboBox* channel_;
  std::array<QPushButton*, kSteps> steps_{};
  QSpinBox* step_;
  QComboBox* accent_;
  QSpinBox* chance_;
  QSpinBox* swing_;
  QComboBox* swingUnit_;
  QSpinBox* humanizeMs_;
  QSpinBox* humanizeVelocity_;
  QSpinBox* seed_;
};

}  // namespace ry
