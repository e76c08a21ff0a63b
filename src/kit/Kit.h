// The 21 built-in kit sounds: stored WAV files synthesised while the program builds and
// embedded in the binary, with the names under which the program lists them.
#pragma once

#include <cstdint>
#include <span>

namespace ry::kit {

inline constexpr int kKitSounds = 21;

// Size of the canonical header in front of every stored wave's sample bytes.
inline constexpr int kWaveHeaderBytes = 44;

// The whole stored WAV file of kit sound k (0..20); empty for any other k.
std::span<const std::uint8_t> storedWave(int k);

// Every byte after the header, the zero padding to a multiple of four included.
std::span<const std::uint8_t> sampleData(int k);

// The long name ("01 KICK 1") names the sound as a file under the waves path; the short name
// ("Kick 1") labels it where space is tight. "" for any k outside 0..20.
const char* longName(int k);
const char* shortName(int k);

// Sample bytes in the stored wave's data chunk (padding excluded); 0 for any k outside 0..20.
int dataChunkBytes(int k);

}  // namespace ry::kit
