// The built-in kit's sounds as the mixer plays them, made once and kept for the whole run: the
// channels' voices and the step player's lanes share them, and a lane may go on reading one long
// after the window has moved on to another sound.
#pragma once

#include <memory>

namespace ry {

struct SampleData;

// Kit sound k (0..20); null for any other k. The first call makes all of them (window thread).
const std::shared_ptr<const SampleData>& kitSamples(int k);

}  // namespace ry
