// Audio & MIDI's settings: one value each, "1" or "0"; anything else keeps the default.
#include "app/midi/AudioMidiSettings.h"

#include <string>

#include "app/window/Platform.h"

namespace ry {

namespace {
const char* const kApplication = "Rytmora";
const char* const kSection = "AudioMidi";

// The fallback is also handed to readSetting as the missing-key default. Only "1" and "0" are read
// as flags; text like "yes" or "true" keeps the fallback.
bool readFlag(Platform& p, const char* key, bool fallback) {
  const std::string text = p.readSetting(kApplication, kSection, key, fallback ? "1" : "0");
  if (text == "1") return true;
  if (text == "0") return false;
  return fallback;
}

void writeFlag(Platform& p, const char* key, bool on) {
  p.writeSetting(kApplication, kSection, key, on ? "1" : "0");
}
}  // namespace

AudioMidiChoice readAudioMidiChoice(Platform& p) {
  AudioMidiChoice c;
  // JACK is chosen only when the setting is exactly "jack". Any other text means the usual output.
  // Each flag below defaults to JackChoices' own value.
  c.useJack = p.readSetting(kApplication, kSection, "Output", "default") == "jack";
  c.jack.connectMaster = readFlag(p, "ConnectMaster", c.jack.connectMaster);
  c.jack.channelPorts = readFlag(p, "ChannelPorts", c.jack.channelPorts);
  c.jack.midiIn = readFlag(p, "MidiIn", c.jack.midiIn);
  c.jack.clockOut = readFlag(p, "ClockOut", c.jack.clockOut);
  c.jack.followTransport = readFlag(p, "FollowTransport", c.jack.followTransport);
  return c;
}

void saveAudioMidiChoice(Platform& p, const AudioMidiChoice& c) {
  // All six values are written every time, so a saved choice reads back equal to what was saved.
  p.writeSetting(kApplication, kSection, "Output", c.useJack ? "jack" : "default");
  writeFlag(p, "ConnectMaster", c.jack.connectMaster);
  writeFlag(p, "ChannelPorts", c.jack.channelPorts);
  writeFlag(p, "MidiIn", c.jack.midiIn);
  writeFlag(p, "ClockOut", c.jack.clockOut);
  writeFlag(p, "FollowTransport", c.jack.followTransport);
}

}  // namespace ry
