// Which instrument model, with which settings, makes each of the 21 kit sounds.
#pragma once

#include <vector>

namespace ry::kit {

// Sound k (0..20) at kSynthRate, exactly kOversample * dataChunkBytes(k) samples long, already
// tapered to silence at its natural end (or, for the reversed sounds, reversed: rising from
// silence to the hit). Loudness is arbitrary.
std::vector<double> renderRecipe(int k);

}  // namespace ry::kit
