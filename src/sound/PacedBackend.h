// An output that takes buffers at a sound card's pace without a sound card: a thread renders each
// buffer when it falls due on the audio clock, exactly `rate` frames a second, from a thread raised
// as SDL raises its audio thread, and feeds the frame clock its wake-up times as SDL's callback
// does (or, for comparison, the exact due times). Timing benchmarks run on it, since SDL's dummy
// and disk drivers run about 10 % fast.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "sound/AudioBackend.h"
#include "sound/AudioEngine.h"
#include "sound/DeviceClock.h"

namespace ry {

class Mixer;

class PacedBackend final : public AudioBackend {
 public:
  // Starts rendering `mixer` (which must outlive this backend) in buffers of `bufferFrames`.
  PacedBackend(Mixer& mixer, int bufferFrames, AudioEngine::PacedClock feed);
  ~PacedBackend() override;
  PacedBackend(const PacedBackend&) = delete;
  PacedBackend& operator=(const PacedBackend&) = delete;

  int bufferFrames() const { return bufferFrames_; }
  // "audio: paced, 48000 Hz, 2 channels, f32, 256 frames"
  std::string describe() const;

  AudioClock::time_point deviceNow() const override { return clock_.now(); }
  std::int64_t frameAt(AudioClock::time_point t) const override { return clock_.frameAt(t); }

 private:
  void run();

  Mixer& mixer_;
  const int rate_;
  const int bufferFrames_;
  const AudioEngine::PacedClock feed_;
  DeviceClock clock_;
  std::vector<float> buffer_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace ry
