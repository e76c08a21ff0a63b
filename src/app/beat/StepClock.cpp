// Step timing: one step every stepTicks ticks, then the cursor, the wrap and the song list.
#include "app/beat/StepClock.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/window/Edit.h"
#include "app/window/ValueTexts.h"
#include "sound/AudioEngine.h"
#include "sound/Voice.h"

namespace ry {

void StepClock::changeTempo() {
  e_.stepTicks = static_cast<std::int16_t>(500 - e_.tempoSlider.value());
  const int bpm = static_cast<int>(std::floor(60000.0 / e_.stepTicks / 2.0));
  e_.bpmDisplay.setCaption(" " + std::to_string(bpm));
  // The display shows whole BPM; its tooltip holds the tempo the clock really keeps.
  e_.bpmDisplay.setToolTip("Tempo " + bpmText(e_.stepTicks) + " (" + std::to_string(e_.stepTicks) +
                           " ms a step); double-click to type a tempo");
  // The next step may now fall due sooner than the timer's driver expects.
  e_.stepTimer.scheduleChanged();
}

std::int64_t StepClock::countingTicksAhead() const {
  return std::max(0, e_.stepTicks - e_.tickCount - 1);
}

void StepClock::tick(HiResTimer::TimePoint ideal) {
  e_.beat.beforeTick(e_.tickCount + 1 >= e_.stepTicks);
  const std::int32_t stepBefore = e_.stepIndex;
  inTick_ = true;
  runTick(ideal);
  inTick_ = false;
  e_.beat.afterTick(e_.stepIndex < stepBefore);
}

void StepClock::runTick(HiResTimer::TimePoint ideal) {
  ++e_.tickCount;
  if (e_.tickCount >= e_.stepTicks) {
    for (int c = 0; c < kChannels; ++c) {
      const Channel& ch = e_.channels[c];
      if (ch.active == kTrue && ch.stepOn[e_.stepIndex] > 0 && e_.channelVoices[c]) {
        e_.channelVoices[c]->play(ideal);
      }
    }
    e_.tickCount = 0;
    ++e_.stepIndex;
  }
  e_.stepCursor.setX(e_.stepIndex * 150 - 150);
  if (e_.stepIndex < kSteps) return;
  e_.stepIndex = 0;
  if (!e_.playModeOption[1].value()) return;
  if (e_.songPosition < e_.songList.listCount() - 1) {
    ++e_.songPosition;
    e_.songList.setListIndex(e_.songPosition);
    return;
  }
  playStop();
  if (e_.recording == kTrue) e_.recorder.stopRecording();
  e_.stepTimer.setEnabled(false);
}

void StepClock::playStop() {
  e_.songPosition = 0;
  e_.stepIndex = 0;
  if (e_.playModeOption[1].value() && e_.songList.listCount() >= 1) e_.songList.setListIndex(0);
  if (e_.playButton.caption() == "Stop") {
    e_.playButton.setCaption("Play");
    e_.stepTimer.setEnabled(false);
    e_.platform.doEvents();
    // A channel whose chooser lost its selection keeps its previous voice, so all eight exist
    // once startup has run; the check guards the moments before.
    for (auto& voice : e_.channelVoices) {
      if (!voice) continue;
      voice->stop();
      voice->setPosition(0);
    }
    e_.beat.stopped(inTick_);
    e_.audio.holdOutput(false);
  } else if (e_.playButton.caption() == "Play") {
    // The output opens now if it was closed for idleness; the player starts the run on the first
    // frame it renders if that comes after the first tick was due.
    e_.audio.holdOutput(true);
    e_.beat.beginRun();
    e_.stepTimer.setEnabled(true);
    e_.beat.started(e_.stepTimer.nextTickTime() - HiResTimer::kTick);
    e_.playButton.setCaption("Stop");
  }
}

}  // namespace ry
