// The window's side of the step player: the beat as plain data taken from the window's controls,
// published to the sound side whenever it changes, each state tagged with the ticks the window has
// run since Play (see StepPlayer). Edits are published as they happen and, as a last guard, before
// every tick that fires a step; Play and Stop are published at once.
#pragma once

#include <cstdint>
#include <vector>

#include "sequencer/PlayState.h"
#include "sound/AudioClock.h"

namespace ry {

class Edit;

// The beat as the window stands: what decides the steps, and the song list as slots.
PlayState playStateOf(const Edit& e);
std::vector<std::int16_t> songSlotsOf(const Edit& e);
BeatSource beatOf(const Edit& e);

class BeatPublisher {
 public:
  explicit BeatPublisher(Edit& edit) : e_(edit) {}

  // Publishes the beat if it changed since it was last published.
  void edited();
  // Play: a new run begins; its ticks are due from `tickZero` + 1 ms on.
  void beginRun();
  void started(AudioClock::time_point tickZero);
  // Stop: pressed by the user it silences the channels at once; run by the clock at the end of a
  // song it holds from the tick that ended it, which the player may not have reached yet.
  void stopped(bool byTheClock);
  // Around each tick of the step clock: an edit made before a tick that fires a step is published
  // as holding before it; a pass that ended (a song's recall) is published after it.
  void beforeTick(bool firesStep);
  void afterTick(bool passEnded);

  std::uint32_t run() const { return run_; }
  bool playing() const { return playing_; }

 private:
  enum class Kind { kEdit, kStart, kStop };
  void send(Kind kind, AudioClock::time_point tickZero = {}, std::int64_t tag = -1);

  Edit& e_;
  bool sent_ = false;
  bool playing_ = false;
  std::uint32_t run_ = 0;
  std::int64_t ticks_ = 0;  // ticks run since Play
  PlayState last_;
  std::vector<std::int16_t> lastSong_;
};

}  // namespace ry
