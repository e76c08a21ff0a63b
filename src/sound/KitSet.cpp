// The small helpers of a user kit's sounds.
#include "sound/KitSet.h"

#include <algorithm>

namespace ry {

std::shared_ptr<const SampleData> silentSound() {
  static const std::shared_ptr<const SampleData> silent = makeSampleData({}, 0);
  return silent;
}

// Indexes past the places run on into extra: with 21 sounds and 2 extra, 22 gives extra[1] and 23
// gives null.
const KitSound* kitSoundAt(const KitSet& kit, int index) noexcept {
  if (index < 0) return nullptr;
  const auto i = static_cast<std::size_t>(index);
  if (i < kit.sounds.size()) return &kit.sounds[i];
  if (i - kit.sounds.size() < kit.extra.size()) return &kit.extra[i - kit.sounds.size()];
  return nullptr;
}

// Pan 0.5 gives left 0.5, right 1; pan -0.25 gives left 1, right 0.75; pans beyond ±1 act as ±1.
StereoGain placingOf(float pan) {
  const float p = std::clamp(pan, -1.0f, 1.0f);
  return {p > 0 ? 1.0f - p : 1.0f, p < 0 ? 1.0f + p : 1.0f};
}

StereoGain soundPlacing(const KitSound& sound) {
  // Only layers that share the sound's own samples count; if none does, gain stays 0 and both
  // factors are 0.
  if (sound.layers.empty()) return {};
  float gain = 0.0f;
  for (const KitLayer& layer : sound.layers) {
    if (layer.samples == sound.samples) gain = std::max(gain, layer.gain);
  }
  const StereoGain p = placingOf(sound.pan);
  return {p.left * gain, p.right * gain};
}

}  // namespace ry
