// The struck-membrane model behind kicks, toms and bongos.
#include "kit/Envelope.h"
#include "kit/Oscillators.h"
#include "kit/Rng.h"
#include "kit/Voices.h"

namespace ry::kit {

std::vector<double> renderMembrane(const MembraneVoice& v, int frames) {
  std::vector<double> out(frames);
  Rng rng(v.seed);
  SineOsc body;
  SineOsc overtone;
  Biquad clickFilter = Biquad::bandPass(v.clickHz, 0.8);
  // Dividing by tanh(drive) keeps a full-scale sample at full scale after saturation: with a drive
  // of 2.5, tanh(2.5) is about 0.987.
  const double normDrive = v.drive > 0.0 ? std::tanh(v.drive) : 1.0;
  for (int i = 0; i < frames; ++i) {
    const double t = secondsAt(i);
    // The pitch falls exponentially from startHz to endHz: for 150 to 58 Hz with a 12 ms tau, hz
    // at 12 ms is 58 + 92/e, about 92 Hz.
    const double hz = v.endHz + (v.startHz - v.endHz) * decay(t, v.pitchTauMs);
    double x = body.next(hz) * decay(t, v.ampTauMs);
    if (v.overtoneLevel > 0.0) {
      x += v.overtoneLevel * overtone.next(hz * v.overtoneRatio) * decay(t, v.overtoneTauMs);
    }
    x *= attack(t, 0.3);
    if (v.drive > 0.0) x = std::tanh(v.drive * x) / normDrive;
    // The click joins after the drive, so it is never saturated.
    x += v.clickLevel * clickFilter.process(rng.bipolar()) * decay(t, v.clickTauMs);
    out[i] = x;
  }
  return out;
}

}  // namespace ry::kit
