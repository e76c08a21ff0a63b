// What drives the mixer's audio thread: a sound card through SDL, a silent clock, or the caller
// pulling frames by hand. Destroying a backend stops its thread for good.
#pragma once

#include <cstdint>

#include "sound/AudioClock.h"

namespace ry {

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  // Any thread: the time the step clock counts in, which advances with the output's frames (see
  // DeviceClock); the monotonic clock where there is no device.
  virtual AudioClock::time_point deviceNow() const = 0;
  // The output frame of device time `t` (any thread).
  virtual std::int64_t frameAt(AudioClock::time_point t) const = 0;
};

}  // namespace ry
