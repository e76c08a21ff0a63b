// The record of one sound channel and its row of 32 steps, as the editor keeps it
// and as pattern files store it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ry {

inline constexpr int kChannels = 8;
inline constexpr int kSteps = 32;

// Booleans in records are 16-bit: -1 true, 0 false.
inline constexpr std::int16_t kTrue = -1;
inline constexpr std::int16_t kFalse = 0;

struct Channel {
  std::string soundPath;  // wavesPath + long kit name; empty = no sound
  std::int16_t active = 0;
  std::int16_t reserved = 0;
  std::array<std::int16_t, kSteps> stepX{};   // twips of the dot's centre
  std::array<std::int16_t, kSteps> stepOn{};  // 1 set, 0 clear
  std::string wavesPath;
  std::int16_t soundIndex = 0;

  bool operator==(const Channel&) const = default;
};

}  // namespace ry
