// The kit as playable voices: the pad voices built once, the channel voices rebuilt at every
// sound choice, and each row's volume, pan and pitch sliders with its reset button.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "sequencer/Channel.h"

namespace ry {

class Edit;
class Voice;
class SoundDevice;

class ChannelSounds {
 public:
  explicit ChannelSounds(Edit& edit);
  ~ChannelSounds();

  void buildPadVoicesAndLabels();
  void soundChosen(int i);
  void writePadSound(std::span<const std::uint8_t> data, std::int16_t k);
  // Channel c gets a new voice holding kit sound k, silent and at its start, at full volume,
  // centre and its own rate. It only keeps what it is told: the step player sounds the channel.
  void newChannelVoice(int c, int k);
  // The kit sound of channel c's voice, and how many voices the channel has had: a new voice
  // is a new number, so the step player can tell it from the same voice with new settings.
  int voiceKit(int c) const { return voiceKit_[c]; }
  std::uint32_t voiceSerial(int c) const { return voiceSerial_[c]; }

  void volumeChange(int i);
  void panChange(int i);
  void pitchChange(int i);
  void resetChannel(int i);

  // A new, still empty voice the size of kit sound k, on `device`.
  std::shared_ptr<Voice> makeKitVoice(SoundDevice& device, int k);

 private:
  Edit& e_;
  std::array<int, kChannels> voiceKit_{};
  std::array<std::uint32_t, kChannels> voiceSerial_{};
};

}  // namespace ry
