// Step timing: one step every stepTicks ticks, then the cursor, the wrap and the song list.
#include "sequencer/StepClock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/Edit.h"
#include "sound/AudioEngine.h"
#include "sound/Voice.h"

namespace ry {

void StepClock::changeTempo() {
  e_.stepTicks = static_cast<std::int16_t>(500 - e_.tempoSlider.value());
  const int bpm = static_cast<int>(std::floor(60000.0 / e_.stepTicks / 2.0));
  e_.bpmDisplay.setCaption(" " + std::to_string(bpm));
  // The next step may now fall due sooner than the timer's driver expects.
  e_.stepTimer.scheduleChanged();
}

std::int64_t StepClock::countingTicksAhead() const {
  return std::max(0, e_.stepTicks - e_.tickCount - 1);
}

void StepClock::tick(HiResTimer::TimePoint ideal) {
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
    e_.audio.holdOutput(false);
    reportLateSounds();
  } else if (e_.playButton.caption() == "Play") {
    e_.audio.takeLateSounds();  // pads before Play are not the steps' concern
    // The output opens now if it was closed for idleness, so the first step finds it running.
    e_.audio.holdOutput(true);
    e_.stepTimer.setEnabled(true);
    e_.playButton.setCaption("Stop");
  }
}

void StepClock::reportLateSounds() {
  const AudioEngine::LateSounds late = e_.audio.takeLateSounds();
  if (late.count == 0) return;
  char worst[32];
  std::snprintf(worst, sizeof worst, "%.1f", late.worstMs);
  e_.platform.logLine("timing: " + std::to_string(late.count) +
                      " sound(s) of the steps started late, the latest by " + worst +
                      " ms: the window was held up when their steps fell due");
}

}  // namespace ry
