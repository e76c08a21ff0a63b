// The silent engine's pacing thread.
#include "sound/SilentBackend.h"

#include "sound/Mixer.h"

namespace ry {

SilentBackend::SilentBackend(Mixer& mixer)
    : mixer_(mixer), clock_(mixer.deviceRate()), buffer_(2 * kFrames) {
  thread_ = std::thread([this] { run(); });
}

SilentBackend::~SilentBackend() {
  stopping_.store(true, std::memory_order_relaxed);
  thread_.join();
}

void SilentBackend::run() {
  const auto period = std::chrono::nanoseconds(1'000'000'000LL * kFrames / mixer_.deviceRate());
  auto next = AudioClock::now();
  while (!stopping_.load(std::memory_order_relaxed)) {
    const auto now = AudioClock::now();
    clock_.onBuffer(now, mixer_.framesRendered(), kFrames);
    mixer_.render(buffer_.data(), kFrames, clock_);
    next += period;
    // After a long stall (a suspended machine) carry on from now rather than catch up in a burst.
    if (now - next > std::chrono::milliseconds(100)) next = now + period;
    std::this_thread::sleep_until(next);
  }
}

}  // namespace ry
