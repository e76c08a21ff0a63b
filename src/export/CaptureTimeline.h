// Where a recording's bytes lie in time, counted from the start of the recording. A sound server
// may deliver a capture stream late and without what came before: the monitor of an idle sink
// throws away what it rendered ahead once something starts to play, so the stream begins at the
// first sound, long after the recording was started. The first bytes are put where they arrived
// and the time before them is silence; at the end the recording is carried on in silence to the
// moment it was stopped when the server has delivered nothing more.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ry {

class CaptureTimeline {
 public:
  using Clock = std::chrono::steady_clock;

  // A recording from `start` of `frameBytes`-byte frames at `rate` frames a second, in which the
  // byte `silence` is silence.
  void begin(Clock::time_point start, int rate, int frameBytes, std::uint8_t silence);
  // Bytes delivered at `arrival`. The first delivery ends where it arrives: the frames from the
  // start up to its own first frame are silence. Later deliveries follow on.
  void receive(const std::uint8_t* data, std::size_t size, Clock::time_point arrival);
  // Whether the recording reaches the moment `t`.
  bool reaches(Clock::time_point t) const;
  // Carries the recording on in silence up to `t`.
  void fillTo(Clock::time_point t);
  std::size_t size() const { return bytes_.size(); }
  // The recording, which the timeline no longer holds.
  std::vector<std::uint8_t> take();

 private:
  // A first delivery later than this after its own frames left time out; sooner, it is jitter.
  static constexpr std::chrono::milliseconds kLateStart{150};
  std::int64_t framesUntil(Clock::time_point t) const;

  Clock::time_point start_{};
  int rate_ = 1;
  int frameBytes_ = 1;
  std::uint8_t silence_ = 0;
  bool delivered_ = false;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace ry
