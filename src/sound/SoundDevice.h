// A cheap handle on the process's one mixer, through which voices are made. Voices keep playing
// after the handle is gone.
#pragma once

#include <cstddef>
#include <memory>

#include "sound/WaveFormat.h"

namespace ry {

class Mixer;
class Voice;

class SoundDevice {
 public:
  explicit SoundDevice(std::shared_ptr<Mixer> mixer) : mixer_(std::move(mixer)) {}

  void setCooperativeLevel(int level);  // accepted and ignored: there is one mixer for everybody

  // A silent voice of `bytes` bytes. `flags` (0xE0: volume, pan and frequency may change) is
  // accepted as given; every voice can do all three. The mixer plays 8-bit mono PCM: any other
  // format, or more than kMaxVoiceBytes, gives null. When all the mixer's voice slots are taken the
  // voice still works but stays silent.
  std::shared_ptr<Voice> createVoice(int flags, std::size_t bytes, const WaveFormat& format);

  static constexpr std::size_t kMaxVoiceBytes = std::size_t{1} << 26;

 private:
  std::shared_ptr<Mixer> mixer_;
};

}  // namespace ry
