// Kit voices and the channel rows' sound controls.
#include "app/beat/ChannelSounds.h"

#include "app/window/Edit.h"
#include "kit/Kit.h"
#include "sound/AudioOutput.h"
#include "sound/KitSamples.h"
#include "sound/Voice.h"

namespace ry {

namespace {
constexpr int kVoiceFlags = 0xE0;  // frequency, pan and volume can be changed
constexpr int kNormalLevel = 1;

WaveFormat kitFormat() {
  return WaveFormat{};
}  // PCM, mono, 22050 Hz, 8 bits
}  // namespace

ChannelSounds::ChannelSounds(Edit& edit) : e_(edit) {}
ChannelSounds::~ChannelSounds() = default;

std::shared_ptr<Voice> ChannelSounds::makeKitVoice(SoundDevice& device, int k) {
  device.setCooperativeLevel(kNormalLevel);
  return device.createVoice(kVoiceFlags, kit::sampleData(k).size(), kitFormat());
}

void ChannelSounds::buildPadVoicesAndLabels() {
  AudioOutput root(e_.audio);  // one root object serves the whole loop
  for (int k = 0; k < kKitSize; ++k) {
    SoundDevice device = root.createDevice("");
    e_.padVoices[k] = makeKitVoice(device, k);
    writePadSound(kit::sampleData(k), static_cast<std::int16_t>(k));
    e_.pads.setPadSound(k, k);
  }
}

void ChannelSounds::soundChosen(int i) {
  ComboBox& chooser = e_.soundChooser[i];
  Channel& ch = e_.channels[i];
  if (chooser.listIndex() < 0) {
    // No kit sound: the channel keeps its previous voice, so Stop can always rewind all eight.
    ch.soundPath.clear();
    e_.channelSwitch[i].setValue(0);
    e_.channelSwitch[i].setEnabled(false);
    return;
  }
  const int k = chooser.listIndex();
  // The built-in sound's name whatever the kit, so a saved pattern is the same file with any kit.
  ch.soundPath = e_.wavesPath + kit::longName(k);
  ch.soundIndex = static_cast<std::int16_t>(k);
  ch.wavesPath = e_.wavesPath;
  e_.channelSwitch[i].setEnabled(true);

  newChannelVoice(i, k);

  volumeChange(i);
  panChange(i);
  pitchChange(i);
  e_.grid.updateActive(i);
}

void ChannelSounds::newChannelVoice(int c, int k) {
  e_.channelVoices[c] = std::make_shared<Voice>(kitSamples(k), kitFormat());
  voiceKit_[c] = k;
  ++voiceSerial_[c];
}

void ChannelSounds::writePadSound(std::span<const std::uint8_t> data, std::int16_t k) {
  if (k >= 0 && k < kKitSize && e_.padVoices[k]) e_.padVoices[k]->write(data);
}

void ChannelSounds::volumeChange(int i) {
  e_.platform.doEvents();
  if (e_.channels[i].active != kFalse && e_.channelVoices[i]) {
    e_.channelVoices[i]->setVolume(e_.volumeSlider[i].value());
  }
}

void ChannelSounds::panChange(int i) {
  e_.platform.doEvents();
  if (e_.channels[i].active != kFalse && e_.channelVoices[i]) {
    e_.channelVoices[i]->setPan(e_.panSlider[i].value());
  }
}

void ChannelSounds::pitchChange(int i) {
  e_.platform.doEvents();
  if (e_.channels[i].active != kFalse && e_.channelVoices[i]) {
    e_.channelVoices[i]->setFrequency(3 * e_.pitchSlider[i].value());
  }
}

void ChannelSounds::resetChannel(int i) {
  if (e_.channels[i].active != kFalse && e_.channelVoices[i]) e_.channelVoices[i]->setFrequency(0);
  e_.pitchSlider[i].setValue(7500);
  e_.volumeSlider[i].setValue(0);
  e_.panSlider[i].setValue(0);
}

}  // namespace ry
