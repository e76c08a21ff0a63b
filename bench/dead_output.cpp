// The window's sound commands with an output that renders nothing (its server gone, its audio
// thread stuck): 30 minutes of a user's work sent at once into a mixer whose command queue nobody
// empties, set against the same work sent into a mixer that a thread drains as a live output does.
// Figures: the window thread's time per action (mean and worst, in microseconds) in both, their
// ratio, and how many commands the mixer keeps for later. A click's paint follows its commands on
// the same thread, so the worst time per action bounds what a dead output adds to click-to-paint.
//
// The work per simulated 100 ms: a pad hit (position, play), and every second a pad's sound chosen
// again (new samples, volume, pan, rate) and every ten seconds a voice made and dropped, as the
// pad sound menu and the channels' sound choosers do.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "sound/FrameTimeline.h"
#include "sound/Mixer.h"
#include "sound/Voice.h"
#include "sound/WaveFormat.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kActions = 30 * 60 * 10;  // 30 minutes, one every 100 ms
constexpr int kPads = 16;

struct Figures {
  double meanUs = 0;
  double worstUs = 0;
  double p99Us = 0;
  std::size_t waiting = 0;
  std::int64_t dropped = 0;
};

Figures run(bool drained) {
  auto mixer = std::make_shared<ry::Mixer>(48000);
  mixer->setTimedLead(std::chrono::milliseconds(30));
  std::atomic<bool> stop{false};
  std::thread output;
  if (drained) {
    output = std::thread([&] {
      const ry::FixedRateTimeline timeline(48000, {});
      std::vector<float> buffer(2 * 256);
      while (!stop.load(std::memory_order_relaxed)) {
        mixer->render(buffer.data(), 256, timeline);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  const ry::WaveFormat format;
  std::vector<std::uint8_t> sound(2205, 200);
  std::vector<std::unique_ptr<ry::Voice>> pads;
  for (int p = 0; p < kPads; ++p) {
    pads.push_back(std::make_unique<ry::Voice>(mixer, sound.size(), format));
    pads.back()->write(sound);
  }
  Figures f;
  double total = 0;
  std::vector<double> times;
  times.reserve(kActions);
  for (int a = 0; a < kActions; ++a) {
    const auto start = Clock::now();
    ry::Voice& pad = *pads[static_cast<std::size_t>(a % kPads)];
    pad.setPosition(0);
    pad.play();
    if (a % 10 == 0) {
      sound[0] = static_cast<std::uint8_t>(a);
      pad.write(sound);
      pad.setVolume(-(a % 3000));
      pad.setPan(a % 10000);
      pad.setFrequency(11025 + a % 20000);
    }
    if (a % 100 == 0) {
      auto extra = std::make_unique<ry::Voice>(mixer, sound.size(), format);
      extra->write(sound);
      extra->play();
    }
    mixer->reclaim();  // as the window's tick does
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    total += us;
    times.push_back(us);
    f.worstUs = std::max(f.worstUs, us);
  }
  f.meanUs = total / kActions;
  std::sort(times.begin(), times.end());
  f.p99Us = times[times.size() * 99 / 100];
  f.waiting = mixer->commandsWaiting();
  f.dropped = mixer->commandsDropped();
  stop.store(true);
  if (output.joinable()) output.join();
  pads.clear();
  mixer->close();
  return f;
}

}  // namespace

int main() {
  const Figures live = run(true);
  const Figures dead = run(false);
  std::printf("30 min of window actions (%d), sound commands per action into the mixer\n",
              kActions);
  std::printf("  live output (drained):   mean %7.2f us, p99 %7.2f us, worst %8.1f us\n",
              live.meanUs, live.p99Us, live.worstUs);
  std::printf(
      "  dead output (no reader): mean %7.2f us, p99 %7.2f us, worst %8.1f us; "
      "%zu commands kept, %lld dropped\n",
      dead.meanUs, dead.p99Us, dead.worstUs, dead.waiting, static_cast<long long>(dead.dropped));
  std::printf(
      "  dead / live: mean %.2f, p99 %.2f, worst %.2f (a click's paint budget: 120000 us; "
      "the worst includes the scheduler's preemptions)\n",
      dead.meanUs / live.meanUs, dead.p99Us / live.p99Us, dead.worstUs / live.worstUs);
  return 0;
}
