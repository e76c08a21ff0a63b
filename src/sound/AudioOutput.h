// The root object the program starts its sound from: lists the output devices and hands out a
// device handle. It may be created and released at any time; the engine it wraps stays.
#pragma once

#include <string>
#include <vector>

#include "sound/AudioEngine.h"
#include "sound/SoundDevice.h"
#include "sound/WaveFormat.h"

namespace ry {

class AudioOutput {
 public:
  explicit AudioOutput(AudioEngine& engine) : engine_(engine) {}

  // SDL's output device names, 0..n-1 (none offline).
  std::vector<std::string> outputDevices() const { return engine_.outputDeviceNames(); }
  // Always the default output: the engine has one stream; `id` is accepted for any device.
  SoundDevice createDevice(const std::string& id = "");

 private:
  AudioEngine& engine_;
};

}  // namespace ry
