// The engine's stand-in when no sound card opens: a thread that renders 256-frame buffers at
// 48000 Hz on the clock and throws them away, so voices start, end and retire exactly as with a
// device and nothing waits for an audio thread that never comes.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include "sound/AudioBackend.h"
#include "sound/DeviceClock.h"

namespace ry {

class Mixer;

class SilentBackend final : public AudioBackend {
 public:
  static constexpr int kFrames = 256;

  // Starts rendering `mixer`, which must outlive this backend.
  explicit SilentBackend(Mixer& mixer);
  ~SilentBackend() override;
  SilentBackend(const SilentBackend&) = delete;
  SilentBackend& operator=(const SilentBackend&) = delete;

  AudioClock::time_point deviceNow() const override { return clock_.now(); }
  std::int64_t frameAt(AudioClock::time_point t) const override { return clock_.frameAt(t); }

 private:
  void run();

  Mixer& mixer_;
  DeviceClock clock_;
  std::vector<float> buffer_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace ry
