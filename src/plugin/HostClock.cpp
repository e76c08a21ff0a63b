// The step grid from the host's reports: step n lies at anchorFrame + (n / 2 - anchorBeat) beats.
#include "plugin/HostClock.h"

#include <algorithm>
#include <cmath>

namespace ry::lv2 {

namespace {
// A report of the same place as the grid already had (a host that reports every cycle) is at most
// this far from it; more is a jump.
constexpr double kSameFrames = 2.0;
}  // namespace

void HostClock::position(const HostPosition& p, std::int64_t at) noexcept {
  const bool wasRolling = rolling_;
  // Where the grid said this frame was, before the report.
  const double expectedBeat =
      framesPerBeat_ > 0.0 ? anchorBeat_ + static_cast<double>(at - anchorFrame_) / framesPerBeat_
                           : 0.0;
  if (p.hasSpeed) speed_ = p.speed;
  if (p.hasBpm && p.beatsPerMinute > 0.0) bpm_ = p.beatsPerMinute;
  if (p.hasBeatsPerBar && p.beatsPerBar > 0.0) beatsPerBar_ = p.beatsPerBar;
  double beat = anchorBeat_;
  if (p.hasBar && p.hasBarBeat) {
    beat = static_cast<double>(p.bar) * beatsPerBar_ + p.barBeat;
  } else if (p.hasBeat) {
    beat = p.beat;
  } else if (p.hasFrame) {
    // No musical time: the frame at the current tempo from the transport's start.
    beat = static_cast<double>(p.frame) * bpm_ / (60.0 * rate_);
  } else if (framesPerBeat_ > 0.0 && wasRolling) {
    beat = expectedBeat;
  }
  const double playing = speed_ > 0.0 ? speed_ : 1.0;
  framesPerBeat_ = 60.0 * rate_ / (bpm_ * playing);
  anchorFrame_ = at;
  anchorBeat_ = beat;
  rolling_ = speed_ > 0.0;
  if (!wasRolling || std::fabs(beat - expectedBeat) * framesPerBeat_ > kSameFrames)
    ++discontinuities_;
  // The first step at or after this frame (to the nearest frame).
  next_ = static_cast<std::int64_t>(std::ceil(beat / kBeatsPerStep - 0.5 / framesPerStep()));
  // A report every cycle may put the step just sounded half a frame later: it has sounded.
  if (fired_ && next_ <= lastNumber_ && at >= lastFrame_ &&
      static_cast<double>(at - lastFrame_) <= kSameFrames)
    next_ = lastNumber_ + 1;
}

double HostClock::stepFrame(std::int64_t number) const noexcept {
  return static_cast<double>(anchorFrame_) +
         (static_cast<double>(number) * kBeatsPerStep - anchorBeat_) * framesPerBeat_;
}

bool HostClock::next(HostStep& step) const noexcept {
  if (!rolling_) return false;
  step.number = next_;
  step.frame = std::max(anchorFrame_, static_cast<std::int64_t>(std::llround(stepFrame(next_))));
  return true;
}

void HostClock::advance() noexcept {
  HostStep s;
  if (!next(s)) return;
  fired_ = true;
  lastNumber_ = s.number;
  lastFrame_ = s.frame;
  ++next_;
}

}  // namespace ry::lv2
