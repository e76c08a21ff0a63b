// Where a moment on the audio clock falls in the output stream: the frame that sounds then.
#pragma once

#include <cstdint>

#include "sound/AudioClock.h"

namespace ry {

// The frames at `rate` in `ns` nanoseconds (before zero too), rounded to the nearest frame.
std::int64_t framesIn(std::int64_t ns, std::int64_t rate) noexcept;

class FrameTimeline {
 public:
  virtual std::int64_t frameAt(AudioClock::time_point t) const noexcept = 0;

 protected:
  ~FrameTimeline() = default;
};

// An exact timeline: frame f sounds at frameZeroTime + f / rate. The offline engine runs on it.
class FixedRateTimeline final : public FrameTimeline {
 public:
  FixedRateTimeline(int rate, AudioClock::time_point frameZeroTime)
      : rate_(rate), zeroNs_(toNanoseconds(frameZeroTime)) {}

  // Rounded to the nearest frame.
  std::int64_t frameAt(AudioClock::time_point t) const noexcept override;

 private:
  int rate_;
  std::int64_t zeroNs_;
};

}  // namespace ry
