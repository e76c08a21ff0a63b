// Time as the output device counts it. Once the stream runs, a moment is named by the frame the
// device is at then: device time advances exactly one second per `rate` frames the device takes,
// whatever the monotonic clock says, so the step clock's ticks, counted in device time, fall on
// whole frames of the output and keep its tempo to the frame. Where "now" lies among the frames is
// the frame clock's slow, filtered estimate; its errors move only the moment a tick is delivered on
// the window thread, never the frame the tick's sounds start on.
//
// While the stream is stopped (idle, or before its first buffer) device time runs on the
// monotonic clock from where it stood. A stream that starts asks for its first buffers in a burst,
// to fill the server's queue, and the frame clock needs a moment to see past it; so device time
// goes on with the monotonic clock through the first buffers and is then anchored to the frames
// without a jump. Until then a time maps to frames from the latest buffer asked for.
#pragma once

#include <atomic>
#include <cstdint>

#include "sound/AudioClock.h"
#include "sound/FrameClock.h"
#include "sound/FrameTimeline.h"

namespace ry {

class DeviceClock final : public FrameTimeline {
 public:
  explicit DeviceClock(int rate);

  // Audio thread, at the start of each buffer: the buffer of `frames` frames from `firstFrame` is
  // asked for at `now`. The first buffer after a stop anchors device time to the frames.
  void onBuffer(AudioClock::time_point now, std::int64_t firstFrame, int frames) noexcept;
  // The stream has stopped and its thread is gone: device time goes on with the monotonic clock
  // from its value at `now` until the next buffer.
  void suspend(AudioClock::time_point now) noexcept;

  // Any thread: device time at the monotonic time `t`.
  AudioClock::time_point deviceTime(AudioClock::time_point t) const noexcept;
  AudioClock::time_point now() const noexcept { return deviceTime(AudioClock::now()); }

  // Any thread: the frame of device time `t`, exact (the same time gives the same frame on every
  // run, and times one millisecond apart give frames rate / 1000 apart).
  std::int64_t frameAt(AudioClock::time_point t) const noexcept override;

  // The frame clock's estimate of the device's rate against the monotonic clock; 0 unknown.
  double measuredRate() const noexcept { return loop_.measuredRate(); }

 private:
  const int rate_;
  FrameClock loop_;
  int buffersSinceStart_ = 0;  // audio thread's view; reset by suspend while that thread is gone
  std::atomic<bool> running_{false};
  std::atomic<std::int64_t> zeroNs_{0};    // device time of frame 0 while running
  std::atomic<std::int64_t> offsetNs_{0};  // device time less monotonic time while stopped
};

}  // namespace ry
