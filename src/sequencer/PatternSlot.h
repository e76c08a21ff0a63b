// One of the sixteen pattern slots: a whole stored pattern, as song files store it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sequencer/Channel.h"

namespace ry {

inline constexpr int kSlots = 16;

struct PatternSlot {
  std::array<std::int16_t, kChannels> soundIndex{};
  std::array<std::int32_t, kChannels> volume{};
  std::array<std::int32_t, kChannels> pan{};
  std::array<std::int32_t, kChannels> pitch{};
  std::array<std::int16_t, kSteps * kChannels> stepOn{};  // index step * 8 + channel
  std::array<std::int16_t, kSteps * kChannels> stepX{};
  std::int16_t stored = 0;
  std::array<std::int16_t, kChannels> checked{};
  std::int32_t tempoSlider = 0;
  std::string sourceFile;
  std::string wavesPath;
  std::string name;

  bool operator==(const PatternSlot&) const = default;
};

}  // namespace ry
