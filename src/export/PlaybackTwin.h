// An offline copy of the window for exports: the pattern, the channels with their voices as they
// sound now, the slots and the song list, copied into a second window model whose mixer renders
// on demand. Its step clock is driven tick by tick at the ideal times, so it plays exactly as the
// window would without timer jitter, and the window itself is never touched.
#pragma once

#include <cstdint>
#include <memory>

#include "app/Edit.h"
#include "app/HeadlessPlatform.h"
#include "export/ExportChoices.h"
#include "sound/AudioEngine.h"

namespace ry {

class PlaybackTwin {
 public:
  PlaybackTwin(Edit& window, int rate);
  ~PlaybackTwin();
  PlaybackTwin(const PlaybackTwin&) = delete;
  PlaybackTwin& operator=(const PlaybackTwin&) = delete;

  // Presses Play as the window would in the mode asked for; returns how many steps the pattern
  // (loops times) or the song list (once through) takes. A song with an empty list plays the
  // pattern once, as Song mode does.
  int start(ExportSource source, int loops);

  // The output frame at which the next step sounds.
  std::int64_t nextStepFrame() const;
  // Delivers the clock's ticks up to and including the one that fires the next step.
  void fireStep();
  // The frame where the step after the last one fired would sound: the end of the last step.
  std::int64_t endFrame() const { return nextStepFrame(); }

  Edit& edit() { return edit_; }
  AudioEngine& engine() { return *engine_; }

 private:
  void copyWindow(Edit& window);
  std::int64_t frameOfTick(std::int64_t tick) const;
  int ticksToNextStep() const;

  HeadlessPlatform platform_;
  std::unique_ptr<AudioEngine> engine_;
  Edit edit_;
  std::int64_t ticks_ = 0;  // ticks delivered so far
  int stepsFired_ = 0;
  int lastPassStart_ = -1;  // song: the step from which the clock must not end the song
};

}  // namespace ry
