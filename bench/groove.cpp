// What a groove costs the audio side: CPU seconds to play the same busy beat (eight channels,
// every step set, 100 ms steps) through the mixer's step player with and without a groove (swing,
// accents, humanize on every channel; and accents alone, which start every sound where the plain
// beat does), taken turn about in this process, best of several runs.
// The goal: the groove within 5 % of the plain beat.
// A channel with a groove plays every hit: one that comes while its last still rings starts it
// again, where the plain beat lets the sound ring on and drops the hit. With sounds longer than a
// step (the crash, toms, open hat, snare of the busy beat) the grooved beat therefore mixes more
// sound than the plain one. A second beat of sounds no longer than a step, where both beats sound
// the same hits, shows the groove's own cost.
#include <time.h>

#include <algorithm>
#include <cstdio>

#include "export/MixExport.h"
#include "sequencer/PlayState.h"

namespace {

constexpr int kRepeats = 5;
constexpr int kLoops = 12;  // 12 passes of 32 steps of 100 ms: 38.4 s of audio per run

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

enum class Kind { kPlain, kLevels, kFull };

ry::BeatSource busyBeat(Kind kind, bool shortSounds) {
  ry::BeatSource beat;
  ry::PlayState& st = beat.state;
  st.tempoSlider = 400;
  st.stepTicks = 100;
  st.tempoRange = {-400, 400};
  const int longKits[ry::kChannels] = {0, 4, 8, 9, 13, 17, 19, 20};
  // Kicks, closed hat, bongo, cowbell, tambourine: each shorter than a 100 ms step.
  const int shortKits[ry::kChannels] = {0, 1, 8, 10, 12, 17, 0, 8};
  const int* kits = shortSounds ? shortKits : longKits;
  for (int c = 0; c < ry::kChannels; ++c) {
    ry::PlayChannel& ch = st.channels[c];
    ch.active = ry::kTrue;
    ch.switchValue = 1;
    ch.hasSound = true;
    ch.chooserIndex = kits[c];
    ch.stepOn.fill(1);
    ch.voice.exists = true;
    ch.voice.kit = static_cast<std::int16_t>(kits[c]);
    ch.voice.serial = 1;
    ch.voice.volume = -300 * c;
    ch.voice.pan = (c - 4) * 2000;
    ry::ChannelGroove& g = st.groove.channels[c];
    if (kind != Kind::kPlain) {
      g.humanizeVelocity = 20;
      for (int j = 0; j < ry::kSteps; ++j) g.accent[j] = static_cast<std::uint8_t>(1 + j % 4);
    }
    if (kind == Kind::kFull) {
      g.swing = 55;
      g.swingUnit = c % 2 ? ry::SwingUnit::kQuarters : ry::SwingUnit::kEighths;
      g.humanizeMs = 8;
    }
  }
  return beat;
}

double playCost(Kind kind, bool shortSounds = false) {
  ry::ExportChoices choices;
  choices.loops = kLoops;
  choices.rate = 48000;
  float sink = 0;
  const double start = threadCpuSeconds();
  const ry::MixSummary mix =
      ry::renderMix(busyBeat(kind, shortSounds), choices, [&](const float* stereo, int frames) {
        sink += stereo[2 * (frames - 1)];
        return true;
      });
  const double cost = threadCpuSeconds() - start;
  if (sink == 12345.0f || !mix.complete) std::puts("(incomplete)");
  return cost;
}

}  // namespace

int main() {
  double plain = 1e9, levels = 1e9, grooved = 1e9;
  double shortPlain = 1e9, shortLevels = 1e9, shortGrooved = 1e9;
  for (int r = 0; r < kRepeats; ++r) {
    plain = std::min(plain, playCost(Kind::kPlain));
    levels = std::min(levels, playCost(Kind::kLevels));
    grooved = std::min(grooved, playCost(Kind::kFull));
    shortPlain = std::min(shortPlain, playCost(Kind::kPlain, true));
    shortLevels = std::min(shortLevels, playCost(Kind::kLevels, true));
    shortGrooved = std::min(shortGrooved, playCost(Kind::kFull, true));
  }
  const double audio = kLoops * 32 * 0.1;
  std::printf("groove: %.1f s of 8 busy channels at 48 kHz, best of %d\n", audio, kRepeats);
  std::printf("%10s %10s %14s\n", "", "cpu ms", "real-time x");
  std::printf("%10s %10.1f %14.1f\n", "plain", plain * 1e3, audio / plain);
  std::printf("%10s %10.1f %14.1f\n", "accents", levels * 1e3, audio / levels);
  std::printf("%10s %10.1f %14.1f\n", "groove", grooved * 1e3, audio / grooved);
  // With the long sounds the grooved beat also mixes the hits the plain beat drops.
  std::printf("long sounds: accents / plain %.3f, groove / plain %.3f (more sound heard)\n",
              levels / plain, grooved / plain);
  // With sounds no longer than a step both beats start every sound at the same steps: the same
  // mixing work, so this ratio is the groove's own cost. Swing and humanize also move when
  // voices sound, which changes the work a little.
  const double ratio = std::max(shortLevels, shortGrooved) / shortPlain;
  std::printf(
      "short sounds: accents / plain %.3f, groove / plain %.3f: worst %.3f against a goal of at "
      "most 1.05: %s\n",
      shortLevels / shortPlain, shortGrooved / shortPlain, ratio,
      ratio <= 1.05 ? "met" : "NOT met");
  return 0;
}
