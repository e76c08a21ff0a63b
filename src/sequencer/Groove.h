// The groove of a pattern: per step and channel an accent level and a probability, per channel a
// swing and a humanize amount, and one seed for the whole pattern. With everything at its default
// a pattern plays exactly as without a groove: every set step sounds, on the grid, at full level.
//
// The random parts are drawn from a hash of (seed, the run's step number, channel), never from a
// stateful generator: playback, a late window's re-run of the ticks, Export Mix and Export MIDI
// all draw the same values for the same step of the same run.
#pragma once

#include <array>
#include <cstdint>

#include "sequencer/Channel.h"

namespace ry {

// Accent levels: 0 none (the step plays as without a groove), then four levels, each a note
// velocity. A velocity v plays at (v / 127)^2 of the channel's gain, General MIDI's curve, so a
// MIDI export's velocity is the level heard.
inline constexpr int kAccentLevels = 4;
inline constexpr std::array<int, kAccentLevels + 1> kAccentVelocity{127, 32, 64, 96, 127};
inline constexpr int kMaxSwing = 75;             // percent
inline constexpr int kMaxHumanizeMs = 30;        // a hit falls up to twice this late
inline constexpr int kMaxHumanizeVelocity = 50;  // percent either way
inline constexpr int kGrooveTicksPerStep = 240;  // delays count in 1/240 of a step

// Which steps swing, named in the program's time base, where a step is an eighth note (two steps a
// beat): "8ths" delays every second step by up to the amount of one step, "Quarters" every fourth
// step from the third by up to the amount of two steps. The numbers are what the groove text and
// the recovery copy hold.
enum class SwingUnit : std::uint8_t { kEighths = 0, kQuarters = 1 };

struct ChannelGroove {
  std::array<std::uint8_t, kSteps> accent{};                           // 0..kAccentLevels
  std::array<std::uint8_t, kSteps> probability = filledProbability();  // percent, 0..100
  std::uint8_t swing = 0;  // percent of the swung steps' spacing, 0..kMaxSwing
  SwingUnit swingUnit = SwingUnit::kEighths;
  std::uint8_t humanizeMs = 0;        // 0..kMaxHumanizeMs
  std::uint8_t humanizeVelocity = 0;  // percent, 0..kMaxHumanizeVelocity

  bool operator==(const ChannelGroove&) const = default;
  // All at defaults: the channel plays as without a groove.
  bool plain() const { return *this == ChannelGroove{}; }
  bool valid() const;

 private:
  static constexpr std::array<std::uint8_t, kSteps> filledProbability() {
    std::array<std::uint8_t, kSteps> p{};
    for (auto& v : p) v = 100;
    return p;
  }
};

struct Groove {
  std::array<ChannelGroove, kChannels> channels{};
  std::uint32_t seed = 1;

  bool operator==(const Groove&) const = default;
  // No channel has anything set (the seed alone changes nothing).
  bool plain() const;
  bool valid() const;
};

// How one set step of one channel sounds.
struct GrooveHit {
  bool sounds = true;
  std::int16_t delay = 0;       // after the step's tick, in 1/kGrooveTicksPerStep of a step
  std::uint8_t velocity = 127;  // 1..127; 127 is full level, as without a groove

  bool operator==(const GrooveHit&) const = default;
};

// The hit of channel c's step `step` (0..31), the run's step number `runStep` (counted from 0 at
// Play or at an export's start), with steps `stepTicks` milliseconds long.
GrooveHit grooveHit(const Groove& groove, std::int64_t runStep, int c, int step, int stepTicks);

// The share of the channel's gain a velocity plays at: 1 exactly for 127.
float velocityGain(int velocity);

// A delay in 1/kGrooveTicksPerStep of a step as frames at `rate`, with steps `stepTicks` ms long.
std::int64_t delayFrames(int delay, int stepTicks, int rate);

// The draw behind the random parts: a well-mixed 64-bit value of its inputs.
std::uint64_t grooveDraw(std::uint32_t seed, std::int64_t runStep, int c, int salt);

}  // namespace ry
