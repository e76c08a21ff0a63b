// The transport: the tempo slider and its BPM label, the Play/Stop button whose caption is the
// clock's only state, and the tick handler that walks the 32 steps.
#pragma once

#include <functional>

#include "app/HiResTimer.h"

namespace ry {

class Edit;

class StepClock {
 public:
  explicit StepClock(Edit& edit) : e_(edit) {}

  void changeTempo();
  void playStop();
  // One tick of the one-millisecond timer; `ideal` is the tick's exact time, which the step's
  // sounds carry so they start to the sample whatever the window thread's delays.
  void tick(HiResTimer::TimePoint ideal);
  // The coming ticks that only count before the one that plays the next step.
  std::int64_t countingTicksAhead() const;

 private:
  // After Stop: the program's log names the steps' sounds that started late.
  void reportLateSounds();

  Edit& e_;
};

}  // namespace ry
