// Reading the beat off the window's controls and handing it to the engine.
#include "app/beat/BeatPublisher.h"

#include <memory>

#include "app/window/Edit.h"
#include "sequencer/StepSequence.h"
#include "sound/AudioEngine.h"
#include "sound/StepPlayer.h"
#include "sound/Voice.h"

namespace ry {

namespace {
SliderRange rangeOf(const ScrollBar& bar) {
  return {bar.min(), bar.max()};
}
}  // namespace

PlayState playStateOf(const Edit& e) {
  PlayState st;
  for (int c = 0; c < kChannels; ++c) {
    PlayChannel& ch = st.channels[c];
    ch.active = e.channels[c].active;
    ch.stepOn = e.channels[c].stepOn;
    ch.switchValue = e.channelSwitch[c].value();
    ch.hasSound = !e.channels[c].soundPath.empty();
    ch.chooserIndex = e.soundChooser[c].listIndex();
    ch.volumeSlider = e.volumeSlider[c].value();
    ch.panSlider = e.panSlider[c].value();
    ch.pitchSlider = e.pitchSlider[c].value();
    if (const auto& voice = e.channelVoices[c]) {
      ch.voice.exists = true;
      ch.voice.kit = static_cast<std::int16_t>(e.sounds.voiceKit(c));
      ch.voice.serial = e.sounds.voiceSerial(c);
      ch.voice.volume = voice->volume();
      ch.voice.pan = voice->pan();
      ch.voice.frequency = voice->frequency();
    }
  }
  for (int s = 0; s < kSlots; ++s) {
    const PatternSlot& from = e.patternSlots[s];
    // A slot counts as stored only when its data says so and its button is yellow.
    st.slotBank[s] = sequence::playSlotOf(
        from, from.stored == kTrue && e.slotButton[s].backColor() == kYellow, e.slotGrooves[s]);
  }
  st.groove = e.editorGroove;
  st.tempoSlider = e.tempoSlider.value();
  st.stepTicks = e.stepTicks;
  st.songMode = e.playModeOption[1].value();
  st.chooserCount = e.soundChooser[0].listCount();
  // The ranges come from the tempo slider and from channel 0's sliders, which stand for every
  // channel.
  st.tempoRange = rangeOf(e.tempoSlider);
  st.volumeRange = rangeOf(e.volumeSlider[0]);
  st.panRange = rangeOf(e.panSlider[0]);
  st.pitchRange = rangeOf(e.pitchSlider[0]);
  st.tickCount = e.tickCount;
  st.stepIndex = e.stepIndex;
  st.songPosition = e.songPosition;
  return st;
}

std::vector<std::int16_t> songSlotsOf(const Edit& e) {
  std::vector<std::int16_t> song;
  song.reserve(e.songList.items().size());
  for (const std::string& entry : e.songList.items())
    song.push_back(static_cast<std::int16_t>(PatternBank::slotOfSongEntry(entry)));
  return song;
}

BeatSource beatOf(const Edit& e) {
  return {playStateOf(e), songSlotsOf(e)};
}

void BeatPublisher::edited() {
  send(Kind::kEdit);
}

void BeatPublisher::beginRun() {
  // A new run number lets this run's snapshots be told apart from the last run's; the tick count
  // restarts at zero.
  ++run_;
  ticks_ = 0;
}

void BeatPublisher::started(AudioClock::time_point tickZero) {
  playing_ = true;
  send(Kind::kStart, tickZero);
}

void BeatPublisher::stopped(bool byTheClock) {
  playing_ = false;
  // A stop by the clock carries the number of ticks run; any other stop carries 0.
  send(Kind::kStop, {}, byTheClock ? ticks_ : 0);
}

void BeatPublisher::beforeTick(bool firesStep) {
  e_.audio.publishBeat(nullptr);  // what waited for room in the queue goes now
  // A tick that fires a step sends first, so the step plays the controls as they are now; ticks_
  // then counts this tick.
  if (firesStep) send(Kind::kEdit);
  ++ticks_;
}

void BeatPublisher::afterTick(bool passEnded) {
  if (passEnded) send(Kind::kEdit);
}

void BeatPublisher::send(Kind kind, AudioClock::time_point tickZero, std::int64_t tag) {
  PlayState state = playStateOf(e_);
  std::vector<std::int16_t> song = songSlotsOf(e_);
  // Only edits are dropped, and only when neither the play state nor the song changed since the
  // last snapshot. Start and stop always go out, and so does the first edit, since sent_ is still
  // false.
  if (kind == Kind::kEdit && sent_ && state.sameContent(last_) && song == lastSong_) return;
  auto snapshot = std::make_unique<PlaySnapshot>();
  snapshot->kind = kind == Kind::kStart  ? PlaySnapshot::Kind::kStart
                   : kind == Kind::kStop ? PlaySnapshot::Kind::kStop
                                         : PlaySnapshot::Kind::kEdit;
  snapshot->run = run_;
  // A tag below zero is replaced by the tick count so far.
  snapshot->tag = tag >= 0 ? tag : ticks_;
  snapshot->tickZero = tickZero;
  snapshot->leadNs = e_.audio.schedulingLatency().count();
  // state is copied into the snapshot before being moved into last_, which keeps it for the next
  // comparison.
  snapshot->state = state;
  snapshot->song = song;
  last_ = std::move(state);
  lastSong_ = std::move(song);
  sent_ = true;
  e_.audio.publishBeat(std::move(snapshot));
}

}  // namespace ry
