// The delay-locked loop. Its bandwidth starts wide so it locks within a fraction of a second even
// when the device runs a few percent off its nominal rate, then narrows so wake-up jitter is
// averaged over about two seconds; the narrow loop follows the earliest wake-ups of each block.
#include "sound/FrameClock.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ry {

namespace {
constexpr double kWideBandwidthHz = 4.0;
constexpr double kNarrowBandwidthHz = 0.5;
constexpr int kWideUpdates = 200;
// A callback this far from its predicted time is not jitter but a stall, an xrun or a suspend.
constexpr double kRestartError = 0.1;
// A period estimate this far from nominal means the loop has run away.
constexpr double kMaxRateDeviation = 0.25;
// The span to the next buffer's predicted time may stretch or shrink this much while the loop
// takes in a late wake-up; beyond it (or reversed) the mapping would race or run backwards.
constexpr double kMinSpan = 0.5;
// Wake-ups come late, in bursts when the machine is busy, and a late one says little about the
// device: taken at its word, one 10 ms late wake-up moves onsets by 20 frames for a second. So the
// narrow loop takes an error only up to kOutlierSpreads times its usual size (kMinOutlier at
// least); a lasting change grows the usual size, and with it the bound, within a second or two.
constexpr double kOutlierSpreads = 3.0;
constexpr double kMinOutlier = 50e-6;
constexpr double kSpreadGain = 0.01;  // averages the usual size over about 100 buffers
// A wake-up can only be late, never early, and how late the typical one is wanders by tenths of a
// millisecond from second to second on a busy machine, while the earliest wake-ups stay put. So
// once locked, the loop takes one error per block of buffers, the block's smallest: it follows the
// lower edge of the wake-ups, which is the device's own timing.
constexpr int kBlockBuffers = 8;

double seconds(AudioClock::time_point t) {
  return static_cast<double>(toNanoseconds(t)) * 1e-9;
}
}  // namespace

FrameClock::FrameClock(int nominalRate) : nominalRate_(nominalRate) {}

void FrameClock::update(AudioClock::time_point now, std::int64_t firstFrame, int frames) noexcept {
  if (frames <= 0) return;
  const double tm = seconds(now);
  const double nominalPeriod = static_cast<double>(frames) / nominalRate_;
  if (frames != lastFrames_ && lastFrames_ > 0)
    period_ *= static_cast<double>(frames) / lastFrames_;
  const bool restart = updates_ == 0 || firstFrame != n1_ || std::abs(tm - t1_) > kRestartError ||
                       std::abs(period_ / nominalPeriod - 1.0) > kMaxRateDeviation;
  lastFrames_ = frames;
  if (restart) {
    restartAt(tm, firstFrame, frames);
    return;
  }
  if (updates_ >= kWideUpdates) {
    const double bound = std::max(kOutlierSpreads * spread_, kMinOutlier);
    const double error = std::clamp(tm - t1_, -bound, bound);
    spread_ += kSpreadGain * (std::abs(error) - spread_);
    blockEarliest_ = blockBuffers_ == 0 ? error : std::min(blockEarliest_, error);
    t0_ = t1_;
    n0_ = n1_;
    t1_ += period_;
    n1_ += frames;
    ++updates_;
    if (++blockBuffers_ == kBlockBuffers) {
      const double omega = 2.0 * std::numbers::pi * kNarrowBandwidthHz * period_ * kBlockBuffers;
      t1_ += std::numbers::sqrt2 * omega * blockEarliest_;
      period_ += omega * omega * blockEarliest_ / kBlockBuffers;
      blockBuffers_ = 0;
    }
    publish();
    return;
  }
  const double omega = 2.0 * std::numbers::pi * kWideBandwidthHz * period_;
  const double b = std::numbers::sqrt2 * omega;
  const double c = omega * omega;
  const double error = tm - t1_;
  spread_ += kSpreadGain * (std::abs(error) - spread_);
  t0_ = t1_;
  n0_ = n1_;
  t1_ += b * error + period_;
  period_ += c * error;
  n1_ += frames;
  ++updates_;
  // A burst of buffers (a server filling its queue, requests of changing sizes) can drive the
  // period, or the span to the next buffer, far off or below zero in one step; published, such a
  // rate would send device time seconds ahead or backwards. The loop starts again from this
  // buffer instead.
  const double span = (t1_ - t0_) / nominalPeriod;
  if (std::abs(period_ / nominalPeriod - 1.0) > kMaxRateDeviation || span < kMinSpan ||
      span > 1.0 / kMinSpan) {
    restartAt(tm, firstFrame, frames);
    return;
  }
  publish();
}

void FrameClock::restartAt(double tm, std::int64_t firstFrame, int frames) noexcept {
  t0_ = tm;
  period_ = static_cast<double>(frames) / nominalRate_;
  t1_ = tm + period_;
  n0_ = firstFrame;
  n1_ = firstFrame + frames;
  updates_ = 1;
  spread_ = 0;
  blockBuffers_ = 0;
  publish();
}

void FrameClock::publish() noexcept {
  const std::uint32_t s = sequence_.load(std::memory_order_relaxed);
  sequence_.store(s + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  pubT0_.store(t0_, std::memory_order_relaxed);
  pubT1_.store(t1_, std::memory_order_relaxed);
  pubN0_.store(n0_, std::memory_order_relaxed);
  pubN1_.store(n1_, std::memory_order_relaxed);
  pubSecondsPerFrame_.store(period_ / lastFrames_, std::memory_order_relaxed);
  sequence_.store(s + 2, std::memory_order_release);
}

std::int64_t FrameClock::frameAt(AudioClock::time_point t) const noexcept {
  double t0 = 0;
  double t1 = 0;
  double spf = 0;
  std::int64_t n0 = 0;
  std::int64_t n1 = 0;
  for (;;) {
    const std::uint32_t before = sequence_.load(std::memory_order_acquire);
    if (before & 1u) continue;
    t0 = pubT0_.load(std::memory_order_relaxed);
    t1 = pubT1_.load(std::memory_order_relaxed);
    n0 = pubN0_.load(std::memory_order_relaxed);
    n1 = pubN1_.load(std::memory_order_relaxed);
    spf = pubSecondsPerFrame_.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (sequence_.load(std::memory_order_relaxed) == before) break;
  }
  if (spf <= 0) return 0;
  const double s = seconds(t);
  // Within the current buffer the line through its two filtered ends; beyond it the filtered
  // rate, which this buffer's phase correction does not tilt.
  if (s <= t1) return n0 + std::llround((s - t0) / (t1 - t0) * static_cast<double>(n1 - n0));
  return n1 + std::llround((s - t1) / spf);
}

double FrameClock::measuredRate() const noexcept {
  const double spf = pubSecondsPerFrame_.load(std::memory_order_relaxed);
  return spf > 0 ? 1.0 / spf : 0.0;
}

}  // namespace ry
