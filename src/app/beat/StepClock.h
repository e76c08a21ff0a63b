// The transport: the tempo slider and its BPM label, the Play/Stop button whose caption is the
// clock's only state, and the tick handler that walks the 32 steps.
#pragma once

#include <functional>

#include "app/window/HiResTimer.h"

namespace ry {

class Edit;

class StepClock {
 public:
  explicit StepClock(Edit& edit) : e_(edit) {}

  void changeTempo();
  void playStop();
  // One tick of the one-millisecond timer, `ideal` its exact time. The channels' voices here only
  // keep what is asked of them: the step player on the sound side runs the same ticks from what
  // the window publishes and sounds each step on its frame, whether this tick comes on time or
  // late.
  void tick(HiResTimer::TimePoint ideal);
  // The coming ticks that only count before the one that plays the next step.
  std::int64_t countingTicksAhead() const;

 private:
  void runTick(HiResTimer::TimePoint ideal);

  Edit& e_;
  bool inTick_ = false;  // the end of a song stops the clock from inside a tick
};

}  // namespace ry
