// The kit's recipes. Lengths come from the kit table; pitches, decays and filter settings were
// tuned by comparing spectrograms, spectral centroids and decay times, so that each sound
// reads as its name.
#include "kit/Recipes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kit/Filters.h"
#include "kit/Kit.h"
#include "kit/Voices.h"

namespace ry::kit {

namespace {

// Kicks: only glide, decay and click are set, the click band-passed at 3500 Hz; every other field
// keeps its MembraneVoice default.
MembraneVoice kick(double startHz, double endHz, double pitchTauMs, double ampTauMs,
                   double clickLevel, double clickTauMs, std::uint64_t seed) {
  MembraneVoice v;
  v.startHz = startHz;
  v.endHz = endHz;
  v.pitchTauMs = pitchTauMs;
  v.ampTauMs = ampTauMs;
  v.clickLevel = clickLevel;
  v.clickTauMs = clickTauMs;
  v.clickHz = 3500.0;
  v.seed = seed;
  return v;
}

// Toms and bongos: less pitch travel than a kick, a second drum mode at the membrane's
// (0,1)-to-(1,1) ratio, and a little stick noise.
MembraneVoice drum(double startHz, double endHz, double pitchTauMs, double ampTauMs,
                   double stickLevel, std::uint64_t seed) {
  MembraneVoice v;
  v.startHz = startHz;
  v.endHz = endHz;
  v.pitchTauMs = pitchTauMs;
  v.ampTauMs = ampTauMs;
  v.overtoneRatio = 1.59;
  v.overtoneLevel = 0.45;
  // The overtone dies in 0.4 of the body's time: an ampTauMs of 40 gives 16 ms.
  v.overtoneTauMs = ampTauMs * 0.4;
  v.clickLevel = stickLevel;
  v.clickTauMs = 2.0;
  v.clickHz = 2000.0;
  v.seed = seed;
  return v;
}

SnareVoice snare(double tone1Hz, double tone2Hz, double toneTauMs, double noiseLowHz,
                 double noiseHighHz, double noiseTauMs, double noiseLevel, std::uint64_t seed) {
  SnareVoice v;
  v.toneHz = {tone1Hz, tone2Hz};
  // The second shell rings at 0.6 of the first; a tone2Hz of 0 mutes it, as in case 6.
  v.toneLevel = {1.0, tone2Hz > 0.0 ? 0.6 : 0.0};
  v.toneTauMs = toneTauMs;
  v.noiseLowHz = noiseLowHz;
  v.noiseHighHz = noiseHighHz;
  v.noiseTauMs = noiseTauMs;
  v.noiseLevel = noiseLevel;
  v.seed = seed;
  return v;
}

// Hi-hats differ only in decay and seed: the bank plus some noise goes through a 7 kHz high-pass
// and a 9 kHz band.
MetalVoice hiHat(double tauMs, std::uint64_t seed) {
  MetalVoice v;
  v.tauMs = tauMs;
  v.squareLevel = 1.0;
  v.noiseLevel = 0.35;
  v.highPassHz = 7000.0;
  v.bandHz = 9000.0;
  v.bandQ = 1.2;
  v.seed = seed;
  return v;
}

// Crash: a 4 kHz high-pass, loud noise and a 30 ms flash layer for the bright start.
MetalVoice crash(std::uint64_t seed) {
  MetalVoice v;
  v.tauMs = 250.0;
  v.flashTauMs = 30.0;
  v.flashLevel = 0.8;
  v.squareLevel = 1.0;
  v.noiseLevel = 0.8;
  v.highPassHz = 4000.0;
  v.seed = seed;
  return v;
}

MetalVoice ride(std::uint64_t seed) {
  MetalVoice v;
  v.tauMs = 150.0;
  v.squareLevel = 1.0;
  v.noiseLevel = 0.4;
  v.highPassHz = 5000.0;
  // renderMetal sums the bell partials at gains 1, 1/2 and 1/3.
  v.bellHz = {620.0, 870.0, 1250.0};
  v.bellLevel = 0.12;
  v.bellTauMs = 150.0;
  v.seed = seed;
  return v;
}

// Maps sound k to its model and settings, rendering frames samples at kSynthRate; each recipe has
// its own seed, so its noise comes out the same on every run.
std::vector<double> forward(int k, int frames) {
  switch (k) {
    case 0:
      return renderMembrane(kick(150, 58, 12, 35, 1.5, 0.7, 101), frames);
    case 1:
      return renderMembrane(kick(200, 90, 5, 12, 2.5, 0.7, 102), frames);
    case 2:
      return renderMembrane(kick(120, 48, 20, 70, 0.8, 0.7, 103), frames);
    case 3: {
      MembraneVoice v = kick(170, 55, 10, 60, 1.5, 0.7, 104);
      v.drive = 2.5;
      return renderMembrane(v, frames);
    }
    case 4:
      return renderSnare(snare(185, 330, 25, 1500, 8000, 40, 2.2, 105), frames);
    case 5:
      // A noiseHighHz of 0 leaves this snare's wires without the low-pass.
      return renderSnare(snare(200, 360, 20, 2000, 0, 45, 2.0, 106), frames);
    case 6:
      return renderSnare(snare(230, 0, 30, 1500, 8000, 35, 1.5, 107), frames);
    case 7:
      return renderSnare(snare(170, 310, 30, 1500, 8000, 80, 2.0, 108), frames);
    case 8:
      return renderMetal(hiHat(15, 109), frames);
    case 9:
      return renderMetal(hiHat(130, 110), frames);
    case 10:
      return renderMembrane(drum(440, 400, 8, 12, 0.35, 111), frames);
    case 11:
      return renderMembrane(drum(315, 285, 12, 40, 0.25, 112), frames);
    case 12:
      return renderCowbell(frames);
    case 13:
      return renderMetal(crash(114), frames);
    case 14:
      return renderMetal(crash(115), frames);
    case 15:
      return renderMetal(ride(116), frames);
    case 16:
      return renderMetal(ride(117), frames);
    case 17:
      return renderTambourine(frames, 118);
    case 18:
      return renderMembrane(drum(220, 180, 40, 100, 0.5, 119), frames);
    case 19:
      return renderMembrane(drum(165, 135, 40, 100, 0.5, 120), frames);
    case 20:
      return renderMembrane(drum(125, 100, 40, 100, 0.5, 121), frames);
    // Any other k gives silence of the requested length.
    default:
      return std::vector<double>(frames);
  }
}

bool isReversed(int k) {
  return k == 14 || k == 15;
}

// A cosine taper over the last quarter: every sound is cut to a fixed length, and this lets its
// decay reach silence instead of stopping on a step.
void taperTail(std::vector<double>& x) {
  const std::size_t n = x.size();
  // len is n / 4 rounded down, so below four samples nothing is tapered. frac runs from 1/len to
  // 1, so the last sample is multiplied by exactly 0: with n = 4, the only tapered sample is the
  // last one.
  const std::size_t len = n / 4;
  for (std::size_t i = 0; i < len; ++i) {
    const double frac = static_cast<double>(i + 1) / static_cast<double>(len);
    x[n - len + i] *= 0.5 * (1.0 + std::cos(std::numbers::pi * frac));
  }
}

}  // namespace

std::vector<double> renderRecipe(int k) {
  // Four synth samples per stored byte: k = 0 gives 4 * 1614 = 6456 frames, which decimateByFour
  // turns back into 1614; an out-of-range k gives 0 frames.
  const int frames = kOversample * dataChunkBytes(k);
  std::vector<double> x = forward(k, frames);
  taperTail(x);
  // Reversing after the taper moves the faded end to the front.
  if (isReversed(k)) std::reverse(x.begin(), x.end());
  return x;
}

}  // namespace ry::kit
