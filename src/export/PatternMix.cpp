// Each set step starts its channel's sound at the step's own position, as live playback does,
// and the channel sum saturates so loud overlaps clip instead of wrapping around.
#include "export/PatternMix.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace ry {

namespace {
// Byte 0 stands for silence, not for the lowest level.
std::int8_t signedValue(std::uint8_t v) {
  return v == 0 ? std::int8_t{0} : static_cast<std::int8_t>(static_cast<int>(v) - 128);
}
}  // namespace

PatternMix::PatternMix(const PatternMixInput& input, const KitSampleProvider& samples)
    : stepSamples_(22 * input.stepTicks) {
  if (input.stepTicks <= 0) throw std::invalid_argument("step ticks must be positive");
  const std::size_t a = static_cast<std::size_t>(stepSamples_);
  const std::size_t length = a * kSteps;
  for (int c = 0; c < kChannels; ++c) {
    const PatternMixChannel& channel = input.channels[static_cast<std::size_t>(c)];
    if (!channel.switchedOn) continue;
    std::span<const std::uint8_t> sample;
    if (channel.kit >= 0) sample = samples(channel.kit);
    auto& track = tracks_[static_cast<std::size_t>(c)];
    track.assign(length, 0);
    std::size_t soundEnd = 0;  // where the sound started last stops sounding
    const bool plain = input.groove.channels[static_cast<std::size_t>(c)].plain();
    for (std::size_t s = 0; s < kSteps; ++s) {
      if (channel.stepOn[s] < 1) continue;
      hasSetStep_ = true;
      // The groove as playback has it: the pass's steps are the run's first 32.
      const GrooveHit hit = plain ? GrooveHit{}
                                  : grooveHit(input.groove, static_cast<std::int64_t>(s), c,
                                              static_cast<int>(s), input.stepTicks);
      if (!hit.sounds) continue;
      const auto shift = static_cast<std::ptrdiff_t>(
          (std::abs(hit.delay) * static_cast<std::int64_t>(a) + kGrooveTicksPerStep / 2) /
          kGrooveTicksPerStep);
      const std::ptrdiff_t at =
          static_cast<std::ptrdiff_t>(s * a) + (hit.delay < 0 ? -shift : shift);
      if (at < 0) continue;
      const auto start = static_cast<std::size_t>(at);
      // A step that comes while the sound still plays leaves it playing, unless the channel's
      // groove starts every hit again.
      if ((start < soundEnd && !hit.retrigger) || start >= length) continue;
      if (start < soundEnd) {
        std::fill(track.begin() + at,
                  track.begin() + static_cast<std::ptrdiff_t>(std::min(soundEnd, length)), 0);
      }
      soundEnd = start + sample.size();
      const std::size_t n = std::min(sample.size(), length - start);
      const auto out = track.begin() + at;
      std::transform(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(n), out,
                     signedValue);
      if (hit.velocity != kNormalVelocity) {
        const float level = velocityGain(hit.velocity);
        std::transform(out, out + static_cast<std::ptrdiff_t>(n), out, [level](std::int8_t v) {
          return static_cast<std::int8_t>(std::clamp(std::lround(v * level), -128L, 127L));
        });
      }
    }
  }
  buffer_.reserve(length);
}

void PatternMix::mixStep(int step, const ChannelCheck& isChecked) {
  if (step != stepsMixed_ || step >= kSteps) {
    throw std::logic_error("steps are mixed in order; expected step " +
                           std::to_string(stepsMixed_) + ", got " + std::to_string(step));
  }
  const std::size_t begin = static_cast<std::size_t>(step) * static_cast<std::size_t>(stepSamples_);
  const std::size_t end = begin + static_cast<std::size_t>(stepSamples_);
  // Only channels with a track can add anything: one ticked after the tracks were laid out
  // adds silence, so its box need not be asked.
  std::array<int, kChannels> withTrack{};
  int count = 0;
  for (int e = 0; e < kChannels; ++e) {
    if (!tracks_[static_cast<std::size_t>(e)].empty())
      withTrack[static_cast<std::size_t>(count++)] = e;
  }
  for (std::size_t n = begin; n < end; ++n) {
    int d = 0;
    for (int i = 0; i < count; ++i) {
      const int e = withTrack[static_cast<std::size_t>(i)];
      if (isChecked(e)) d += tracks_[static_cast<std::size_t>(e)][n];
    }
    buffer_.push_back(static_cast<std::uint8_t>(std::clamp(d, -127, 127) + 128));
  }
  ++stepsMixed_;
}

}  // namespace ry
