// Offline mix of the pattern in the grid into one 8-bit mono stream, built step by step so the
// window can move its cursor and handle its events between steps.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "sequencer/Channel.h"
#include "sequencer/Groove.h"
#include "sound/WavFile.h"

namespace ry {

struct PatternMixChannel {
  bool switchedOn = false;  // the channel's check box
  int kit = -1;             // the chooser's list index; -1 = no sound
  std::array<std::int16_t, kSteps> stepOn{};
};

struct PatternMixInput {
  int stepTicks = 250;
  std::array<PatternMixChannel, kChannels> channels{};
  Groove groove;  // the pattern's, drawn as one pass played from its start
};

// The sample bytes of a kit sound (everything after its 44-byte header).
using KitSampleProvider = std::function<std::span<const std::uint8_t>(int kit)>;

// Asked for every mixed sample: is the channel's box still ticked?
using ChannelCheck = std::function<bool(int channel)>;

class PatternMix {
 public:
  static constexpr int kSampleRate = 22050;
  static constexpr PcmFormat kFormat{1, kSampleRate, 8};

  // Lays out the tracks of the channels switched on now; later changes to the input do not
  // reach the mix.
  PatternMix(const PatternMixInput& input, const KitSampleProvider& samples);

  // False when no switched-on channel has a set step: then there is nothing to render.
  bool hasSetStep() const { return hasSetStep_; }

  int stepSamples() const { return stepSamples_; }
  int stepsMixed() const { return stepsMixed_; }
  bool complete() const { return stepsMixed_ == kSteps; }

  // Appends the stepSamples() bytes of step `step`, which must be stepsMixed().
  void mixStep(int step, const ChannelCheck& isChecked);

  const std::vector<std::uint8_t>& buffer() const { return buffer_; }

 private:
  int stepSamples_;
  bool hasSetStep_ = false;
  int stepsMixed_ = 0;
  // Signed sample values over the whole pattern; empty for channels that were off.
  std::array<std::vector<std::int8_t>, kChannels> tracks_;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace ry
