// Offline rendering: the renderer is the window thread itself.
#include "sound/OfflineBackend.h"

#include "sound/Mixer.h"

namespace ry {

OfflineBackend::OfflineBackend(Mixer& mixer, int rate, AudioClock::time_point frameZeroTime)
    : mixer_(mixer), timeline_(rate, frameZeroTime), rate_(rate), frameZeroTime_(frameZeroTime) {
  // Nobody else drains the queues, so a full queue must be drained by the thread that fills it.
  mixer_.renderOnThisThread(&timeline_);
}

OfflineBackend::~OfflineBackend() {
  mixer_.renderOnThisThread(nullptr);
}

AudioClock::time_point OfflineBackend::deviceNow() const {
  return frameZeroTime_ +
         std::chrono::nanoseconds(mixer_.framesRendered() * 1'000'000'000LL / rate_);
}

void OfflineBackend::render(float* stereo, int frames) {
  mixer_.render(stereo, frames, timeline_);
  mixer_.reclaim();
}

}  // namespace ry
