// Device time: anchoring to the frames, and the monotonic stand-in while the stream is stopped.
#include "sound/DeviceClock.h"

namespace ry {

namespace {
constexpr std::int64_t kNsPerSecond = 1'000'000'000;
// Buffers a starting stream is given before device time follows its frames: past the burst that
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

DeviceClock::DeviceClock(int rate) : rate_(rate > 0 ? rate : 1), loop_(rate_) {}

void DeviceClock::onBuffer(AudioClock::time_point now, std::int64_t firstFrame,
                           int frames) noexcept {
  if (buffersSinceStart_ == 0) loop_.reset();
  loop_.update(now, firstFrame, frames);
  if (buffersSinceStart_ > kSettleBuffers) return;
  const std::int64_t standIn = toNanoseconds(now) + offsetNs_.load(std::memory_order_relaxed);
  if (buffersSinceStart_++ < kSettleBuffers) {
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
  const AudioClock::time_point at = deviceTime(now);
  offsetNs_.store(toNanoseconds(at) - toNanoseconds(now), std::memory_order_relaxed);
  running_.store(false, std::memory_order_release);
  buffersSinceStart_ = 0;
}

AudioClock::time_point DeviceClock::deviceTime(AudioClock::time_point t) const noexcept {
  if (!running_.load(std::memory_order_acquire))
    return fromNanoseconds(toNanoseconds(t) + offsetNs_.load(std::memory_order_relaxed));
  return fromNanoseconds(zeroNs_.load(std::memory_order_relaxed) +
                         nanosecondsOf(loop_.frameAt(t), rate_));
}

std::int64_t DeviceClock::frameAt(AudioClock::time_point t) const noexcept {
  return framesIn(toNanoseconds(t) - zeroNs_.load(std::memory_order_relaxed), rate_);
}

}  // namespace ry
