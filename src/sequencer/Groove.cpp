// The groove's rules. Every value is whole numbers until the very end (the gain of a velocity,
// the frames of a delay), so playback and the exports agree on each hit exactly.
#include "sequencer/Groove.h"

#include <algorithm>

namespace ry {

namespace {

enum Salt { kChance = 0, kTiming = 1, kLevel = 2, kSound = 3 };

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

// The swung step of a pair of `span` steps (one for 8ths, two for quarters) falls at swing percent
// of the pair: (2 swing - 100) percent of the span after its own place. 66 is the triplet feel,
// exactly two thirds of the pair, which the 240 ticks of a step hold without rounding.
int swingDelay(const ChannelGroove& g, int step) {
  const bool swung = g.swingUnit == SwingUnit::kEighths ? step % 2 == 1 : step % 4 == 2;
  if (!swung || g.swing <= kStraightSwing) return 0;
  const int span = (g.swingUnit == SwingUnit::kEighths ? 1 : 2) * kGrooveTicksPerStep;
  if (g.swing == kTripletSwing) return span / 3;
  return ((2 * g.swing - 100) * span + 50) / 100;
}

}  // namespace

bool ChannelGroove::valid() const {
  const bool accents =
      std::all_of(accent.begin(), accent.end(), [](std::uint8_t a) { return a <= kAccentLevels; });
  const bool chances =
      std::all_of(probability.begin(), probability.end(), [](std::uint8_t p) { return p <= 100; });
  return accents && chances && swing >= kStraightSwing && swing <= kMaxStoredSwing &&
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

std::uint64_t soundDraw(const Groove& groove, std::int64_t runStep, int c) {
  return grooveDraw(groove.seed, runStep, c, kSound);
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
    // Either side of the step's place; the run's first step has nothing before it to fall into.
    const int most = (g.humanizeMs * kGrooveTicksPerStep + stepTicks / 2) / stepTicks;
    delay += drawBetween(grooveDraw(groove.seed, runStep, c, kTiming), -most, most);
    if (runStep == 0) delay = std::max(delay, 0);
  }
  hit.delay = static_cast<std::int16_t>(std::clamp(delay, -32767, 32767));
  hit.retrigger = !g.plain();
  int velocity = kAccentVelocity[std::min<std::size_t>(g.accent[j], kAccentLevels)];
  if (g.humanizeVelocity > 0) {
    const int spread = g.humanizeVelocity;
    const int r = drawBetween(grooveDraw(groove.seed, runStep, c, kLevel), -spread, spread);
    velocity = (velocity * (100 + r) + 50) / 100;
  }
  hit.velocity = static_cast<std::uint8_t>(std::clamp(velocity, 1, 127));
  return hit;
}

int accentStep(int level, int steps) {
  const auto at = std::find(kAccentOrder.begin(), kAccentOrder.end(), level);
  if (at == kAccentOrder.end()) return level;
  const auto rank = std::clamp<std::ptrdiff_t>(at - kAccentOrder.begin() + steps, 0,
                                               static_cast<std::ptrdiff_t>(kAccentLevels));
  return kAccentOrder[static_cast<std::size_t>(rank)];
}

float velocityGain(int velocity) {
  if (velocity == kNormalVelocity) return 1.0f;
  const double v = std::clamp(velocity, 0, 127) / static_cast<double>(kNormalVelocity);
  return static_cast<float>(v * v);
}

std::int64_t delayFrames(int delay, int stepTicks, int rate) {
  if (delay == 0) return 0;
  const std::int64_t num = std::int64_t{delay < 0 ? -delay : delay} * stepTicks * rate;
  const std::int64_t den = std::int64_t{kGrooveTicksPerStep} * 1000;
  const std::int64_t frames = (2 * num + den) / (2 * den);
  return delay < 0 ? -frames : frames;
}

}  // namespace ry
