// The caller pulls frames by hand, on its own thread, on an exact timeline: frame f sounds at
// frameZeroTime + f / rate. Tests and file rendering run on it.
#pragma once

#include "sound/AudioBackend.h"
#include "sound/FrameTimeline.h"

namespace ry {

class Mixer;

class OfflineBackend final : public AudioBackend {
 public:
  // `mixer` must outlive this backend.
  OfflineBackend(Mixer& mixer, int rate, AudioClock::time_point frameZeroTime);
  ~OfflineBackend() override;
  OfflineBackend(const OfflineBackend&) = delete;
  OfflineBackend& operator=(const OfflineBackend&) = delete;

  void render(float* stereo, int frames);
  // The time of the next frame to be rendered: offline, time passes only as frames are pulled.
  AudioClock::time_point deviceNow() const override;
  std::int64_t frameAt(AudioClock::time_point t) const override { return timeline_.frameAt(t); }

 private:
  Mixer& mixer_;
  FixedRateTimeline timeline_;
  int rate_;
  AudioClock::time_point frameZeroTime_;
};

}  // namespace ry
