// The output's link state and the silent stand-in that renders the mixer while the link is down.
#include "sound/OutputLink.h"

#include <vector>

#include "sound/Mixer.h"

namespace ry {

OutputLink::~OutputLink() {
  stopStandIn();
}

void OutputLink::attach(Mixer& mixer, const FrameTimeline& timeline) {
  std::lock_guard lock(mutex_);
  mixer_ = &mixer;
  timeline_ = &timeline;
  if (status_.lost) startStandIn();
}

void OutputLink::lost(const std::string& why) {
  std::lock_guard lock(mutex_);
  // A repeated loss keeps the first reason and does not count as a change.
  if (!status_.lost) {
    status_.lost = true;
    status_.why = why;
    ++status_.changes;
    status_.since = AudioClock::now();
    lost_.store(true, std::memory_order_release);
  }
  startStandIn();
}

void OutputLink::back() {
  // Called before taking mutex_, because stopStandIn locks it itself and joins a thread that needs
  // it.
  stopStandIn();
  std::lock_guard lock(mutex_);
  if (!status_.lost) return;
  status_.lost = false;
  status_.why.clear();
  ++status_.changes;
  status_.since = AudioClock::now();
  lost_.store(false, std::memory_order_release);
}

OutputLink::Status OutputLink::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

void OutputLink::startStandIn() {
  if (mixer_ == nullptr || thread_.joinable()) return;
  stopping_ = false;
  standingIn_.store(true, std::memory_order_release);
  thread_ = std::thread([this] { standIn(); });
}

void OutputLink::stopStandIn() noexcept {
  std::thread ending;
  {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) return;
    stopping_ = true;
    // The thread is moved out and joined outside the lock, because standIn relocks mutex_ between
    // buffers.
    ending = std::move(thread_);
  }
  wake_.notify_all();
  ending.join();
  standingIn_.store(false, std::memory_order_release);
}

void OutputLink::standIn() {
  Mixer& mixer = *mixer_;
  const FrameTimeline& timeline = *timeline_;
  std::vector<float> buffer(2 * kStandInFrames);
  const auto period =
      std::chrono::nanoseconds(1'000'000'000LL * kStandInFrames / mixer.deviceRate());
  auto next = AudioClock::now();
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    // Renders unlocked, so lost, back and status never wait on the mixer.
    mixer.render(buffer.data(), kStandInFrames, timeline);
    lock.lock();
    next += period;
    // After a stall (a suspended machine) carry on from now rather than catch up in a burst.
    const auto now = AudioClock::now();
    if (now - next > std::chrono::milliseconds(100)) next = now + period;
    // Wakes at once when stopStandIn sets stopping_.
    wake_.wait_until(lock, next, [this] { return stopping_; });
  }
}

}  // namespace ry
