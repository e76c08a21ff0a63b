// The metallic model behind hi-hats, crash and ride: a bank of six detuned square waves whose
// sum has a dense, inharmonic spectrum, plus noise, filtered into the cymbal's band.
#include <algorithm>

#include "kit/Envelope.h"
#include "kit/Oscillators.h"
#include "kit/Rng.h"
#include "kit/Voices.h"

namespace ry::kit {

namespace {
constexpr std::array<double, 6> kBankHz{205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
}

std::vector<double> renderMetal(const MetalVoice& v, int frames) {
  std::vector<double> out(frames);
  Rng rng(v.seed);
  std::vector<SquareOsc> bank;
  // Random start phases: in phase, the squares' edges would line up into a periodic click.
  for (double hz : kBankHz) bank.emplace_back(hz, rng.uniform());
  Biquad hp1 = Biquad::highPass(v.highPassHz), hp2 = Biquad::highPass(v.highPassHz);
  Biquad band = Biquad::bandPass(v.bandHz > 0.0 ? v.bandHz : 1000.0, v.bandQ);
  // The attack layer is the same source through a higher high-pass: the first milliseconds of a
  // cymbal are brighter than its ring.
  Biquad flashHp = Biquad::highPass(std::min(v.highPassHz * 1.6, 9000.0));
  std::array<SineOsc, 3> bell{SineOsc(0.0), SineOsc(0.25), SineOsc(0.5)};
  for (int i = 0; i < frames; ++i) {
    const double t = secondsAt(i);
    double source = 0.0;
    for (SquareOsc& sq : bank) source += sq.next();
    source = v.squareLevel * source / 6.0 + v.noiseLevel * rng.bipolar();
    double x = hp2.process(hp1.process(source));
    if (v.bandHz > 0.0) x = band.process(x);
    x *= decay(t, v.tauMs);
    if (v.flashLevel > 0.0) x += v.flashLevel * flashHp.process(source) * decay(t, v.flashTauMs);
    if (v.bellLevel > 0.0) {
      double ring = 0.0;
      for (int p = 0; p < 3; ++p) ring += bell[p].next(v.bellHz[p]) / (1.0 + p);
      x += v.bellLevel * ring * decay(t, v.bellTauMs);
    }
    out[i] = x * attack(t, 0.2);
  }
  return out;
}

}  // namespace ry::kit
