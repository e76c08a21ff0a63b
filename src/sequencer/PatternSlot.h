// One of the sixteen pattern slots: a whole stored pattern, as song files store it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sequencer/Channel.h"

namespace ry {

inline constexpr int kSlots = 16;

struct PatternSlot {
  std::array<std::int16_t, kChannels> SoundIndex{};
  std::array<std::int32_t, kChannels> Volume{};
  std::array<std::int32_t, kChannels> Pan{};
  std::array<std::int32_t, kChannels> Pitch{};
  std::array<std::int16_t, kSteps * kChannels> StepOn{};  // index step * 8 + channel
  std::array<std::int16_t, kSteps * kChannels> StepX{};
  std::int16_t Stored = 0;
  std::array<std::int16_t, kChannels> Checked{};
  std::int32_t TempoSlider = 0;
  std::string SourceFile;
  std::string WavesPath;
  std::string Name;

  bool operator==(const PatternSlot&) const = default;
};

}  // namespace ry
