// The one-millisecond step clock's timer. Whatever drives it (a Qt timer, often late) calls poll();
// poll delivers every tick that is due, in order, each stamped with its ideal time (start + n ms),
// so N seconds of running give exactly N x 1000 ticks. The driver need not wake every millisecond:
// it sleeps until the next tick with work (untilNextWork), and the counting ticks before it come
// together with it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace ry {

class HiResTimer {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;

  static constexpr std::chrono::milliseconds kTick{1};
  // A window held up (a dialog, a stall) catches up with every tick, since the step player on the
  // sound side has run them: the window must run the same ones to stay in step with it (a song's
  // recalls, the cursor). A longer backlog (the machine was suspended) is dropped, not replayed.
  static constexpr std::chrono::milliseconds kMaxBacklog{60000};

  explicit HiResTimer(std::function<TimePoint()> now = [] { return Clock::now(); })
      : now_(std::move(now)) {}

  // The clock ticks are counted on: the output device's time in the program, so that ticks fall
  // on whole output frames. Set while the timer is not enabled.
  void setClock(std::function<TimePoint()> now) { now_ = std::move(now); }

  std::function<void(TimePoint ideal)> onTick;
  // How many of the coming ticks only count (the step clock's ticks between two steps); unset, any
  // tick may have work. Their delivery may wait for the next tick with work: each still comes in
  // order with its own ideal time.
  std::function<std::int64_t()> countingTicksAhead;
  // Tells the driver to run or idle.
  std::function<void(bool enabled)> onEnabledChanged;
  // Tells the driver that the next tick with work moved (the tempo changed).
  std::function<void()> onScheduleChanged;

  bool enabled() const { return enabled_; }
  void setEnabled(bool on);

  // Delivers the ticks due at the current time. Re-entrant calls (a tick handler that lets
  // pending events run) return at once: the outer call goes on delivering, so no tick is ever
  // delivered twice or out of order.
  void poll();

  // The time of the next tick to be delivered.
  TimePoint nextTickTime() const { return next_; }
  // How long from now until the next tick with work falls due (zero if it is due); the driver
  // may sleep that long.
  Clock::duration untilNextWork() const;
  void scheduleChanged() {
    if (onScheduleChanged) onScheduleChanged();
  }
  std::int64_t ticksDelivered() const { return delivered_; }

 private:
  std::function<TimePoint()> now_;
  bool enabled_ = false;
  bool delivering_ = false;
  TimePoint next_{};
  std::int64_t delivered_ = 0;
};

}  // namespace ry
