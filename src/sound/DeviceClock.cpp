// Device time: anchoring to the frames, and the monotonic stand-in while the stream is stopped.
#include "sound/DeviceClock.h"

#include <algorithm>

namespace ry {

namespace {
constexpr std::int64_t kNsPerSecond = 1'000'000'000;
// Buffers a bursting stream is given before device time follows its frames: past the burst that
// fills a server's queue (two to four buffers).
constexpr int kSettleBuffers = 5;

// The duration of `frames` frames at `rate`, in nanoseconds, without overflow for any run.
std::int64_t nanosecondsOf(std::int64_t frames, int rate) {
  std::int64_t seconds = frames / rate;
  std::int64_t rest = frames % rate;
  if (rest < 0) {
    rest += rate;
    --seconds;
  }
  return seconds * kNsPerSecond + rest * kNsPerSecond / rate;
}
}  // namespace

DeviceClock::DeviceClock(int rate, Start start)
    : rate_(rate > 0 ? rate : 1),
      settleBuffers_(start == Start::kAfterBurst ? kSettleBuffers : 0),
      loop_(rate_) {}

void DeviceClock::onBuffer(AudioClock::time_point now, std::int64_t firstFrame,
                           int frames) noexcept {
  if (buffersSinceStart_ == 0) loop_.reset();
  loop_.update(now, firstFrame, frames);
  if (buffersSinceStart_ > settleBuffers_) return;
  const std::int64_t standIn = stoppedNs(toNanoseconds(now));
  if (buffersSinceStart_++ < settleBuffers_) {
    // Still on the stand-in: a time maps to frames from the buffer asked for now, which no sound
    // of a later time can precede.
    zeroNs_.store(standIn - nanosecondsOf(firstFrame, rate_), std::memory_order_relaxed);
    return;
  }
  // Device time goes on from where the stand-in stands, now on the frame clock's count.
  zeroNs_.store(standIn - nanosecondsOf(loop_.frameAt(now), rate_), std::memory_order_relaxed);
  running_.store(true, std::memory_order_release);
}

void DeviceClock::suspend(AudioClock::time_point now) noexcept {
  const std::int64_t at = toNanoseconds(deviceTime(now));
  // A start that never came to a buffer ends its wait here too.
  setStopped(at - toNanoseconds(now), 0, 0);
  running_.store(false, std::memory_order_release);
  buffersSinceStart_ = 0;
}

void DeviceClock::awaitFirstBuffer(AudioClock::time_point now, std::chrono::nanoseconds grace,
                                   std::chrono::nanoseconds longest) noexcept {
  if (running_.load(std::memory_order_acquire)) return;
  const std::int64_t nowNs = toNanoseconds(now);
  const Stopped s = stopped();
  // A start already awaited (its stream went before its first buffer) keeps its wait.
  if (s.waitNs > 0) return;
  setStopped(s.offsetNs, nowNs + std::max<std::int64_t>(grace.count(), 0),
             std::max<std::int64_t>(longest.count(), 0));
}

void DeviceClock::setStopped(std::int64_t offsetNs, std::int64_t waitFromNs,
                             std::int64_t waitNs) noexcept {
  const std::uint32_t s = stoppedSequence_.load(std::memory_order_relaxed);
  stoppedSequence_.store(s + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  offsetNs_.store(offsetNs, std::memory_order_relaxed);
  waitFromNs_.store(waitFromNs, std::memory_order_relaxed);
  waitNs_.store(waitNs, std::memory_order_relaxed);
  stoppedSequence_.store(s + 2, std::memory_order_release);
}

DeviceClock::Stopped DeviceClock::stopped() const noexcept {
  for (;;) {
    const std::uint32_t before = stoppedSequence_.load(std::memory_order_acquire);
    if (before & 1u) continue;
    Stopped s;
    s.offsetNs = offsetNs_.load(std::memory_order_relaxed);
    s.waitFromNs = waitFromNs_.load(std::memory_order_relaxed);
    s.waitNs = waitNs_.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (stoppedSequence_.load(std::memory_order_relaxed) == before) return s;
  }
}

std::int64_t DeviceClock::stoppedNs(std::int64_t ns) const noexcept {
  const Stopped s = stopped();
  const std::int64_t stood =
      s.waitNs > 0 ? std::clamp<std::int64_t>(ns - s.waitFromNs, 0, s.waitNs) : 0;
  return ns + s.offsetNs - stood;
}

AudioClock::time_point DeviceClock::deviceTime(AudioClock::time_point t) const noexcept {
  if (!running_.load(std::memory_order_acquire))
    return fromNanoseconds(stoppedNs(toNanoseconds(t)));
  return fromNanoseconds(zeroNs_.load(std::memory_order_relaxed) +
                         nanosecondsOf(loop_.frameAt(t), rate_));
}

std::int64_t DeviceClock::frameAt(AudioClock::time_point t) const noexcept {
  return framesIn(toNanoseconds(t) - zeroNs_.load(std::memory_order_relaxed), rate_);
}

}  // namespace ry
