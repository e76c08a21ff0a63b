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

// Accent levels, each a note velocity: 0 normal (the step plays as without a groove, velocity
// 100), three softer levels and one louder. A velocity v plays at (v / 100)^2 of the channel's
// gain (General MIDI's square law, with the normal hit at exactly the channel's gain), so a MIDI
// export's velocity is the level heard; an accent rises about 4 dB above a normal hit.
inline constexpr int kAccentLevels = 4;
inline constexpr int kNormalVelocity = 100;
inline constexpr std::array<int, kAccentLevels + 1> kAccentVelocity{kNormalVelocity, 32, 56, 80,
                                                                    127};
// The levels from softest to loudest: Shift+Up and Shift+Down walk this order.
inline constexpr std::array<int, kAccentLevels + 1> kAccentOrder{1, 2, 3, 0, 4};
// The level `steps` places louder (negative: softer) than `level`, held at either end.
int accentStep(int level, int steps);

// Swing is where the swung step falls within its pair, in percent: 50 straight, 66 a triplet feel
// (exactly two thirds), 75 a dotted feel.
inline constexpr int kStraightSwing = 50;
inline constexpr int kTripletSwing = 66;
inline constexpr int kMaxSwing = 75;
// Grooves saved before this scale counted swing as the delay in percent of the swung spacing
// (0..75); read back they keep their timing, which can lie beyond kMaxSwing.
inline constexpr int kMaxStoredSwing = 88;
inline constexpr int kMaxHumanizeMs = 30;        // a hit falls up to this early or late
inline constexpr int kMaxHumanizeVelocity = 50;  // percent either way
inline constexpr int kGrooveTicksPerStep = 240;  // delays count in 1/240 of a step

// Which steps swing, named in the program's time base, where a step is an eighth note (two steps a
// beat): "8ths" moves every second step within its pair of steps, "Quarters" every fourth step
// from the third within its pair of two steps. The numbers are what the groove text and the
// recovery copy hold.
enum class SwingUnit : std::uint8_t { kEighths = 0, kQuarters = 1 };

struct ChannelGroove {
  std::array<std::uint8_t, kSteps> accent{};                           // 0..kAccentLevels
  std::array<std::uint8_t, kSteps> probability = filledProbability();  // percent, 0..100
  std::uint8_t swing = kStraightSwing;  // the swung step's place in its pair, percent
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
  std::int16_t delay = 0;  // after the step's tick (before it if negative), in 1/240 of a step
  std::uint8_t velocity = kNormalVelocity;  // 1..127; 100 is the level without a groove
  // A channel with a groove plays every hit: one that falls while its last still sounds starts
  // again (the old sound fades out in a few milliseconds). Without a groove a channel keeps the
  // sound it has until it ends, as it always did.
  bool retrigger = false;

  bool operator==(const GrooveHit&) const = default;
};

// The hit of channel c's step `step` (0..31), the run's step number `runStep` (counted from 0 at
// Play or at an export's start), with steps `stepTicks` milliseconds long.
GrooveHit grooveHit(const Groove& groove, std::int64_t runStep, int c, int step, int stepTicks);

// The share of the channel's gain a velocity plays at: 1 exactly for kNormalVelocity.
float velocityGain(int velocity);

// A delay in 1/kGrooveTicksPerStep of a step as frames at `rate`, with steps `stepTicks` ms long;
// a negative delay (a humanized hit ahead of its step) gives negative frames.
std::int64_t delayFrames(int delay, int stepTicks, int rate);

// The draw behind the random parts: a well-mixed 64-bit value of its inputs.
std::uint64_t grooveDraw(std::uint32_t seed, std::int64_t runStep, int c, int salt);

// The draw that chooses a user kit's sound for channel c's hit at `runStep`: its random layer
// (the low 32 bits) and its random pitch (the high 32 bits), by the same rule as the groove's.
std::uint64_t soundDraw(const Groove& groove, std::int64_t runStep, int c);

}  // namespace ry
