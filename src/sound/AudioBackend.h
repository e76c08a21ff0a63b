// What drives the mixer's audio thread: a sound card through SDL, a silent clock, or the caller
// pulling frames by hand. Destroying a backend stops its thread for good.
#pragma once

#include <cstdint>

#include "sound/AudioClock.h"

namespace ry {

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  // The output frame that sounds at `t`, on this backend's timeline (any thread).
  virtual std::int64_t frameAt(AudioClock::time_point t) const = 0;
};

}  // namespace ry
