// The snare model: tuned shell plus noise wires.
#include "kit/Envelope.h"
#include "kit/Oscillators.h"
#include "kit/Rng.h"
#include "kit/Voices.h"

namespace ry::kit {

std::vector<double> renderSnare(const SnareVoice& v, int frames) {
  std::vector<double> out(frames);
  Rng rng(v.seed);
  std::array<SineOsc, 2> shell{SineOsc(0.0), SineOsc(0.0)};
  // Two sections per corner: the wires' band has steep enough sides to leave the shell's
  // frequencies to the tone.
  Biquad hp1 = Biquad::highPass(v.noiseLowHz), hp2 = Biquad::highPass(v.noiseLowHz);
  Biquad lp1 = Biquad::lowPass(v.noiseHighHz > 0.0 ? v.noiseHighHz : 20000.0);
  for (int i = 0; i < frames; ++i) {
    const double t = secondsAt(i);
    // The shell is hit a little sharp and settles within a few milliseconds.
    const double bend = 1.0 + 0.25 * decay(t, 3.0);
    double tone = 0.0;
    for (int p = 0; p < 2; ++p) tone += v.toneLevel[p] * shell[p].next(v.toneHz[p] * bend);
    tone *= decay(t, v.toneTauMs);
    double noise = hp2.process(hp1.process(rng.bipolar()));
    if (v.noiseHighHz > 0.0) noise = lp1.process(noise);
    out[i] = (tone + v.noiseLevel * noise * decay(t, v.noiseTauMs)) * attack(t, 0.3);
  }
  return out;
}

}  // namespace ry::kit
