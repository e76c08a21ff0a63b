// The cowbell: two square tones a musical sixth apart, band-passed into the bell's clank.
#include "kit/Envelope.h"
#include "kit/Oscillators.h"
#include "kit/Voices.h"

namespace ry::kit {

std::vector<double> renderCowbell(int frames) {
  std::vector<double> out(frames);
  SquareOsc low(540.0, 0.0), high(800.0, 0.0);
  Biquad hp1 = Biquad::highPass(800.0), hp2 = Biquad::highPass(800.0);
  Biquad lp1 = Biquad::lowPass(2600.0), lp2 = Biquad::lowPass(2600.0);
  for (int i = 0; i < frames; ++i) {
    const double t = secondsAt(i);
    const double tone = 0.65 * low.next() + 0.5 * high.next();
    const double x = lp2.process(lp1.process(hp2.process(hp1.process(tone))));
    // The strike dies fast; the body of the bell rings on more quietly.
    const double env = 0.6 * decay(t, 8.0) + 0.4 * decay(t, 35.0);
    out[i] = x * env * attack(t, 0.3);
  }
  return out;
}

}  // namespace ry::kit
