// The filtered mapping from the audio clock to output frames for a real device: a second-order
// delay-locked loop over the times the device asks for buffers, as audio servers keep it. Callback
// wake-ups jitter by a millisecond or more; the loop's estimate does not, so a sound scheduled for
// a time starts on the same frame whatever the jitter of the callback that renders it.
#pragma once

#include <atomic>
#include <cstdint>

#include "sound/FrameTimeline.h"

namespace ry {

class FrameClock final : public FrameTimeline {
 public:
  explicit FrameClock(int nominalRate);

  // Audio thread, at the start of each buffer: the buffer of `frames` frames starting at
  // `firstFrame` is being asked for at `now`. A gap in the frame count, a first call, or a time far
  // from the prediction (a stall, a suspend) restarts the loop.
  void update(AudioClock::time_point now, std::int64_t firstFrame, int frames) noexcept;

  // Audio thread (or any thread while it is stopped): the next update restarts the loop.
  void reset() noexcept { updates_ = 0; }

  // Any thread. Before the first update every time maps to frame 0.
  std::int64_t frameAt(AudioClock::time_point t) const noexcept override;

  // The loop's current estimate of the device's real rate (frames per second); 0 before it runs.
  double measuredRate() const noexcept;

 private:
  void publish() noexcept;
  void restartAt(double tm, std::int64_t firstFrame, int frames) noexcept;

  // Loop state, audio thread only. Times in seconds of the audio clock.
  int nominalRate_;
  double t0_ = 0;      // filtered time of frame n0_ (this buffer's first)
  double t1_ = 0;      // predicted time of frame n1_ (the next buffer's first)
  double period_ = 0;  // filtered duration of one buffer
  std::int64_t n0_ = 0;
  std::int64_t n1_ = 0;
  int lastFrames_ = 0;
  int updates_ = 0;
  double spread_ = 0;         // the usual size of an error, as the narrow loop takes it
  int blockBuffers_ = 0;      // buffers seen in the narrow loop's current block
  double blockEarliest_ = 0;  // the smallest error in it

  // The mapping for other threads, behind a sequence counter: the writer never waits; a reader
  // that saw the counter move retries.
  static_assert(std::atomic<double>::is_always_lock_free);
  static_assert(std::atomic<std::int64_t>::is_always_lock_free);
  std::atomic<std::uint32_t> sequence_{0};
  std::atomic<double> pubT0_{0};
  std::atomic<double> pubT1_{0};
  std::atomic<std::int64_t> pubN0_{0};
  std::atomic<std::int64_t> pubN1_{0};
  std::atomic<double> pubSecondsPerFrame_{
      0};  // the filtered period's, without this buffer's correction
};

}  // namespace ry
