// The embedded wave files, defined in the source that kitgen writes into the build tree.
#pragma once

#include <cstdint>
#include <span>

namespace ry::kit::detail {

// Stored wave of sound k; the caller has checked k is within 0..kKitSounds-1.
std::span<const std::uint8_t> generatedWave(int k);

}  // namespace ry::kit::detail
