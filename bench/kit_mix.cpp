// A user kit in the mixer: the cost of stereo samples and of chokes, as ratios against the same
// beat with a mono kit without chokes rendered in this process; and how fast a choke silences the
// open hi-hat once the closed one sounds, measured on a rendered buffer.
//
// The beat: 8 channels hitting every 125 ms (two of them an open and a closed hi-hat in one choke
// group, so each closed hit cuts an open one) and 21 pads sounding throughout: 29 voices.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/KitLoader.h"
#include "sound/FrameTimeline.h"
#include "sound/KitSet.h"
#include "sound/Mixer.h"
#include "sound/SampleData.h"

namespace {
// A hit at full velocity: a user kit's sound plays at its own level.
ry::LaneHit fullHit(bool retrigger) {
  ry::LaneHit hit;
  hit.velocity = 127;
  hit.retrigger = retrigger;
  return hit;
}

constexpr int kRate = 48000;
constexpr int kBuffer = 256;
constexpr std::int64_t kStep = kRate / 8;
constexpr double kAudioSeconds = 8.0;
constexpr int kRepeats = 3;
constexpr std::uint64_t kOneToOne = std::uint64_t{1} << 32;
constexpr int kOpenHat = 7, kClosedHat = 8;

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::vector<float> noise(std::size_t frames, std::uint32_t seed) {
  std::vector<float> out(frames + 4, 0.0f);
  std::uint32_t x = seed;
  for (std::size_t i = 0; i < frames; ++i) {
    x = x * 1664525u + 1013904223u;
    out[i + 1] = static_cast<float>((static_cast<double>(x >> 8) / (1u << 24) - 0.5) *
                                    std::exp(-2.0 * i / kRate));
  }
  return out;
}

// 21 sounds of 10 s (so the pads sound all the way through), stereo or mono; the two hi-hats in
// one choke group when `chokes`.
std::shared_ptr<ry::KitSet> kitOf(bool stereo, bool chokes) {
  auto kit = std::make_shared<ry::KitSet>();
  for (int k = 0; k < ry::kKitPlaces; ++k) {
    auto s = std::make_shared<ry::SampleData>();
    s->frames = 10 * kRate;
    s->padded = noise(s->frames, 2 * k + 1);
    if (stereo) s->paddedRight = noise(s->frames, 2 * k + 2);
    ry::KitSound& sound = kit->sounds[static_cast<std::size_t>(k)];
    sound.samples = s;
    sound.source = "bench";
    sound.rate = ry::kBuiltInRate;
  }
  if (chokes) {
    kit->sounds[kOpenHat].chokeGroup = 1;
    kit->sounds[kClosedHat].chokeGroup = 1;
  }
  return kit;
}

// CPU seconds to render the beat with `kit`.
double renderCost(const std::shared_ptr<ry::KitSet>& kit) {
  ry::Mixer mixer(kRate);
  ry::FixedRateTimeline timeline(kRate, ry::AudioClock::time_point{});
  mixer.setKit(kit);
  mixer.applyWaitingCommands(timeline);
  ry::ChannelLanes& lanes = mixer.channelLanes();
  const int places[ry::kChannels] = {0, 1, 2, kOpenHat, kClosedHat, 10, 12, 14};
  for (int c = 0; c < ry::kChannels; ++c) {
    lanes.newVoice(c, places[c]);
    lanes.setVoice(c, {0.5f, 0.4f}, kOneToOne * (9 + c % 3) / 10);
  }
  for (int k = 0; k < ry::kKitPlaces; ++k) {
    const int slot = mixer.attach(kit->sounds[static_cast<std::size_t>(k)].samples, {0.3f, 0.2f},
                                  kOneToOne * (8 + k % 5) / 10);
    mixer.play(slot, std::nullopt);
  }
  std::vector<float> buffer(2 * kBuffer);
  float sink = 0;
  const auto frames = static_cast<std::int64_t>(kAudioSeconds * kRate);
  const double start = threadCpuSeconds();
  for (std::int64_t done = 0; done < frames; done += kBuffer) {
    // Every step: all channels but the open hat, which plays on the off-beats, retriggering.
    for (std::int64_t step = (done + kStep - 1) / kStep * kStep; step < done + kBuffer;
         step += kStep) {
      const bool offBeat = (step / kStep) % 2 == 1;
      for (int c = 0; c < ry::kChannels; ++c)
        if ((places[c] == kOpenHat) == offBeat) lanes.playAt(c, step, fullHit(true));
    }
    mixer.render(buffer.data(), kBuffer, timeline);
    sink += buffer[0];
  }
  const double cost = threadCpuSeconds() - start;
  if (sink == 12345.0f) std::puts("");  // keeps the rendering from being optimised away
  return cost;
}

double bestOf(const std::shared_ptr<ry::KitSet>& kit) {
  double best = 1e9;
  for (int r = 0; r < kRepeats; ++r) best = std::min(best, renderCost(kit));
  return best;
}

// The open hat's own output, with or without a closed hat at `closedAt` (channel outputs keep
// the two apart).
struct Hats {
  std::shared_ptr<const ry::KitSet> kit;
  int open = kOpenHat, closed = kClosedHat;
  std::uint64_t step = kOneToOne;
};

std::vector<float> openHatOutput(const Hats& hats, std::int64_t closedAt, bool closed,
                                 std::int64_t frames) {
  ry::Mixer mixer(kRate);
  ry::FixedRateTimeline timeline(kRate, ry::AudioClock::time_point{});
  mixer.setKit(hats.kit);
  mixer.applyWaitingCommands(timeline);
  std::vector<std::vector<float>> outs(ry::kChannels, std::vector<float>(2 * kBuffer));
  std::vector<float*> pointers;
  for (auto& o : outs) pointers.push_back(o.data());
  mixer.setChannelOutputs(pointers.data());
  ry::ChannelLanes& lanes = mixer.channelLanes();
  lanes.newVoice(0, hats.open);
  lanes.newVoice(1, hats.closed);
  lanes.setVoice(0, {1, 1}, hats.step);
  lanes.setVoice(1, {1, 1}, hats.step);
  lanes.playAt(0, 0, fullHit(false));
  if (closed) lanes.playAt(1, closedAt, fullHit(false));
  std::vector<float> open, master(2 * kBuffer);
  for (std::int64_t done = 0; done < frames; done += kBuffer) {
    mixer.render(master.data(), kBuffer, timeline);
    open.insert(open.end(), outs[0].begin(), outs[0].end());
  }
  return open;
}

void chokeFigures(const char* what, const Hats& hats) {
  const std::int64_t closedAt = 4800 + 37;  // 100 ms in, off a buffer's edge
  const std::int64_t frames = closedAt + kRate / 10;
  const std::vector<float> cut = openHatOutput(hats, closedAt, true, frames);
  const std::vector<float> alone = openHatOutput(hats, closedAt, false, frames);
  float peak = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(2 * closedAt); ++i)
    peak = std::max(peak, std::fabs(alone[i]));
  // The last frame at which the open hat is within 60 dB of its peak, and its level 10 ms on.
  std::int64_t lastLoud = closedAt;
  float after10 = 0, alone10 = 0;
  for (std::int64_t f = closedAt; f < frames; ++f) {
    const auto i = static_cast<std::size_t>(2 * f);
    const float level = std::max(std::fabs(cut[i]), std::fabs(cut[i + 1]));
    if (level >= peak * 1e-3f) lastLoud = f;
    if (f >= closedAt + kRate / 100) {
      after10 = std::max(after10, level);
      alone10 = std::max({alone10, std::fabs(alone[i]), std::fabs(alone[i + 1])});
    }
  }
  const auto db = [peak](float level) {
    return level > 0 ? 20 * std::log10(level / peak) : -INFINITY;
  };
  const double ms = static_cast<double>(lastLoud + 1 - closedAt) * 1e3 / kRate;
  std::printf(
      "choke, %s: the open hat falls below -60 dB of its peak %.2f ms after the closed "
      "hat's onset; from 10 ms on it peaks at %.1f dB (%.1f dB without the closed hat); "
      "goal below -60 dB within 10 ms: %s\n",
      what, ms, db(after10), db(alone10), ms <= 10 && db(after10) < -60 ? "met" : "NOT met");
}

}  // namespace

