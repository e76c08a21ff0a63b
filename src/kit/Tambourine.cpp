// The tambourine: a hit sets the jingles ringing one after another, heard as a few short
// metallic bursts of band-passed noise a few milliseconds apart.
#include "kit/Envelope.h"
#include "kit/Oscillators.h"
#include "kit/Rng.h"
#include "kit/Voices.h"

namespace ry::kit {

namespace {

struct Burst {
  double startMs;
  double level;
};

// Uneven spacing and levels: evenly spaced bursts would be heard as a buzz.
constexpr std::array<Burst, 4> kBursts{{{0.0, 1.0}, {4.6, 0.8}, {10.1, 0.9}, {15.3, 0.55}}};

}  // namespace

std::vector<double> renderTambourine(int frames, std::uint64_t seed) {
  std::vector<double> out(frames);
  Rng rng(seed);
  Biquad hp1 = Biquad::highPass(6000.0), hp2 = Biquad::highPass(6000.0);
  Biquad lp = Biquad::lowPass(9000.0);
  // Jingles are small discs: their partials are high and not harmonically related.
  SineOsc partialA(0.0), partialB(0.3);
  for (int i = 0; i < frames; ++i) {
    const double t = secondsAt(i);
    double env = 0.0;
    for (const Burst& b : kBursts) {
      const double since = t - b.startMs / 1000.0;
      if (since >= 0.0) env += b.level * decay(since, 6.0) * attack(since, 0.2);
    }
    // The jingles keep shimmering quietly after the last burst.
    env += 0.12 * decay(t, 25.0) * attack(t, 2.0);
    const double noise = lp.process(hp2.process(hp1.process(rng.bipolar())));
    const double metal = 0.1 * partialA.next(7150.0) + 0.07 * partialB.next(8430.0);
    out[i] = (noise + metal) * env;
  }
  return out;
}

}  // namespace ry::kit
