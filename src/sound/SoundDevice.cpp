// Making voices on the mixer.
#include "sound/SoundDevice.h"

#include "sound/Voice.h"

namespace ry {

void SoundDevice::setCooperativeLevel(int /*level*/) {}

std::shared_ptr<Voice> SoundDevice::createVoice(int /*flags*/, std::size_t bytes,
                                                const WaveFormat& format) {
  // Only format tag 1 with one channel, 8 bits and a positive rate passes, so a 16-bit or stereo
  // format, or a rate of 0, is refused.
  const bool playable = format.formatTag == 1 && format.channels == 1 &&
                        format.bitsPerSample == 8 && format.samplesPerSec > 0;
  if (!playable || bytes > kMaxVoiceBytes) return nullptr;
  // The voice gets its own share of the mixer, which lets it outlive this handle.
  return std::make_shared<Voice>(mixer_, bytes, format);
}

}  // namespace ry
