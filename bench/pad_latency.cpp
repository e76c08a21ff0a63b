// Pad latency through the real SDL backend and its real buffer (SDL's dummy driver unless
// SDL_AUDIODRIVER says otherwise): frames from a play call without a time to the first non-silent
// output frame, set against one device buffer. A buffer goes out when SDL's callback hands it over
// (the dummy driver then sleeps for the buffer's length), so the first sound is output at that
// callback's time plus its place in the buffer.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "sound/AudioEngine.h"
#include "sound/AudioOutput.h"
#include "sound/Mixer.h"
#include "sound/Voice.h"

namespace {

using ry::AudioClock;

// Finds the first sounding frame after being armed, in the audio thread.
class FirstSound final : public ry::OutputTap {
 public:
  void arm() {
    frame_.store(-1, std::memory_order_relaxed);
    armed_.store(true, std::memory_order_release);
  }
  std::int64_t frame() const { return frame_.load(std::memory_order_acquire); }
  // When the callback that rendered it ran.
  AudioClock::time_point renderedAt() const {
    return ry::fromNanoseconds(renderedNs_.load(std::memory_order_relaxed));
  }
  // Its place in that callback's buffer.
  int offset() const { return offset_.load(std::memory_order_relaxed); }

  void onRendered(std::int64_t first, const float* stereo, int frames) noexcept override {
    if (!armed_.load(std::memory_order_acquire)) return;
    for (int i = 0; i < frames; ++i) {
      if (stereo[2 * i] != 0.0f || stereo[2 * i + 1] != 0.0f) {
        renderedNs_.store(ry::toNanoseconds(AudioClock::now()), std::memory_order_relaxed);
        offset_.store(i, std::memory_order_relaxed);
        armed_.store(false, std::memory_order_relaxed);
        frame_.store(first + i, std::memory_order_release);
        return;
      }
    }
  }

 private:
  std::atomic<bool> armed_{false};
  std::atomic<std::int64_t> frame_{-1};
  std::atomic<std::int64_t> renderedNs_{0};
  std::atomic<int> offset_{0};
};

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main() {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  FirstSound tap;  // outlives the engine
  auto engine = ry::AudioEngine::openDevice();
  std::printf("%s\n", engine->statusLine().c_str());
  if (!engine->hasDevice()) {
    std::printf("pad latency: no SDL device opened; nothing measured\n");
    return 1;
  }
  engine->setOutputTap(&tap);
  ry::SoundDevice device = ry::AudioOutput(*engine).createDevice();
  auto pad = device.createVoice(0xE0, 64, ry::WaveFormat{});  // 3 ms
  pad->write(std::vector<std::uint8_t>(64, 255));

  std::this_thread::sleep_for(std::chrono::seconds(1));  // lets the frame clock lock
  constexpr int kTrials = 300;
  std::mt19937 random(5);
  std::uniform_int_distribution<int> phase(0, 6000);  // microseconds: any point of a buffer
  std::vector<double> frames;                         // by the callback times
  std::vector<double> filtered;                       // by the engine's filtered frame clock
  for (int trial = 0; trial < kTrials; ++trial) {
    std::this_thread::sleep_for(std::chrono::milliseconds(8) +
                                std::chrono::microseconds(phase(random)));
    tap.arm();
    const auto called = AudioClock::now();
    pad->play();
    const std::int64_t calledFrame = engine->frameAt(called);
    while (tap.frame() < 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
    const double wait = std::chrono::duration<double>(tap.renderedAt() - called).count();
    frames.push_back(wait * engine->deviceRate() + tap.offset());
    filtered.push_back(static_cast<double>(tap.frame() - calledFrame));
  }
  const int buffer = engine->bufferFrames();
  double sum = 0;
  for (double f : frames) sum += f;
  const double mean = sum / kTrials;
  const double worst = percentile(frames, 1.0);
  std::printf("pad latency over %d plays, device buffer %d frames at %d Hz:\n", kTrials, buffer,
              engine->deviceRate());
  std::printf(
      "  frames from play call to first sound output: min %.0f, median %.0f, mean %.1f, "
      "p95 %.0f, max %.0f\n",
      percentile(frames, 0.0), percentile(frames, 0.5), mean, percentile(frames, 0.95), worst);
  std::printf("  in device buffers: mean %.2f, max %.2f (goal: at most 1) -> %s\n", mean / buffer,
              worst / buffer, worst <= buffer ? "met" : "NOT met");
  std::printf("  by the filtered frame clock instead: median %.0f, min %.0f, max %.0f frames\n",
              percentile(filtered, 0.5), percentile(filtered, 0.0), percentile(filtered, 1.0));
  pad.reset();
  engine.reset();
  return 0;
}