int main() {
  std::printf(
      "user kit in the mixer: %d Hz, %d-frame buffers, 29 voices, %.0f s of audio per run, "
      "best of %d\n",
      kRate, kBuffer, kAudioSeconds, kRepeats);
  const double mono = bestOf(kitOf(false, false));
  const double stereo = bestOf(kitOf(true, false));
  const double chokes = bestOf(kitOf(true, true));
  std::printf("%-28s %10s %14s %10s\n", "kit", "cpu ms", "real-time x", "vs mono");
  std::printf("%-28s %10.2f %14.1f %10.2f\n", "mono, no chokes (baseline)", mono * 1e3,
              kAudioSeconds / mono, 1.0);
  std::printf("%-28s %10.2f %14.1f %10.2f\n", "stereo, no chokes", stereo * 1e3,
              kAudioSeconds / stereo, stereo / mono);
  std::printf("%-28s %10.2f %14.1f %10.2f\n", "stereo, hi-hats choking", chokes * 1e3,
              kAudioSeconds / chokes, chokes / mono);
  std::printf("stereo with chokes: %.1fx real time against a goal of 500x: %s\n",
              kAudioSeconds / chokes, kAudioSeconds / chokes >= 500 ? "met" : "NOT met");
  chokeFigures("stereo noise", Hats{kitOf(true, true)});
  // A kit of the Debian package whose hi-hats share a mute group.
  const ry::KitLoadResult vari = ry::loadKit("/usr/share/hydrogen/data/drumkits/VariBreaks", kRate);
  if (vari.kit) {
    Hats hats{vari.kit, -1, -1, ry::Mixer::stepAt(ry::kBuiltInRate, kRate)};
    for (int k = 0; k < ry::kKitPlaces; ++k) {
      const std::string& name = vari.kit->sounds[static_cast<std::size_t>(k)].name;
      if (name == "VariBreaks Hat 1 Op") hats.open = k;
      if (name == "VariBreaks Hat 1 Cl") hats.closed = k;
    }
    if (hats.open >= 0 && hats.closed >= 0) chokeFigures("VariBreaks' hi-hats", hats);
  } else {
    std::puts("VariBreaks is not installed: no figure for a real kit");
  }
  return 0;
}
