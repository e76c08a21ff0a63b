// Drives the step clock's HiResTimer from a precise one-millisecond QTimer that runs only while
// the program has the timer enabled.
#pragma once

#include <QObject>
#include <QTimer>

namespace ry {

class HiResTimer;

class QtTimerDriver : public QObject {
  Q_OBJECT
 public:
  explicit QtTimerDriver(HiResTimer& timer, QObject* parent = nullptr);
  ~QtTimerDriver() override;

  bool running() const { return qtimer_.isActive(); }

 private:
  HiResTimer& timer_;
  QTimer qtimer_;
};

}  // namespace ry
