// Catch-up delivery of one-millisecond ticks against a monotonic clock.
#include "app/window/HiResTimer.h"

#include <algorithm>

namespace ry {

void HiResTimer::setEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  if (on) next_ = now_() + kTick;
  if (onEnabledChanged) onEnabledChanged(on);
}

void HiResTimer::poll() {
  if (delivering_ || !enabled_) return;
  delivering_ = true;
  const TimePoint now = now_();
  if (now - next_ > kMaxBacklog) next_ = now;
  // Ticks due at the time of this poll; ticks that fall due while a handler runs wait for the
  // next poll, so one slow handler cannot starve the window of its other events.
  while (enabled_ && next_ <= now) {
    const TimePoint ideal = next_;
    next_ += kTick;
    ++delivered_;
    if (onTick) onTick(ideal);
  }
  delivering_ = false;
}

HiResTimer::Clock::duration HiResTimer::untilNextWork() const {
  const std::int64_t counting =
      countingTicksAhead ? std::max<std::int64_t>(0, countingTicksAhead()) : 0;
  const TimePoint due = next_ + counting * kTick;
  return std::max(Clock::duration::zero(), due - now_());
}

}  // namespace ry
