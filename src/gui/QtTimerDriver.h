// Drives the step clock's HiResTimer from a precise QTimer that runs only while the program has the
// timer enabled, waking when the next tick with work falls due.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>

namespace ry {

class HiResTimer;

class QtTimerDriver : public QObject {
  Q_OBJECT
 public:
  explicit QtTimerDriver(HiResTimer& timer, QObject* parent = nullptr);
  ~QtTimerDriver() override;

  bool running() const { return qtimer_.isActive(); }
  // How often the QTimer has fired.
  std::int64_t wakeUps() const { return wakeUps_; }

 private:
  void arm();

  HiResTimer& timer_;
  QTimer qtimer_;
  std::int64_t wakeUps_ = 0;
};

}  // namespace ry
