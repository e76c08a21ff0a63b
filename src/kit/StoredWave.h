// Turning a synthesised sound into the stored form the program embeds: 8-bit unsigned mono at
// 22050 Hz in a canonical 44-byte WAV header, padded with zeros to a multiple of four bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ry::kit {

// Normalises `signal` (at the stored rate) to 90 % of full scale, fades both ends into exact
// silence and quantises to unsigned 8-bit with triangular dither seeded by `seed`. Every byte is
// within 1..255; the first and last are 128.
std::vector<std::uint8_t> quantiseSound(std::span<const double> signal, std::uint64_t seed);

// The whole stored file: header, `samples` as the data chunk, then zeros up to a multiple of four.
std::vector<std::uint8_t> wrapInWave(std::span<const std::uint8_t> samples);

// The complete stored wave of kit sound k (0..20), from synthesis to file bytes.
std::vector<std::uint8_t> renderStoredWave(int k);

}  // namespace ry::kit
