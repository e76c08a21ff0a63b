// A voice's volume and pan (in hundredths of a dB) as the gains of the left and right outputs.
#pragma once

namespace ry {

struct StereoGain {
  float left = 1.0f;
  float right = 1.0f;
};

// Volume v gives 10^(v/2000) on both sides. Pan p < 0 lowers the right side by |p| hundredths of a
// dB, p > 0 the left side; at +-10000 the lowered side is silent. Volume is limited to
// -10000..0 (no gain above full level) and pan to -10000..10000.
StereoGain stereoGain(int volume, int pan);

}  // namespace ry
