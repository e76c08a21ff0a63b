// Step timing: one step every StepTicks ticks, then the cursor, the wrap and the song list.
#include "sequencer/StepClock.h"

#include <cmath>
#include <string>

#include "app/Edit.h"
#include "sound/Voice.h"

namespace ry {

void StepClock::ChangeFrequency() {
  e_.StepTicks = static_cast<std::int16_t>(500 - e_.HScroll2.value());
  const int bpm = static_cast<int>(std::floor(60000.0 / e_.StepTicks / 2.0));
  e_.Label3.setCaption(" " + std::to_string(bpm));
}

void StepClock::Tick(HiResTimer::TimePoint ideal) {
  ++e_.TickCount;
  if (e_.TickCount >= e_.StepTicks) {
    for (int c = 0; c < kChannels; ++c) {
      const Channel& ch = e_.Channels[c];
      if (ch.Active == kTrue && ch.StepOn[e_.StepIndex] > 0 && e_.ChannelVoices[c]) {
        e_.ChannelVoices[c]->play(ideal);
      }
    }
    e_.TickCount = 0;
    ++e_.StepIndex;
  }
  e_.Curs.setX(e_.StepIndex * 150 - 150);
  if (e_.StepIndex < kSteps) return;
  e_.StepIndex = 0;
  if (!e_.Mode[1].value()) return;
  if (e_.SongPosition < e_.List1.listCount() - 1) {
    ++e_.SongPosition;
    e_.List1.setListIndex(e_.SongPosition);
    return;
  }
  PlayStop();
  if (e_.Recording == kTrue) e_.recorder.StopRecording();
  e_.Hitime1.setEnabled(false);
}

void StepClock::PlayStop() {
  e_.SongPosition = 0;
  e_.StepIndex = 0;
  if (e_.Mode[1].value() && e_.List1.listCount() >= 1) e_.List1.setListIndex(0);
  if (e_.PlayCommand.caption() == "Stop") {
    e_.PlayCommand.setCaption("Play");
    e_.Hitime1.setEnabled(false);
    e_.platform.doEvents();
    // A channel whose chooser lost its selection keeps its previous voice, so all eight exist
    // once startup has run; the check guards the moments before.
    for (auto& voice : e_.ChannelVoices) {
      if (!voice) continue;
      voice->stop();
      voice->setPosition(0);
    }
  } else if (e_.PlayCommand.caption() == "Play") {
    e_.Hitime1.setEnabled(true);
    e_.PlayCommand.setCaption("Stop");
  }
}

}  // namespace ry
