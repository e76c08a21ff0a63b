// Access to the embedded kit waves, guarded so no index outside the kit reaches the arrays.
#include "kit/Kit.h"

#include "kit/KitWaves.h"

namespace ry::kit {

std::span<const std::uint8_t> storedWave(int k) {
  if (k < 0 || k >= kKitSounds) return {};
  return detail::generatedWave(k);
}

std::span<const std::uint8_t> sampleData(int k) {
  const auto wave = storedWave(k);
  if (wave.size() < static_cast<std::size_t>(kWaveHeaderBytes)) return {};
  return wave.subspan(kWaveHeaderBytes);
}

}  // namespace ry::kit
