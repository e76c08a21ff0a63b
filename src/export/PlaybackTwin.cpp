// Copying the window's sound-making state, and the tick-by-tick drive of the copy's step clock.
#include "export/PlaybackTwin.h"

#include <algorithm>
#include <utility>

#include "sound/Mixer.h"
#include "sound/SoundDevice.h"
#include "sound/Voice.h"

namespace ry {

namespace {
// Tick n of the copy's clock is due at kFirstTick + n ms; tick 0 fires step 0, which sounds on
// output frame 0.
constexpr AudioClock::time_point kFirstTick{std::chrono::seconds(1)};

// Sets a control's value without running its handler: the copy takes the window's state as it
// stands, not the cascade that led there.
template <class ControlT, class Set>
void quietly(ControlT& control, Set set) {
  auto handler = std::exchange(control.onClick, nullptr);
  set(control);
  control.onClick = std::move(handler);
}
}  // namespace

PlaybackTwin::PlaybackTwin(Edit& window, int rate)
    : engine_(AudioEngine::offline(rate, kFirstTick + AudioEngine::kSchedulingLatency)),
      edit_(platform_, *engine_, window.tx, window.ty) {
  engine_->mixer()->keepFullRange(true);
  edit_.shell.startUp();
  copyWindow(window);
}

PlaybackTwin::~PlaybackTwin() = default;

void PlaybackTwin::copyWindow(Edit& w) {
  edit_.wavesPath = w.wavesPath;
  edit_.tempoSlider.setValue(w.tempoSlider.value());
  edit_.clock.changeTempo();
  for (int c = 0; c < kChannels; ++c) {
    // The channels of the copy are not active yet, so none of these applies to a voice.
    edit_.soundChooser[c].setListIndex(w.soundChooser[c].listIndex());
    edit_.volumeSlider[c].setValue(w.volumeSlider[c].value());
    edit_.panSlider[c].setValue(w.panSlider[c].value());
    edit_.pitchSlider[c].setValue(w.pitchSlider[c].value());
    edit_.channels[c] = w.channels[c];
    edit_.channelSwitch[c].setEnabled(w.channelSwitch[c].enabled());
    edit_.channelSwitch[c].setValue(w.channelSwitch[c].value());
    edit_.channels[c].active = w.channels[c].active;
    // A voice sounds with what was last applied to it, which need not be what its sliders show.
    if (const auto& voice = w.channelVoices[c]) {
      SoundDevice device(engine_->mixer());
      auto copy = device.createVoice(0xE0, voice->size(), voice->format());
      if (copy) {
        copy->write(voice->data());
        copy->setVolume(voice->volume());
        copy->setPan(voice->pan());
        copy->setFrequency(voice->frequency());
        edit_.channelVoices[c] = std::move(copy);
      }
    }
  }
  edit_.patternSlots = w.patternSlots;
  for (int s = 0; s < kSlots; ++s) {
    edit_.slotButton[s].setBackColor(w.slotButton[s].backColor());
    edit_.slotButton[s].setEnabled(w.slotButton[s].enabled());
    edit_.slotButton[s].setCaption(w.slotButton[s].caption());
  }
  edit_.currentSlot = w.currentSlot;
  edit_.currentSlotCaption = w.currentSlotCaption;
  edit_.songList.clear();
  for (const auto& entry : w.songList.items()) edit_.songList.addItem(entry);
  edit_.padMap = w.padMap;
}

int PlaybackTwin::start(ExportSource source, int loops) {
  const bool song = source == ExportSource::kSong && edit_.songList.listCount() > 0;
  auto& mode = edit_.playModeOption[song ? 1 : 0];
  quietly(mode, [](OptionButton& o) { o.setValue(true); });
  edit_.playButton.setCaption("Play");
  // Play: in Song mode it selects and recalls the first entry.
  edit_.playButton.click();
  edit_.tickCount = std::max(0, edit_.stepTicks - 1);
  ticks_ = 0;
  stepsFired_ = 0;
  if (song) {
    const int entries = edit_.songList.listCount();
    lastPassStart_ = kSteps * (entries - 1);
    return kSteps * entries;
  }
  lastPassStart_ = -1;
  return kSteps * std::max(1, source == ExportSource::kSong ? 1 : loops);
}

int PlaybackTwin::ticksToNextStep() const {
  return std::max(1, edit_.stepTicks - edit_.tickCount);
}

std::int64_t PlaybackTwin::frameOfTick(std::int64_t tick) const {
  const auto ideal = kFirstTick + std::chrono::milliseconds(tick);
  return engine_->frameAt(ideal + AudioEngine::kSchedulingLatency);
}

std::int64_t PlaybackTwin::nextStepFrame() const {
  return frameOfTick(ticks_ + ticksToNextStep() - 1);
}

void PlaybackTwin::fireStep() {
  if (stepsFired_ == lastPassStart_) {
    // The song's last pass: the clock would stop at its end and cut every sound still ringing,
    // and an export keeps them. In Pattern mode the end of the pass changes nothing.
    quietly(edit_.playModeOption[0], [](OptionButton& o) { o.setValue(true); });
  }
  // Ticks without a step only count and move the cursor; the last one fires the step.
  for (int n = ticksToNextStep(); n > 0; --n) {
    edit_.clock.tick(kFirstTick + std::chrono::milliseconds(ticks_));
    ++ticks_;
  }
  ++stepsFired_;
}

}  // namespace ry
