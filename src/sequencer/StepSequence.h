// The step clock's tick, the slot press and Play, worked on plain data: what the window's handlers
// do to the beat, without the window. The sound side runs the ticks with it when the window is
// late, and exports play whole songs with it, so both follow the window's rules exactly: a recall
// sets the tempo, then each channel's box and sliders (a slider's handler reaches the voice only
// while the channel is active), then the steps, then each chooser, whose click makes a new voice.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "sequencer/PatternSlot.h"
#include "sequencer/PlayState.h"

namespace ry {

// The song list as slot numbers: the slot each entry names, -1 where it names none.
using SongSlots = std::span<const std::int16_t>;

struct TickOutcome {
  bool stepFired = false;
  int step = -1;             // the step that fired
  std::uint8_t sounded = 0;  // bit c: channel c's voice was played
  bool passEnded = false;    // the tick wrapped from step 31 to step 0
  bool songEnded = false;    // ... and the song is over: the clock stops
  // How each sounded channel sounds, by the groove the step found (before a recall in its tick).
  // A channel whose step the groove's chance left out has no bit in `sounded`.
  std::array<GrooveHit, kChannels> hits{};
  std::int16_t stepTicks = 0;  // the step's length, for the hits' delays
};

namespace sequence {

// One tick of the step clock. At the end of a song the state is left as Stop leaves it.
// `runStep` is the number of the step it would fire, counted from the run's start: the groove's
// draws depend on it.
TickOutcome tick(PlayState& state, SongSlots song, std::int64_t runStep = 0);
// The ticks that only count before the one that fires the next step (0 when the next tick does).
std::int32_t countingTicksAhead(const PlayState& state);
// Lets `n` ticks pass that fire no step (n <= countingTicksAhead).
void count(PlayState& state, std::int32_t n);

// A press on slot s: a recallable slot is recalled into the editor, any other gets the editor's
// pattern.
void pressSlot(PlayState& state, int s);
// Entry i of the song list is selected: its slot is pressed, if it names one.
void selectSongEntry(PlayState& state, SongSlots song, int i);
// The Play/Stop button's first half, Play and Stop alike: back to step 0 and, in song mode, the
// first entry recalled.
void rewind(PlayState& state, SongSlots song);

// The sounds the eight choosers select when the window starts.
inline constexpr std::array<int, kChannels> kDefaultChannelSounds = {5, 0, 8, 9, 10, 11, 12, 13};

// The beat of a window just started: the default sounds chosen (each on a new, silent voice),
// no box ticked, no step set, the sliders at their defaults, every slot empty, Pattern mode.
PlayState freshState();

// A slot as the beat holds it: `recallable` says whether a press recalls it (stored, and its
// button shows it), `groove` is the one kept beside it.
PlaySlot playSlotOf(const PatternSlot& slot, bool recallable, const Groove& groove);

// A pattern file's channels as opening it gives them to the editor.
struct OpenedRow {
  std::int16_t active = 0;  // the record's flag; the box is ticked when it is -1
  bool hasSound = false;    // the record names a sound
  std::int16_t soundIndex = 0;
  std::array<std::int16_t, kSteps> stepOn{};
  std::int32_t volume = 0, pan = 0, pitch = 7500;
};
struct OpenedPattern {
  std::int32_t tempoSlider = 250;
  std::array<OpenedRow, kChannels> rows{};
};

// Open Pattern: the rows into the editor (tempo, each row's box, steps and sliders, as the
// controls' cascades run), then the pattern stored into the first free slot, which keeps the
// file's sounds for its recall, and Pattern mode. The slot, or -1 when none was free.
int openPattern(PlayState& state, const OpenedPattern& pattern);

// Open Song: the tempo, the slots and the list replaced, then Song mode, whose selection of the
// list's first entry presses its slot. The slots keep the grooves they had.
void openSong(PlayState& state, SongSlots song, std::int32_t tempoSlider,
              const std::array<PatternSlot, kSlots>& slots);

}  // namespace sequence
}  // namespace ry
