// The paced output's thread. Due times are counted in whole frames from the start and converted
// exactly, so the pace does not drift by the rounding of one buffer's duration.
#include "sound/PacedBackend.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>

#include "sound/Mixer.h"

namespace ry {

namespace {
// After a longer stall (a suspended machine) carry on from now rather than catch up in a burst.
constexpr std::chrono::milliseconds kMaxLateness{100};
constexpr int kAudioThreadNice = -20;

// The time `frames` frames take at `rate`, to the nanosecond, without overflow for any run.
std::chrono::nanoseconds durationOf(std::int64_t frames, int rate) {
  const std::int64_t seconds = frames / rate;
  const std::int64_t rest = frames % rate;
  return std::chrono::seconds(seconds) + std::chrono::nanoseconds((rest * 1'000'000'000LL) / rate);
}
}  // namespace

PacedBackend::PacedBackend(Mixer& mixer, int bufferFrames, AudioEngine::PacedClock feed)
    : mixer_(mixer),
      rate_(mixer.deviceRate()),
      bufferFrames_(bufferFrames),
      feed_(feed),
      clock_(mixer.deviceRate()),
      buffer_(2 * static_cast<std::size_t>(bufferFrames)) {
  thread_ = std::thread([this] { run(); });
}

PacedBackend::~PacedBackend() {
  stopping_.store(true, std::memory_order_relaxed);
  thread_.join();
}

std::string PacedBackend::describe() const {
  return "audio: paced, " + std::to_string(rate_) + " Hz, 2 channels, f32, " +
         std::to_string(bufferFrames_) + " frames, clock fed " +
         (feed_ == AudioEngine::PacedClock::kDueTimes ? "due times" : "wake-up times");
}

void PacedBackend::run() {
  // SDL raises its audio thread to the highest priority it may (nice -20 where allowed): a
  // thread at normal priority on a busy machine wakes milliseconds late, and the frame clock
  // takes part of that lateness for a move of the device.
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kAudioThreadNice);
  AudioClock::time_point origin = AudioClock::now();
  std::int64_t originFrame = 0;
  while (!stopping_.load(std::memory_order_relaxed)) {
    const std::int64_t first = mixer_.framesRendered();
    AudioClock::time_point due = origin + durationOf(first - originFrame, rate_);
    std::this_thread::sleep_until(due);
    const AudioClock::time_point now = AudioClock::now();
    if (now - due > kMaxLateness) {
      origin = now;
      originFrame = first;
      due = now;
    }
    clock_.onBuffer(feed_ == AudioEngine::PacedClock::kDueTimes ? due : now, first, bufferFrames_);
    mixer_.render(buffer_.data(), bufferFrames_, clock_);
  }
}

}  // namespace ry
