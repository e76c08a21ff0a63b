// Whether a device output reaches its sound server or card, and what keeps the mixer going while
// it does not. Every real output (the server's own stream, SDL, a JACK client) reports through it:
//
//   lost(why)  from whichever thread notices (a server's state callback, a watch thread): the
//              output can render nothing. A stand-in thread starts rendering the mixer into
//              nothing on the monotonic clock, as fast as a device would, so the step player keeps
//              in step with the window, timed plays end as they would, and no command waits.
//   takeOver() from the output's own audio thread (or with it stopped), before it renders its
//              first buffer after a loss or a suspended sink: the stand-in stops. Cheap when none
//              runs, so an output may call it at the start of every buffer.
//   back()     the output renders again (a stream of its plays), or would at the next play (the
//              server answers again and the stream is closed for idleness): the notice goes.
//
// The output keeps its device time continuous across a loss itself (DeviceClock::suspend when it
// goes, a new anchor on its next first buffer). The window reads status() to show and log it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "sound/AudioClock.h"

namespace ry {

class FrameTimeline;
class Mixer;

class OutputLink {
 public:
  // What the stand-in renders at a time.
  static constexpr int kStandInFrames = 512;

  struct Status {
    bool lost = false;
    std::string why;               // while lost: what went
    std::uint32_t changes = 0;     // counts every lost and back, so a reader sees a quick flap too
    AudioClock::time_point since;  // when the present state began
  };

  OutputLink() = default;
  // Stops the stand-in.
  ~OutputLink();
  OutputLink(const OutputLink&) = delete;
  OutputLink& operator=(const OutputLink&) = delete;

  // Once, before anything renders: what the stand-in renders and the frames it renders against
  // (the output's own device clock, suspended while lost). A loss reported before it waits for it.
  void attach(Mixer& mixer, const FrameTimeline& timeline);

  void lost(const std::string& why);
  void takeOver() noexcept {
    if (standingIn_.load(std::memory_order_acquire)) stopStandIn();
  }
  void back();

  // Any thread.
  Status status() const;
  bool isLost() const noexcept { return lost_.load(std::memory_order_acquire); }
  bool standingIn() const noexcept { return standingIn_.load(std::memory_order_acquire); }

 private:
  void startStandIn();  // with mutex_ held
  void stopStandIn() noexcept;
  void standIn();

  mutable std::mutex mutex_;  // all below but the thread's own loop
  std::condition_variable wake_;
  Mixer* mixer_ = nullptr;
  const FrameTimeline* timeline_ = nullptr;
  Status status_;
  std::atomic<bool> lost_{false};
  std::atomic<bool> standingIn_{false};
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace ry
