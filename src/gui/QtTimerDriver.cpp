// The QTimer behind the step clock. Qt delivers its timeouts late at times; HiResTimer::poll
// makes up the missing ticks, so the driver only has to poll often.
#include "gui/QtTimerDriver.h"

#include "app/HiResTimer.h"

namespace ry {

QtTimerDriver::QtTimerDriver(HiResTimer& timer, QObject* parent) : QObject(parent), timer_(timer) {
  qtimer_.setTimerType(Qt::PreciseTimer);
  qtimer_.setInterval(1);
  connect(&qtimer_, &QTimer::timeout, this, [this] { timer_.poll(); });
  timer_.onEnabledChanged = [this](bool on) {
    if (on) {
      qtimer_.start();
    } else {
      qtimer_.stop();
    }
  };
  if (timer_.enabled()) qtimer_.start();
}

QtTimerDriver::~QtTimerDriver() {
  timer_.onEnabledChanged = nullptr;
}

}  // namespace ry
