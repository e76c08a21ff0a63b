// The host's transport as a grid of steps. The host reports where its transport is (time:Position:
// speed, bar, beat in the bar, tempo, frame) at the frame it holds; every step after that report is
// placed from it alone, in double precision, so steps never drift and never round to milliseconds.
// A step is half a beat (an eighth note in x/4); step 0 falls on the host's bar 1, and the steps
// are numbered on from there (a pass of 32 is 16 beats). A new report (a tempo change, a loop, a
// jump) places the next step on its own frame; a transport that is stopped has no next step.
//
// Frames here are the plugin's own: counted from 0 at the first run(), one per frame processed.
// Pure arithmetic, no allocation: it runs in the audio thread.
#pragma once

#include <cstdint>

namespace ry::lv2 {

// What one time:Position said; a field the host left out keeps the value the clock had.
struct HostPosition {
  bool hasSpeed = false, hasBar = false, hasBarBeat = false, hasBeat = false, hasBpm = false,
       hasBeatsPerBar = false, hasFrame = false;
  double speed = 0.0;
  std::int64_t bar = 0;  // counted from 0: the host's bar 1 is bar 0
  double barBeat = 0.0;  // beats into the bar
  double beat = 0.0;     // beats since the start (when the host gives no bar)
  double beatsPerMinute = 120.0;
  double beatsPerBar = 4.0;
  std::int64_t frame = 0;  // the host's transport frame
};

struct HostStep {
  std::int64_t number = 0;  // steps since the host's bar 1
  std::int64_t frame = 0;   // the plugin frame it sounds on
};

class HostClock {
 public:
  static constexpr double kBeatsPerStep = 0.5;

  explicit HostClock(double rate) : rate_(rate) {}

  // A report that holds at plugin frame `at`.
  void position(const HostPosition& p, std::int64_t at) noexcept;
  bool rolling() const noexcept { return rolling_; }
  // The next step to sound while the transport rolls; false when stopped.
  bool next(HostStep& step) const noexcept;
  // The next step has sounded: the one after it is next.
  void advance() noexcept;
  // How long a step lasts at the current tempo and speed, in frames.
  double framesPerStep() const noexcept { return framesPerBeat_ * kBeatsPerStep; }
  // The report moved the transport somewhere it would not have been by playing on (a jump, a
  // loop, a start): counted so the player can tell continued play from a new place.
  std::uint64_t discontinuities() const noexcept { return discontinuities_; }

 private:
  double stepFrame(std::int64_t number) const noexcept;
  double beatAt(double frame) const noexcept;
  // A tempo change the host made between two reports without one at its frame: the grid bent
  // where it was; false when the report does not fit one.
  bool bendBetweenReports(double previous, double now, double beat, double oldFramesPerBeat,
                          double newFramesPerBeat, double tolerance) noexcept;

  double rate_;
  bool rolling_ = false;
  double speed_ = 0.0;
  double bpm_ = 120.0;
  double beatsPerBar_ = 4.0;
  double framesPerBeat_ = 0.0;
  double anchorFrame_ = 0.0;  // may fall between frames: a bend at a tempo change
  double anchorBeat_ = 0.0;
  std::int64_t next_ = 0;
  bool fired_ = false;  // a step has sounded since the start
  std::int64_t lastNumber_ = 0;
  std::int64_t lastFrame_ = 0;
  double lastReport_ = 0.0;
  double playing_ = 1.0;  // the speed the grid runs at (1 while stopped)
  // The host's transport frame at the anchor, when the host gives its frames.
  bool hostFrameKnown_ = false;
  double hostFrameAtAnchor_ = 0.0;
  std::uint64_t discontinuities_ = 0;
};

}  // namespace ry::lv2
