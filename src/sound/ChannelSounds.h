// The kit as playable voices: the pad voices built once, the channel voices rebuilt at every
// sound choice, and each row's volume, pan and pitch sliders with its reset button.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace ry {

class Edit;
class Voice;
class SoundDevice;

class ChannelSounds {
 public:
  explicit ChannelSounds(Edit& edit);
  ~ChannelSounds();

  void fillSoundChoosers();
  void soundChosen(int i);
  void writeChannelSound(std::span<const std::uint8_t> data, std::int16_t i);
  void writePadSound(std::span<const std::uint8_t> data, std::int16_t k);

  void volumeChange(int i);
  void panChange(int i);
  void pitchChange(int i);
  void resetChannel(int i);

  // A new, still empty voice the size of kit sound k, on `device`.
  std::shared_ptr<Voice> makeKitVoice(SoundDevice& device, int k);

 private:
  Edit& e_;
  // Only the device of the latest channel voice is held; voices outlive their devices.
  std::unique_ptr<SoundDevice> heldDevice_;
};

}  // namespace ry
