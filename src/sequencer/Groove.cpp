// The groove's rules. Every value is whole numbers until the very end (the gain of a velocity,
// the frames of a delay), so playback and the exports agree on each hit exactly.
#include "sequencer/Groove.h"

#include <algorithm>

namespace ry {

namespace {

enum Salt { kChance = 0, kTiming = 1, kLevel = 2 };

std::uint64_t mix64(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// A whole number from lo to hi, both included.
int drawBetween(std::uint64_t draw, int lo, int hi) {
  return lo + static_cast<int>(draw % static_cast<std::uint64_t>(hi - lo + 1));
}

int swingDelay(const ChannelGroove& g, int step) {
  if (g.swing == 0) return 0;
  if (g.swingUnit == SwingUnit::kEighths) {
    return step % 2 == 1 ? (g.swing * kGrooveTicksPerStep + 50) / 100 : 0;
  }
  return step % 4 == 2 ? (g.swing * 2 * kGrooveTicksPerStep + 50) / 100 : 0;
}

}  // namespace

bool ChannelGroove::valid() const {
  const bool accents =
      std::all_of(accent.begin(), accent.end(), [](std::uint8_t a) { return a <= kAccentLevels; });
  const bool chances =
      std::all_of(probability.begin(), probability.end(), [](std::uint8_t p) { return p <= 100; });
  return accents && chances && swing <= kMaxSwing &&
         (swingUnit == SwingUnit::kEighths || swingUnit == SwingUnit::kQuarters) &&
         humanizeMs <= kMaxHumanizeMs && humanizeVelocity <= kMaxHumanizeVelocity;
}

bool Groove::plain() const {
  return std::all_of(channels.begin(), channels.end(),
                     [](const ChannelGroove& g) { return g.plain(); });
}

bool Groove::valid() const {
  return std::all_of(channels.begin(), channels.end(),
                     [](const ChannelGroove& g) { return g.valid(); });
}

std::uint64_t grooveDraw(std::uint32_t seed, std::int64_t runStep, int c, int salt) {
  std::uint64_t h = mix64(seed);
  h = mix64(h ^ static_cast<std::uint64_t>(runStep));
  return mix64(h ^ static_cast<std::uint64_t>(c * 4 + salt));
}

GrooveHit grooveHit(const Groove& groove, std::int64_t runStep, int c, int step, int stepTicks) {
  GrooveHit hit;
  if (c < 0 || c >= kChannels || step < 0 || step >= kSteps) return hit;
  const ChannelGroove& g = groove.channels[static_cast<std::size_t>(c)];
  const auto j = static_cast<std::size_t>(step);
  if (g.probability[j] < 100) {
    hit.sounds =
        drawBetween(grooveDraw(groove.seed, runStep, c, kChance), 0, 99) < g.probability[j];
  }
  int delay = swingDelay(g, step);
  if (g.humanizeMs > 0 && stepTicks > 0) {
    // A step cannot sound before its tick, so the spread lies behind it: 0 to twice the amount.
    const int most = (g.humanizeMs * kGrooveTicksPerStep + stepTicks / 2) / stepTicks;
    delay += drawBetween(grooveDraw(groove.seed, runStep, c, kTiming), 0, 2 * most);
  }
  hit.delay = static_cast<std::int16_t>(std::min(delay, 32767));
  int velocity = kAccentVelocity[std::min<std::size_t>(g.accent[j], kAccentLevels)];
  if (g.humanizeVelocity > 0) {
    const int spread = g.humanizeVelocity;
    const int r = drawBetween(grooveDraw(groove.seed, runStep, c, kLevel), -spread, spread);
    velocity = (velocity * (100 + r) + 50) / 100;
  }
  hit.velocity = static_cast<std::uint8_t>(std::clamp(velocity, 1, 127));
  return hit;
}

float velocityGain(int velocity) {
  if (velocity >= 127) return 1.0f;
  const double v = std::max(velocity, 0) / 127.0;
  return static_cast<float>(v * v);
}

std::int64_t delayFrames(int delay, int stepTicks, int rate) {
  if (delay <= 0) return 0;
  const std::int64_t num = std::int64_t{delay} * stepTicks * rate;
  const std::int64_t den = std::int64_t{kGrooveTicksPerStep} * 1000;
  return (2 * num + den) / (2 * den);
}

}  // namespace ry
