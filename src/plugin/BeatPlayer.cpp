// A host step: find the pass the state must hold, run the program's tick on it, sound what it
// fired on the lanes and as notes.
#include "plugin/BeatPlayer.h"

#include <algorithm>
#include <cmath>

#include "export/MidiExport.h"
#include "sound/Mixer.h"
#include "sound/StereoGain.h"
#include "sound/Voice.h"

namespace ry::lv2 {

namespace {
constexpr int kKitRate = 22050;         // the kit sounds' own rate, as the step player counts pitch
constexpr std::uint8_t kNoteOn = 0x99;  // MIDI channel 10, as Export MIDI writes
constexpr std::uint8_t kNoteOff = 0x89;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
}  // namespace

bool MidiOutQueue::push(const MidiEvent& e) noexcept {
  if (count_ == kCapacity) return false;
  const bool off = (e.bytes[0] & 0xF0) == 0x80;
  int i = count_++;
  // After everything earlier, and on the same frame after the note-offs (a note-off first).
  for (; i > 0; --i) {
    const MidiEvent& before = events_[i - 1];
    const bool beforeOff = (before.bytes[0] & 0xF0) == 0x80;
    if (before.frame < e.frame || (before.frame == e.frame && (beforeOff || !off))) break;
    events_[i] = before;
  }
  events_[i] = e;
  return true;
}

void BeatPlayer::setBeat(const BeatSource* beat) noexcept {
  if (!beat_ || statePass_ == kNoPass) {
    beat_ = beat;
    beatWaiting_ = false;
    statePass_ = kNoPass;
    return;
  }
  nextBeat_ = beat;
  beatWaiting_ = true;
}

void BeatPlayer::setPattern(int pattern) noexcept {
  pattern_ = std::clamp(pattern, 0, kPlaySlots);
}

SongSlots BeatPlayer::song() const noexcept {
  return beat_ ? SongSlots(beat_->song) : SongSlots();
}

void BeatPlayer::rebuild(std::int64_t pass, int stepIndex) noexcept {
  statePass_ = pass;
  playedPattern_ = pattern_;
  silent_ = beat_ == nullptr;
  if (!beat_) return;
  state_ = beat_->state;
  const SongSlots list = song();
  if (pattern_ == kPatternSong) {
    state_.songMode = !list.empty();
    if (state_.songMode) {
      const auto entry =
          static_cast<int>(pass - floorDiv(pass, static_cast<std::int64_t>(list.size())) *
                                      static_cast<std::int64_t>(list.size()));
      state_.songPosition = static_cast<std::int16_t>(entry);
      sequence::selectSongEntry(state_, list, entry);
    }
  } else {
    state_.songMode = false;
    const int slot = pattern_ - 1;
    // An empty slot has nothing to play.
    silent_ = !state_.slotBank[static_cast<std::size_t>(slot)].recallable;
    if (!silent_) sequence::pressSlot(state_, slot);
  }
  state_.stepIndex = stepIndex;
}

void BeatPlayer::step(std::int64_t number, std::int64_t frame, double stepFrames,
                      ChannelLanes& lanes, MidiOutQueue& midi) noexcept {
  const std::int64_t pass = floorDiv(number, kSteps);
  const int index = static_cast<int>(number - pass * kSteps);
  if (beatWaiting_ && (index % kStepsPerBar == 0 || statePass_ == kNoPass)) {
    beat_ = nextBeat_;
    beatWaiting_ = false;
    statePass_ = kNoPass;
  }
  const bool continues = statePass_ == pass && state_.stepIndex == index;
  if (!continues || (index == 0 && pattern_ != playedPattern_)) {
    rebuild(pass, index);
    syncLanes(lanes);
  }
  shown_ = {pass, state_.songMode ? state_.songPosition : -1, index, silent_};
  if (!beat_) return;
  // The host's step length, as the groove's humanize counts it.
  state_.stepTicks = static_cast<std::int16_t>(
      std::clamp<long>(std::lround(stepFrames * 1000.0 / rate_), 1, 32767));
  state_.tickCount = state_.stepTicks - 1;
  std::array<PlayVoice, kChannels> voices{};
  for (int c = 0; c < kChannels; ++c) voices[c] = state_.channels[c].voice;
  const TickOutcome out = sequence::tick(state_, song(), number);
  if (!silent_) {
    for (int c = 0; c < kChannels; ++c) {
      if ((out.sounded & (1u << c)) == 0) continue;
      const GrooveHit& hit = out.hits[c];
      const std::int64_t at =
          frame + std::llround(hit.delay * stepFrames / static_cast<double>(kGrooveTicksPerStep));
      // The host's step number is the run's: a user kit's random layer and pitch are drawn as
      // the program's playback and exports draw them.
      const LaneHit laneHit{velocityGain(hit.velocity), hit.retrigger, hit.velocity, hits_[c]++,
                            soundDraw(state_.groove, number, c)};
      lanes.playAt(c, at, laneHit);
      const int note = gmDrumNote(voices[c].kit);
      if (note == 0) continue;
      const auto key = static_cast<std::uint8_t>(note);
      const auto velocity =
          static_cast<std::uint8_t>(velocityForVolume(voices[c].volume, hit.velocity));
      midi.push({at, {kNoteOn, key, velocity}});
      midi.push({at + std::llround(stepFrames * kMidiNoteTicks / kMidiTicksPerStep),
                 {kNoteOff, key, 0x40}});
    }
  }
  // The end of a pass: in song mode the tick recalled the next entry (or, after the last, the
  // first: the song repeats with the host's bars).
  if (out.passEnded) statePass_ = pass + 1;
  syncLanes(lanes);
}

void BeatPlayer::syncLanes(ChannelLanes& lanes) noexcept {
  for (int c = 0; c < kChannels; ++c) {
    const PlayVoice& v = state_.channels[c].voice;
    LaneView& lane = lanes_[c];
    if (!v.exists || v.kit < 0) continue;  // 21 on: the kit's further instruments
    const bool fresh = !lane.hasVoice || lane.serial != v.serial || lane.kit != v.kit;
    if (fresh) {
      lanes.newVoice(c, v.kit);
      lane.hasVoice = true;
      lane.serial = v.serial;
      lane.kit = v.kit;
    }
    if (fresh || lane.volume != v.volume || lane.pan != v.pan || lane.frequency != v.frequency) {
      lanes.setVoice(c, stereoGain(v.volume, v.pan),
                     Mixer::stepAt(playbackRate(v.frequency, kKitRate), rate_));
      lane.volume = v.volume;
      lane.pan = v.pan;
      lane.frequency = v.frequency;
    }
  }
}

}  // namespace ry::lv2
