// Exact time-to-frame arithmetic in integers, so a time maps to the same frame on every run.
#include "sound/FrameTimeline.h"

namespace ry {

std::int64_t framesIn(std::int64_t ns, std::int64_t rate) noexcept {
  constexpr std::int64_t kNsPerSecond = 1'000'000'000;
  // Whole seconds and the rest apart, so ns * rate cannot overflow.
  std::int64_t seconds = ns / kNsPerSecond;
  std::int64_t rest = ns % kNsPerSecond;
  if (rest < 0) {
    rest += kNsPerSecond;
    --seconds;
  }
  return seconds * rate + (rest * rate + kNsPerSecond / 2) / kNsPerSecond;
}

std::int64_t FixedRateTimeline::frameAt(AudioClock::time_point t) const noexcept {
  return framesIn(toNanoseconds(t) - zeroNs_, rate_);
}

}  // namespace ry
