// Decibel arithmetic for volume and pan.
#include "sound/StereoGain.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ry {

namespace {
// Full attenuation is 10000 hundredths of a dB, so both volume and pan are held within a 100 dB
// range.
constexpr int kFullAttenuation = 10000;

float gainOf(int hundredthsOfDb) {
  // Hundredths of a dB to an amplitude factor: -600 gives 10^(-0.3), about 0.5.
  return static_cast<float>(std::pow(10.0, hundredthsOfDb / 2000.0));
}
}  // namespace

StereoGain stereoGain(int volume, int pan) {
  const float level = gainOf(std::clamp(volume, -kFullAttenuation, 0));
  pan = std::clamp(pan, -kFullAttenuation, kFullAttenuation);
  // At full pan the lowered side is forced to exactly 0.
  const float lowered = std::abs(pan) == kFullAttenuation ? 0.0f : gainOf(-std::abs(pan));
  StereoGain g{level, level};
  if (pan < 0) g.right *= lowered;
  if (pan > 0) g.left *= lowered;
  return g;
}

}  // namespace ry
