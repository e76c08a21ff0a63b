// The QTimer behind the step clock. It wakes when the next tick with work falls due, not every
// millisecond: a step at 120 BPM then costs the window one wake-up instead of 250. Qt delivers its
// timeouts late at times; HiResTimer::poll makes up the missing ticks, and a step's sounds carry
// their tick's ideal time, so a late wake-up moves no sound.
#include "gui/QtTimerDriver.h"

#include <algorithm>
#include <chrono>

#include "app/window/HiResTimer.h"

namespace ry {

namespace {
// A wake-up at least this often whatever the schedule, in case the device clock, on which the
// ticks are counted, runs slower than the monotonic clock the QTimer sleeps on.
constexpr std::chrono::milliseconds kLongestSleep{100};
}  // namespace

QtTimerDriver::QtTimerDriver(HiResTimer& timer, QObject* parent) : QObject(parent), timer_(timer) {
  qtimer_.setTimerType(Qt::PreciseTimer);
  qtimer_.setSingleShot(true);
  connect(&qtimer_, &QTimer::timeout, this, [this] {
    ++wakeUps_;
    timer_.poll();
    arm();
  });
  timer_.onEnabledChanged = [this](bool) { arm(); };
  timer_.onScheduleChanged = [this] { arm(); };
  arm();
}

QtTimerDriver::~QtTimerDriver() {
  timer_.onEnabledChanged = nullptr;
  timer_.onScheduleChanged = nullptr;
}

void QtTimerDriver::arm() {
  if (!timer_.enabled()) {
    qtimer_.stop();
    return;
  }
  // Rounded up: a wake-up a little before the tick would find nothing due and sleep again.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(timer_.untilNextWork());
  qtimer_.start(std::min(wait, kLongestSleep));
}

}  // namespace ry
