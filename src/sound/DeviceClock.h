// Time as the output device counts it. Once the stream runs, a moment is named by the frame the
// device is at then: device time advances exactly one second per `rate` frames the device takes,
// whatever the monotonic clock says, so the step clock's ticks, counted in device time, fall on
// whole frames of the output and keep its tempo to the frame. Where "now" lies among the frames is
// the frame clock's slow, filtered estimate; its errors move only the moment a tick is delivered on
// the window thread, never the frame the tick's sounds start on.
//
// While the stream is stopped (idle, or before its first buffer) device time runs on the
// monotonic clock from where it stood. How it takes up the frames again depends on the output:
// - SDL's streams ask for their first buffers in a burst, to fill the server's queue, and the frame
//   clock needs a moment to see past it; so device time goes on with the monotonic clock through
//   the first buffers and is then anchored to the frames without a jump. Until then a time maps to
//   frames from the latest buffer asked for, and that mapping moves at the anchoring.
// - The server stream answers its burst with silence outside the mixer, so the mixer's first
//   buffer is asked for in step with the sink: it anchors device time at once, and the mapping from
//   time to frames holds from the stream's first mixed frame for as long as the stream runs. A
//   sound placed on the first frames of a new stream lies on the same grid as everything after.
//   A sink that takes long to start (a server's idle sink that rendered far ahead, a device
//   resuming from suspend) would otherwise leave the ticks that come due meanwhile behind their
//   frames: device time waits for the first buffer, within limits (awaitFirstBuffer).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "sound/AudioClock.h"
#include "sound/FrameClock.h"
#include "sound/FrameTimeline.h"

namespace ry {

class DeviceClock final : public FrameTimeline {
 public:
  // When a starting stream's buffers start counting device time.
  enum class Start {
    kAfterBurst,   // a few buffers in (the first ones come in a burst)
    kFirstBuffer,  // at the first one (it comes in step with the device)
  };

  explicit DeviceClock(int rate, Start start = Start::kAfterBurst);

  // Audio thread, at the start of each buffer: the buffer of `frames` frames from `firstFrame` is
  // asked for at `now`. The first buffer after a stop anchors device time to the frames.
  void onBuffer(AudioClock::time_point now, std::int64_t firstFrame, int frames) noexcept;
  // The stream has stopped and its thread is gone: device time goes on with the monotonic clock
  // from its value at `now` until the next buffer.
  void suspend(AudioClock::time_point now) noexcept;
  // A stopped stream is starting (while no buffer is being asked for): device time goes on for
  // `grace` after `now`, then stands until the first buffer, for at most `longest`. A tick that
  // comes due while the sink has not started yet then waits with it, instead of reaching the
  // mixer after its frame; one `grace` leaves a quick start adding nothing to the first sound.
  void awaitFirstBuffer(AudioClock::time_point now, std::chrono::nanoseconds grace,
                        std::chrono::nanoseconds longest) noexcept;

  // Any thread: device time at the monotonic time `t`.
  AudioClock::time_point deviceTime(AudioClock::time_point t) const noexcept;
  AudioClock::time_point now() const noexcept { return deviceTime(AudioClock::now()); }

  // Any thread: the frame of device time `t`, exact (the same time gives the same frame on every
  // run, and times one millisecond apart give frames rate / 1000 apart).
  std::int64_t frameAt(AudioClock::time_point t) const noexcept override;

  // The frame clock's estimate of the device's rate against the monotonic clock; 0 unknown.
  double measuredRate() const noexcept { return loop_.measuredRate(); }

 private:
  // How device time runs while the stream is stopped: monotonic time plus offsetNs, standing
  // from waitFromNs for at most waitNs (no wait when 0).
  struct Stopped {
    std::int64_t offsetNs = 0;
    std::int64_t waitFromNs = 0;
    std::int64_t waitNs = 0;
  };
  // Behind a sequence counter, like the frame clock's mapping: set by whichever thread stops or
  // starts the stream, read by any.
  void setStopped(std::int64_t offsetNs, std::int64_t waitFromNs, std::int64_t waitNs) noexcept;
  Stopped stopped() const noexcept;
  // Device time at the monotonic time `ns` while stopped.
  std::int64_t stoppedNs(std::int64_t ns) const noexcept;

  const int rate_;
  const int settleBuffers_;  // buffers before device time follows the frames
  FrameClock loop_;
  int buffersSinceStart_ = 0;  // audio thread's view; reset by suspend while that thread is gone
  std::atomic<bool> running_{false};
  std::atomic<std::int64_t> zeroNs_{0};  // device time of frame 0 while running
  std::atomic<std::uint32_t> stoppedSequence_{0};
  std::atomic<std::int64_t> offsetNs_{0};
  std::atomic<std::int64_t> waitFromNs_{0};
  std::atomic<std::int64_t> waitNs_{0};
};

}  // namespace ry
