// The kit's instrument models. Each renders `frames` samples at kSynthRate, starting from
// silence; loudness is arbitrary (the finishing stage normalises), only the shape matters.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace ry::kit {

// A struck membrane: kicks, toms and bongos. A sine whose pitch falls exponentially from
// startHz to endHz, an optional second drum mode, a noise click for the stick or beater,
// and optional tanh saturation for a harder attack.
struct MembraneVoice {
  double startHz = 0.0;
  double endHz = 0.0;
  double pitchTauMs = 1.0;
  double ampTauMs = 1.0;
  double overtoneRatio = 0.0;  // frequency of the second mode relative to the first
  double overtoneLevel = 0.0;
  double overtoneTauMs = 1.0;
  double clickLevel = 0.0;
  double clickTauMs = 1.0;
  double clickHz = 3000.0;  // centre of the click's band-pass
  double drive = 0.0;       // 0 = clean
  std::uint64_t seed = 1;
};

// A snare: a tuned shell (two sines with a short upward bend at the hit) plus the wires,
// band-limited noise with its own, longer decay.
struct SnareVoice {
  std::array<double, 2> toneHz{};
  std::array<double, 2> toneLevel{};
  double toneTauMs = 1.0;
  double noiseLowHz = 1500.0;  // high-pass corner of the wires
  double noiseHighHz = 0.0;    // low-pass corner; 0 = only the anti-alias filter
  double noiseTauMs = 1.0;
  double noiseLevel = 1.0;
  std::uint64_t seed = 1;
};

// Hi-hats and cymbals: six detuned square oscillators plus noise, high-passed and optionally
// focused by a band-pass; a ride adds the sine partials of its bell.
struct MetalVoice {
  double tauMs = 1.0;
  double flashTauMs = 0.0;  // a brighter, faster-decaying layer for the attack; 0 = none
  double flashLevel = 0.0;
  double squareLevel = 1.0;
  double noiseLevel = 0.5;
  double highPassHz = 6000.0;
  double bandHz = 0.0;  // 0 = no band-pass
  double bandQ = 1.0;
  std::array<double, 3> bellHz{};
  double bellLevel = 0.0;
  double bellTauMs = 1.0;
  std::uint64_t seed = 1;
};

std::vector<double> renderMembrane(const MembraneVoice& v, int frames);
std::vector<double> renderSnare(const SnareVoice& v, int frames);
std::vector<double> renderMetal(const MetalVoice& v, int frames);

// Two square tones through a band-pass, with a two-stage decay.
std::vector<double> renderCowbell(int frames);

// A shaken ring of jingles: a few short metallic noise bursts a few milliseconds apart.
std::vector<double> renderTambourine(int frames, std::uint64_t seed);

}  // namespace ry::kit
