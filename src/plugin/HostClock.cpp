// The step grid from the host's reports: step n lies at anchorFrame + (n / 2 - anchorBeat) beats.
// Hosts report the beat rounded (Ardour to whole ticks of 1/1920 beat, every cycle), so a report
// that agrees with the grid that far is taken as the grid going on, and never moves it: only a
// start, a jump, a loop or a change of tempo sets the grid anew.
#include "plugin/HostClock.h"

#include <algorithm>
#include <cmath>

namespace ry::lv2 {

namespace {
// A report of the same place as the grid already had is at most this far from it (frames)...
constexpr double kSameFrames = 2.0;
// ... or one host tick: the finest beat hosts report in (1/1920 beat), with room for the float
// the beat travels in.
constexpr double kHostTickBeats = 1.05 / 1920.0;
// A tempo change found between two reports is placed on the whole beat nearest to where the two
// tempos meet, when it lies this close to one (in beats).
constexpr double kChangeOnBeat = 0.02;
}  // namespace

double HostClock::beatAt(double frame) const noexcept {
  return anchorBeat_ + (frame - anchorFrame_) / framesPerBeat_;
}

void HostClock::position(const HostPosition& p, std::int64_t at) noexcept {
  const bool wasRolling = rolling_ && framesPerBeat_ > 0.0;
  const double oldFramesPerBeat = framesPerBeat_;
  const double now = static_cast<double>(at);
  // Where the grid said this frame was, before the report.
  const double expectedBeat = wasRolling ? beatAt(now) : anchorBeat_;
  if (p.hasSpeed) speed_ = p.speed;
  if (p.hasBpm && p.beatsPerMinute > 0.0) bpm_ = p.beatsPerMinute;
  if (p.hasBeatsPerBar && p.beatsPerBar > 0.0) beatsPerBar_ = p.beatsPerBar;
  double beat = expectedBeat;
  if (p.hasBar && p.hasBarBeat) {
    beat = static_cast<double>(p.bar) * beatsPerBar_ + p.barBeat;
  } else if (p.hasBeat) {
    beat = p.beat;
  } else if (p.hasFrame) {
    // No musical time: the frame at the current tempo from the transport's start.
    beat = static_cast<double>(p.frame) * bpm_ / (60.0 * rate_);
  }
  const double oldPlaying = playing_;
  const double playing = speed_ > 0.0 ? speed_ : 1.0;
  playing_ = playing;
  const double newFramesPerBeat = 60.0 * rate_ / (bpm_ * playing);
  rolling_ = speed_ > 0.0;
  const double previousReport = lastReport_;
  lastReport_ = now;

  if (wasRolling && rolling_) {
    const double tolerance = std::max(kSameFrames / oldFramesPerBeat, kHostTickBeats);
    // A new tempo: where it began, if the host said so only now.
    if (newFramesPerBeat != oldFramesPerBeat &&
        bendBetweenReports(previousReport, now, beat, oldFramesPerBeat, newFramesPerBeat,
                           tolerance))
      return;
    if (std::fabs(beat - expectedBeat) <= tolerance) {
      // The grid goes on; a new tempo bends it here.
      if (newFramesPerBeat != oldFramesPerBeat) {
        hostFrameAtAnchor_ += (now - anchorFrame_) * oldPlaying;
        anchorBeat_ = expectedBeat;
        anchorFrame_ = now;
        framesPerBeat_ = newFramesPerBeat;
      }
      return;
    }
  }

  // A start, a jump or a loop: the grid is set from the report.
  if (!wasRolling || std::fabs(beat - expectedBeat) * oldFramesPerBeat > kSameFrames)
    ++discontinuities_;
  if (p.hasFrame && hostFrameKnown_ && oldFramesPerBeat > 0.0) {
    // Hosts round the beat (Ardour down to whole ticks) but give the transport's frame exactly:
    // where the grid puts that frame is the place, when the two agree that far (a loop or a jump
    // at the same tempo).
    const double onGrid = anchorBeat_ + (static_cast<double>(p.frame) - hostFrameAtAnchor_) /
                                            (oldFramesPerBeat * oldPlaying);
    if (std::fabs(onGrid - beat) <= kHostTickBeats) beat = onGrid;
  } else {
    // No grid to place it on yet. At one tempo from the transport's start, the frame says where
    // the beat is exactly; else a report up to a tick from a step's line is on the line (one
    // closer than half a frame is exact already).
    const double fromStart =
        p.hasFrame ? static_cast<double>(p.frame) / (newFramesPerBeat * playing) : -1.0;
    const double onStep = std::round(beat / kBeatsPerStep) * kBeatsPerStep;
    const double off = std::fabs(onStep - beat);
    if (p.hasFrame && std::fabs(fromStart - beat) <= kHostTickBeats)
      beat = fromStart;
    else if (off <= kHostTickBeats && off * newFramesPerBeat > 0.5)
      beat = onStep;
  }
  hostFrameKnown_ = p.hasFrame;
  hostFrameAtAnchor_ = static_cast<double>(p.frame);
  framesPerBeat_ = newFramesPerBeat;
  anchorFrame_ = now;
  anchorBeat_ = beat;
  // The first step at or after this frame (to the nearest frame).
  next_ = static_cast<std::int64_t>(std::ceil(beat / kBeatsPerStep - 0.5 / framesPerStep()));
  // A report may put the step just sounded half a frame later: it has sounded.
  if (fired_ && next_ == lastNumber_ && at >= lastFrame_ &&
      static_cast<double>(at - lastFrame_) <= kSameFrames)
    next_ = lastNumber_ + 1;
}

bool HostClock::bendBetweenReports(double previous, double now, double beat, double oldFpb,
                                   double newFpb, double tolerance) noexcept {
  // The tempo changed somewhere since the last report, which the host did not mark: the frame
  // where the old grid and the report at the new tempo meet, put on its whole beat.
  const double slopeDifference = 1.0 / oldFpb - 1.0 / newFpb;
  if (slopeDifference == 0.0) return false;
  const double meet = (beat - anchorBeat_ + anchorFrame_ / oldFpb - now / newFpb) / slopeDifference;
  const double meetBeat = anchorBeat_ + (meet - anchorFrame_) / oldFpb;
  const double changeBeat = std::round(meetBeat);
  if (std::fabs(changeBeat - meetBeat) > kChangeOnBeat) return false;
  const double changeFrame = anchorFrame_ + (changeBeat - anchorBeat_) * oldFpb;
  if (changeFrame < previous - 1.0 || changeFrame > now + 1.0) return false;
  if (std::fabs(changeBeat + (now - changeFrame) / newFpb - beat) > tolerance) return false;
  hostFrameAtAnchor_ += (changeFrame - anchorFrame_) * playing_;
  anchorBeat_ = changeBeat;
  anchorFrame_ = changeFrame;
  framesPerBeat_ = newFpb;
  return true;
}

double HostClock::stepFrame(std::int64_t number) const noexcept {
  return anchorFrame_ +
         (static_cast<double>(number) * kBeatsPerStep - anchorBeat_) * framesPerBeat_;
}

bool HostClock::next(HostStep& step) const noexcept {
  if (!rolling_) return false;
  step.number = next_;
  step.frame = std::max(static_cast<std::int64_t>(std::ceil(anchorFrame_)),
                        static_cast<std::int64_t>(std::llround(stepFrame(next_))));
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
