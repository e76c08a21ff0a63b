// Kit voices and the channel rows' sound controls.
#include "sound/ChannelSounds.h"

#include "app/Edit.h"
#include "kit/Kit.h"
#include "sound/AudioOutput.h"
#include "sound/Voice.h"

namespace ry {

namespace {
constexpr int kVoiceFlags = 0xE0;  // frequency, pan and volume can be changed
constexpr int kNormalLevel = 1;

WaveFormat kitFormat() {
  return WaveFormat{};
}  // PCM, mono, 22050 Hz, 8 bits
}  // namespace

// The destructor is defined here, not in the header, because destroying heldDevice_ needs
// SoundDevice complete.
ChannelSounds::ChannelSounds(Edit& edit) : e_(edit) {}
ChannelSounds::~ChannelSounds() = default;

// The device's level is set before the voice is made; the voice is sized to kit sample k's bytes
// but left empty for the caller to fill.
std::shared_ptr<Voice> ChannelSounds::MakeKitVoice(SoundDevice& device, int k) {
  device.setCooperativeLevel(kNormalLevel);
  return device.createVoice(kVoiceFlags, kit::sampleData(k).size(), kitFormat());
}

void ChannelSounds::DrumFill() {
  AudioOutput root(e_.audio);  // one root object serves the whole loop
  for (int k = 0; k < kKitSize; ++k) {
    // Each pad gets its own device, dropped at the end of the iteration; the pad voice stays in
    // PadVoices.
    SoundDevice device = root.createDevice("");
    e_.PadVoices[k] = MakeKitVoice(device, k);
    DSBWRITE2(kit::sampleData(k), static_cast<std::int16_t>(k));
    // Maps pad k to kit sound k and relabels it, so pad 3 plays and shows sound 3.
    e_.pads.SetMapEntry(k, k);
  }
}

void ChannelSounds::ChooserClick(int i) {
  ComboBox& chooser = e_.Combo1[i];
  Channel& ch = e_.Channels[i];
  if (chooser.listIndex() < 0) {
    // No kit sound: the channel keeps its previous voice, so Stop can always rewind all eight.
    ch.SoundPath.clear();
    e_.Check1[i].setValue(0);
    e_.Check1[i].setEnabled(false);
    return;
  }
  const int k = chooser.listIndex();
  ch.SoundPath = e_.WavesPath + chooser.selectedText();
  ch.SoundIndex = static_cast<std::int16_t>(k);
  ch.WavesPath = e_.WavesPath;
  e_.Check1[i].setEnabled(true);

  // The previous device is released before the new one is made, so at most one is held.
  heldDevice_.reset();
  AudioOutput root(e_.audio);
  heldDevice_ = std::make_unique<SoundDevice>(root.createDevice(""));
  e_.ChannelVoices[i] = MakeKitVoice(*heldDevice_, k);
  // Indexed by channel i, not by kit sound k, since this fills ChannelVoices[i].
  DSBWRITE(kit::sampleData(k), static_cast<std::int16_t>(i));

  // The fresh voice starts without the row's settings, so the three sliders are applied again.
  VolumeChange(i);
  PanChange(i);
  FrequencyChange(i);
  e_.grid.UpdateActive(i);
}

void ChannelSounds::DSBWRITE(std::span<const std::uint8_t> data, std::int16_t i) {
  if (i >= 0 && i < kChannels && e_.ChannelVoices[i]) e_.ChannelVoices[i]->write(data);
}

void ChannelSounds::DSBWRITE2(std::span<const std::uint8_t> data, std::int16_t k) {
  if (k >= 0 && k < kKitSize && e_.PadVoices[k]) e_.PadVoices[k]->write(data);
}

void ChannelSounds::VolumeChange(int i) {
  e_.platform.doEvents();
  if (e_.Channels[i].Active != kFalse && e_.ChannelVoices[i]) {
    e_.ChannelVoices[i]->setVolume(e_.SldVolume[i].value());
  }
}

void ChannelSounds::PanChange(int i) {
  e_.platform.doEvents();
  if (e_.Channels[i].Active != kFalse && e_.ChannelVoices[i]) {
    e_.ChannelVoices[i]->setPan(e_.SldPan[i].value());
  }
}

void ChannelSounds::FrequencyChange(int i) {
  e_.platform.doEvents();
  if (e_.Channels[i].Active != kFalse && e_.ChannelVoices[i]) {
    // The voice gets three times the slider's value, so a slider at 7500 gives 22500.
    e_.ChannelVoices[i]->setFrequency(3 * e_.SldFrequency[i].value());
  }
}

void ChannelSounds::Reset(int i) {
  if (e_.Channels[i].Active != kFalse && e_.ChannelVoices[i]) e_.ChannelVoices[i]->setFrequency(0);
  e_.SldFrequency[i].setValue(7500);
  e_.SldVolume[i].setValue(0);
  e_.SldPan[i].setValue(0);
}

}  // namespace ry
