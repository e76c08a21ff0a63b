// Frames are counted on the steady clock from the start. Only the first delivery is placed by its
// arrival: later ones follow on, since the capture clock and the steady clock drift apart and
// jitter, and a gap guessed from arrival times would cut silence into a continuous recording.
#include "export/CaptureTimeline.h"

#include <algorithm>

namespace ry {

void CaptureTimeline::begin(Clock::time_point start, int rate, int frameBytes,
                            std::uint8_t silence) {
  start_ = start;
  rate_ = std::max(rate, 1);
  frameBytes_ = std::max(frameBytes, 1);
  silence_ = silence;
  delivered_ = false;
  bytes_.clear();
}

std::int64_t CaptureTimeline::framesUntil(Clock::time_point t) const {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t - start_).count();
  return std::max<std::int64_t>(0, ns * rate_ / 1'000'000'000);
}

void CaptureTimeline::receive(const std::uint8_t* data, std::size_t size,
                              Clock::time_point arrival) {
  if (!delivered_) {
    delivered_ = true;
    const auto frames = static_cast<std::int64_t>(size / static_cast<std::size_t>(frameBytes_));
    const std::int64_t before = framesUntil(arrival) - frames;
    // A first fragment that merely came a little late (the capture thread woken late on a busy
    // machine) holds the start of the recording: only an input that began long after the start
    // left out time, which is then silence.
    if (before > framesUntil(start_ + kLateStart)) {
      bytes_.insert(bytes_.end(), static_cast<std::size_t>(before) * frameBytes_, silence_);
    }
  }
  bytes_.insert(bytes_.end(), data, data + size);
}

bool CaptureTimeline::reaches(Clock::time_point t) const {
  return static_cast<std::int64_t>(bytes_.size() / static_cast<std::size_t>(frameBytes_)) >=
         framesUntil(t);
}

void CaptureTimeline::fillTo(Clock::time_point t) {
  // A partial frame would shift every channel after it.
  bytes_.resize(bytes_.size() - bytes_.size() % static_cast<std::size_t>(frameBytes_));
  const auto have =
      static_cast<std::int64_t>(bytes_.size() / static_cast<std::size_t>(frameBytes_));
  const std::int64_t want = framesUntil(t);
  if (want > have) {
    bytes_.insert(bytes_.end(), static_cast<std::size_t>(want - have) * frameBytes_, silence_);
  }
  delivered_ = true;
}

std::vector<std::uint8_t> CaptureTimeline::take() {
  std::vector<std::uint8_t> out;
  out.swap(bytes_);
  delivered_ = false;
  return out;
}

}  // namespace ry
