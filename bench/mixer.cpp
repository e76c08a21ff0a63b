// Mixer cost: seconds of audio rendered per second of CPU with 29 voices sounding at 48 kHz, set
// against one voice and no voice rendered the same way in this process, and the cost of one voice
// for one frame.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "sound/AudioEngine.h"
#include "sound/AudioOutput.h"
#include "sound/Voice.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBuffer = 256;
constexpr double kAudioSeconds = 8.0;
constexpr int kRepeats = 3;

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// CPU seconds to render kAudioSeconds with `voices` voices sounding all the way through: 20 s
// sounds at playback rates from 11025 to 44100 Hz (so never shorter than 10 s), each with its own
// volume and pan, as a busy pattern has them.
double renderCost(int voices) {
  auto engine = ry::AudioEngine::offline(kRate);
  ry::SoundDevice device = ry::AudioOutput(*engine).createDevice();
  std::vector<std::uint8_t> sound(22050 * 20);
  for (std::size_t i = 0; i < sound.size(); ++i) {
    sound[i] = static_cast<std::uint8_t>(128 + 100 * std::sin(0.031 * static_cast<double>(i)));
  }
  const int rates[] = {0, 11025, 16000, 22050, 30000, 44100, 32000};
  std::vector<std::shared_ptr<ry::Voice>> playing;
  for (int i = 0; i < voices; ++i) {
    auto v = device.createVoice(0xE0, sound.size(), ry::WaveFormat{});
    v->write(sound);
    v->setFrequency(rates[i % 7]);
    v->setVolume(-40 * i);
    v->setPan((i % 5 - 2) * 1500);
    v->play();
    playing.push_back(v);
  }
  std::vector<float> buffer(2 * kBuffer);
  float sink = 0;
  const auto frames = static_cast<std::int64_t>(kAudioSeconds * kRate);
  const double start = threadCpuSeconds();
  for (std::int64_t done = 0; done < frames; done += kBuffer) {
    engine->renderOffline(buffer.data(), kBuffer);
    sink += buffer[0];
  }
  const double cost = threadCpuSeconds() - start;
  if (sink == 12345.0f) std::puts("");  // keeps the rendering from being optimised away
  return cost;
}

double bestOf(int voices) {
  double best = 1e9;
  for (int r = 0; r < kRepeats; ++r) best = std::min(best, renderCost(voices));
  return best;
}

}  // namespace

int main() {
  const double frames = kAudioSeconds * kRate;
  std::printf("mixer: %d Hz, %d-frame buffers, %.0f s of audio per run, best of %d\n", kRate,
              kBuffer, kAudioSeconds, kRepeats);
  std::printf("%8s %10s %14s %12s\n", "voices", "cpu ms", "real-time x", "ns/frame");
  double cost[30] = {};
  for (int voices : {0, 1, 29}) {
    cost[voices] = bestOf(voices);
    std::printf("%8d %10.2f %14.1f %12.2f\n", voices, cost[voices] * 1e3,
                kAudioSeconds / cost[voices], cost[voices] / frames * 1e9);
  }
  const double perVoice29 = (cost[29] - cost[0]) / frames / 29 * 1e9;
  const double perVoice1 = (cost[1] - cost[0]) / frames * 1e9;
  std::printf("ns per frame per voice: %.2f with 29 voices, %.2f with 1 voice (ratio %.2f)\n",
              perVoice29, perVoice1, perVoice29 / perVoice1);
  std::printf("29 voices cost %.1fx one voice; real-time factor %.1fx against a goal of 50x: %s\n",
              cost[29] / cost[1], kAudioSeconds / cost[29],
              kAudioSeconds / cost[29] >= 50 ? "met" : "NOT met");
  return 0;
}
