// The window's handlers, as they act on the beat. Each function names the handler it follows; the
// order of the steps is theirs, since every control set here raises its own event there.
#include "sequencer/StepSequence.h"

#include <algorithm>

namespace ry::sequence {

namespace {

std::int32_t clampTo(std::int32_t v, SliderRange r) {
  return std::clamp(v, r.min, r.max);
}

// The Active rule: a ticked box and a chosen sound.
void updateActive(PlayChannel& ch) {
  // Only a box value of exactly 1 together with a chosen sound makes the channel active (kTrue,
  // -1). Every other combination sets kFalse.
  ch.active = ch.switchValue == 1 && ch.hasSound ? kTrue : kFalse;
}

// The slider handlers reach the voice only while the channel is active.
void applyVolume(PlayChannel& ch) {
  // The guard is against kFalse, not a test for kTrue, so any nonzero active value lets the slider
  // reach an existing voice.
  if (ch.active != kFalse && ch.voice.exists) ch.voice.volume = ch.volumeSlider;
}
void applyPan(PlayChannel& ch) {
  if (ch.active != kFalse && ch.voice.exists) ch.voice.pan = ch.panSlider;
}
void applyPitch(PlayChannel& ch) {
  // Frequency is three times the pitch slider: the default 7500 gives 22500 Hz, and the range
  // 100..10000 gives 300..30000 Hz.
  if (ch.active != kFalse && ch.voice.exists) ch.voice.frequency = 3 * ch.pitchSlider;
}

// A scroll bar set from code raises its change only when the value changes.
template <class Handler>
void setSlider(std::int32_t& slider, std::int32_t value, SliderRange range, PlayChannel& ch,
               Handler handler) {
  // The value is clamped before the comparison, so a stored value that clamps to the slider's
  // current position raises nothing. For example, a volume of -4000 against a slider already at
  // -3000 leaves the handler unrun.
  value = clampTo(value, range);
  if (value == slider) return;
  slider = value;
  handler(ch);
}

// A chooser's click: the channel takes the chosen sound on a new voice, or loses its sound.
void soundChosen(PlayChannel& ch) {
  // A negative index means the chooser lost its selection. The voice is kept, but the channel
  // loses its sound, its box is cleared and it turns inactive.
  if (ch.chooserIndex < 0) {
    ch.hasSound = false;
    ch.switchValue = 0;  // raises the box's click
    updateActive(ch);
    return;
  }
  ch.hasSound = true;
  // The serial is read before the voice is reset, so each choice gives a new serial, even when the
  // same kit index is chosen again.
  const std::uint32_t serial = ch.voice.serial + 1;
  ch.voice = PlayVoice{};
  ch.voice.exists = true;
  ch.voice.kit = static_cast<std::int16_t>(ch.chooserIndex);
  ch.voice.serial = serial;
  // The active value is still the one from before the choice. The sliders reach the new voice only
  // if the channel was already active; otherwise the voice keeps volume 0, pan 0 and frequency 0
  // (the sound's own rate).
  applyVolume(ch);
  applyPan(ch);
  applyPitch(ch);
  updateActive(ch);
}

// Order: groove, tempo, each channel's box and sliders, then the steps, and the choosers last. A
// voice created by a chooser then takes sliders that have already been recalled.
void recall(PlayState& st, const PlaySlot& slot) {
  st.groove = slot.groove;
  st.tempoSlider = clampTo(slot.tempoSlider, st.tempoRange);
  // stepTicks is 500 minus the tempo slider, so the range -400..350 gives steps of 900 down to 150
  // ticks.
  st.stepTicks = static_cast<std::int16_t>(500 - st.tempoSlider);
  for (int c = 0; c < kChannels; ++c) {
    PlayChannel& ch = st.channels[c];
    ch.switchValue = slot.checked[c];
    updateActive(ch);
    setSlider(ch.pitchSlider, slot.pitch[c], st.pitchRange, ch, applyPitch);
    setSlider(ch.volumeSlider, slot.volume[c], st.volumeRange, ch, applyVolume);
    setSlider(ch.panSlider, slot.pan[c], st.panRange, ch, applyPan);
  }
  for (int c = 0; c < kChannels; ++c) {
    for (int j = 0; j < kSteps; ++j) st.channels[c].stepOn[j] = slot.stepOn[j * kChannels + c];
  }
  for (int c = 0; c < kChannels; ++c) {
    const int i = slot.soundIndex[c];
    // -1 passes this test and clears the channel's sound. Any other index outside the chooser
    // leaves the sound and the voice as they were.
    if (i < -1 || i >= st.chooserCount) continue;  // an index outside the list raises nothing
    st.channels[c].chooserIndex = i;
    soundChosen(st.channels[c]);
  }
}

void store(PlayState& st, PlaySlot& slot) {
  slot.recallable = true;
  slot.tempoSlider = st.tempoSlider;
  slot.groove = st.groove;
  for (int c = 0; c < kChannels; ++c) {
    const PlayChannel& ch = st.channels[c];
    // A slot loaded from a pattern file keeps its own sound indices instead of taking the
    // choosers' positions.
    if (!slot.keepsSoundIndex) slot.soundIndex[c] = static_cast<std::int16_t>(ch.chooserIndex);
    slot.pitch[c] = ch.pitchSlider;
    slot.volume[c] = ch.volumeSlider;
    slot.pan[c] = ch.panSlider;
    slot.checked[c] = static_cast<std::int16_t>(ch.switchValue);
    for (int j = 0; j < kSteps; ++j) slot.stepOn[j * kChannels + c] = ch.stepOn[j];
  }
}

}  // namespace

// An index outside the bank does nothing. A recallable slot is recalled; any other slot is stored
// from the current state.
void pressSlot(PlayState& st, int s) {
  if (s < 0 || s >= kPlaySlots) return;
  if (st.slotBank[s].recallable) {
    // The cascade reads the slot as it stands; copied, since nothing in it may change the slot.
    const PlaySlot slot = st.slotBank[s];
    recall(st, slot);
  } else {
    store(st, st.slotBank[s]);
  }
}

// Every channel starts inactive, so the voices created here keep their zero settings until a
// slider moves while the channel is active.
PlayState freshState() {
  PlayState st;
  st.stepTicks = static_cast<std::int16_t>(500 - st.tempoSlider);
  for (int c = 0; c < kChannels; ++c) {
    st.channels[c].chooserIndex = kDefaultChannelSounds[static_cast<std::size_t>(c)];
    soundChosen(st.channels[c]);
  }
  return st;
}

PlaySlot playSlotOf(const PatternSlot& from, bool recallable, const Groove& groove) {
  PlaySlot slot;
  slot.recallable = recallable;
  // A slot with a source file keeps its sound indices on a store. PatternSlot has no groove, so
  // the caller supplies one.
  slot.keepsSoundIndex = !from.sourceFile.empty();
  slot.soundIndex = from.soundIndex;
  slot.volume = from.volume;
  slot.pan = from.pan;
  slot.pitch = from.pitch;
  slot.stepOn = from.stepOn;
  slot.checked = from.checked;
  slot.tempoSlider = from.tempoSlider;
  slot.groove = groove;
  return slot;
}

// Returns the slot that received the pattern, or -1 when all sixteen are already recallable. Only
// in that found case is song mode cleared.
int openPattern(PlayState& st, const OpenedPattern& pattern) {
  st.tempoSlider = clampTo(pattern.tempoSlider, st.tempoRange);
  st.stepTicks = static_cast<std::int16_t>(500 - st.tempoSlider);
  for (int c = 0; c < kChannels; ++c) {
    const OpenedRow& row = pattern.rows[c];
    PlayChannel& ch = st.channels[c];
    ch.active = row.active;
    ch.hasSound = row.hasSound;
    ch.stepOn = row.stepOn;
    ch.switchValue = row.active == kTrue ? 1 : 0;  // the box's click runs the Active rule
    updateActive(ch);
    // Any positive step value counts as set and becomes 1, so the slot stored below holds the same
    // values.
    for (auto& on : ch.stepOn) {
      if (on > 0) on = 1;
    }
    setSlider(ch.volumeSlider, row.volume, st.volumeRange, ch, applyVolume);
    setSlider(ch.panSlider, row.pan, st.panRange, ch, applyPan);
    setSlider(ch.pitchSlider, row.pitch, st.pitchRange, ch, applyPitch);
  }
  int stored = -1;
  for (int s = 0; s < kPlaySlots; ++s) {
    PlaySlot& slot = st.slotBank[s];
    if (slot.recallable) continue;
    slot.keepsSoundIndex = true;
    for (int c = 0; c < kChannels; ++c) slot.soundIndex[c] = pattern.rows[c].soundIndex;
    pressSlot(st, s);
    st.songMode = false;
    stored = s;
    break;
  }
  return stored;
}

void openSong(PlayState& st, SongSlots song, std::int32_t tempoSlider,
              const std::array<PatternSlot, kSlots>& slots) {
  st.tempoSlider = clampTo(tempoSlider, st.tempoRange);
  st.stepTicks = static_cast<std::int16_t>(500 - st.tempoSlider);
  // Each slot is rebuilt from the file but keeps the groove it already had.
  for (int s = 0; s < kSlots && s < kPlaySlots; ++s) {
    // A stored slot's button turns yellow; the others keep their colour but hold nothing.
    st.slotBank[s] = playSlotOf(slots[s], slots[s].stored == kTrue, st.slotBank[s].groove);
  }
  st.songMode = true;
  selectSongEntry(st, song, 0);
}

void selectSongEntry(PlayState& st, SongSlots song, int i) {
  // An entry index outside the list does nothing. An entry that names no slot (-1) reaches
  // pressSlot, which ignores it.
  if (i < 0 || static_cast<std::size_t>(i) >= song.size()) return;
  pressSlot(st, song[static_cast<std::size_t>(i)]);
}

void rewind(PlayState& st, SongSlots song) {
  st.songPosition = 0;
  st.stepIndex = 0;
  if (st.songMode && !song.empty()) selectSongEntry(st, song, 0);
}

std::int32_t countingTicksAhead(const PlayState& st) {
  // For example, with stepTicks 250 and tickCount 100 this gives 149: the 150th tick reaches 250
  // and fires the step.
  return std::max(0, st.stepTicks - st.tickCount - 1);
}

void count(PlayState& st, std::int32_t n) {
  // Adding more than countingTicksAhead overshoots, and the step then fires on the next tick,
  // late.
  st.tickCount += n;
}

// runStep only seeds the groove's draws. The position is advanced by stepIndex and songPosition
// alone.
TickOutcome tick(PlayState& st, SongSlots song, std::int64_t runStep) {
  TickOutcome out;
  ++st.tickCount;
  if (st.tickCount >= st.stepTicks) {
    out.stepFired = true;
    out.step = st.stepIndex;
    if (st.stepIndex >= 0 && st.stepIndex < kSteps) {
      for (int c = 0; c < kChannels; ++c) {
        const PlayChannel& ch = st.channels[c];
        if (ch.active != kTrue || ch.stepOn[st.stepIndex] <= 0 || !ch.voice.exists) continue;
        // A plain channel skips the draw and leaves out.hits[c] at its default: sounds, no delay,
        // velocity 100.
        if (!st.groove.channels[c].plain()) {
          out.hits[c] = grooveHit(st.groove, runStep, c, st.stepIndex, st.stepTicks);
          if (!out.hits[c].sounds) continue;
        }
        out.sounded = static_cast<std::uint8_t>(out.sounded | (1u << c));
      }
    }
    out.stepTicks = st.stepTicks;
    st.tickCount = 0;
    ++st.stepIndex;
  }
  if (st.stepIndex < kSteps) return out;
  st.stepIndex = 0;
  out.passEnded = true;
  if (!st.songMode) return out;
  // With three entries, the position moves 0 to 1 to 2. The pass after that rewinds to entry 0 and
  // reports songEnded.
  if (st.songPosition < static_cast<std::int32_t>(song.size()) - 1) {
    ++st.songPosition;
    selectSongEntry(st, song, st.songPosition);
    return out;
  }
  rewind(st, song);
  out.songEnded = true;
  return out;
}

}  // namespace ry::sequence

namespace ry {

// This leaves out tickCount, stepIndex and songPosition, so two states that differ only in
// position compare equal.
bool PlayState::sameContent(const PlayState& o) const {
  return channels == o.channels && slotBank == o.slotBank && tempoSlider == o.tempoSlider &&
         stepTicks == o.stepTicks && songMode == o.songMode && chooserCount == o.chooserCount &&
         groove == o.groove && tempoRange == o.tempoRange && volumeRange == o.volumeRange &&
         panRange == o.panRange && pitchRange == o.pitchRange;
}

}  // namespace ry
