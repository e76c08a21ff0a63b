// One playable sample buffer, used from the window thread only. It remembers what was last asked
// of it (for the program and its tests) and passes each request on to the mixer as a command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "sound/AudioClock.h"
#include "sound/StereoGain.h"
#include "sound/WaveFormat.h"

namespace ry {

class Mixer;
struct SampleData;

// The rate a voice plays at: `frequency` Hz (held within what the mixer accepts), or its own rate
// for 0.
int playbackRate(int frequency, int ownRate);

class Voice {
 public:
  // A silent voice of `bytes` zero bytes. Made by SoundDevice::createVoice.
  Voice(std::shared_ptr<Mixer> mixer, std::size_t bytes, const WaveFormat& format);
  // A voice the mixer never hears: it only keeps what is asked of it. The channels' voices are of
  // this kind, since the step player sounds the channels from what the window publishes.
  Voice(std::shared_ptr<const SampleData> samples, const WaveFormat& format);
  // Its sound ends; the mixer hands the buffer back to be freed.
  ~Voice();
  Voice(const Voice&) = delete;
  Voice& operator=(const Voice&) = delete;

  // The voice becomes data (cut to the voice's size) followed by zero bytes, which play as silence.
  // A voice that is sounding goes on from its position in the new bytes.
  void write(std::span<const std::uint8_t> data);
  // The voice plays another sound of its own rate (a user kit's, at the mixer's rate) from now
  // on; a sounding voice goes on from its position in it. Volume, pan and pitch stay; `placing`
  // is applied on top of them (a kit sound's gain and pan that are not in its samples). A voice
  // given `kitSound`, the place of those samples in the mixer's kit, plays that sound's layers
  // (Mixer::setVoiceSound).
  void useSound(std::shared_ptr<const SampleData> samples, int rate, StereoGain placing = {},
                int kitSound = -1);
  // Once, no loop. Ignored if the voice is still sounding when the play takes effect: at the next
  // buffer without a time, with one at idealTime (device time) plus the engine's scheduling
  // latency, to the frame.
  void play(std::optional<AudioClock::time_point> idealTime = std::nullopt);
  // The sound ends at once (timed plays still waiting are dropped); the position stays.
  void stop();
  // Where the next play starts, in samples; 0 = the beginning. A sounding voice jumps there.
  void setPosition(int position);
  void setVolume(int hundredthsOfDb);  // 0 = full, -3000 = 30 dB down
  void setPan(int pan);                // -10000 left .. 10000 right
  void setFrequency(int hz);           // playback rate; 0 = the voice's own rate
  // RIFF/WAVE in the voice's format, all its bytes.
  bool saveToFile(const std::string& path, std::string* error = nullptr) const;

  int volume() const { return volume_; }
  int pan() const { return pan_; }
  int frequency() const { return frequency_; }
  int playCalls() const { return playCalls_; }
  // The mixer's slot of this voice; -1 when it got none.
  int mixerSlot() const { return slot_; }
  std::size_t size() const;
  std::span<const std::uint8_t> data() const;
  const std::shared_ptr<const SampleData>& samples() const { return samples_; }
  const WaveFormat& format() const { return format_; }

 private:
  std::uint64_t step() const;
  StereoGain gain() const;

  std::shared_ptr<Mixer> mixer_;
  WaveFormat format_;
  std::shared_ptr<const SampleData> samples_;
  int slot_ = -1;
  int volume_ = 0;
  int pan_ = 0;
  int frequency_ = 0;
  int playCalls_ = 0;
  StereoGain placing_{};
};

}  // namespace ry
