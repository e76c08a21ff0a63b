// What decides the beat, as plain data: the channels with the controls their handlers read, what
// each channel's voice was last told, the tempo, the sixteen slots, the play mode and the position.
// The window builds one from its controls at every change; the sound side plays from it and, when
// the window is behind, runs the ticks on it by itself (StepSequence). Fixed size and trivially
// copyable, so the audio thread can copy it without allocating.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sequencer/Channel.h"
#include "sequencer/Groove.h"

namespace ry {

inline constexpr int kPlaySlots = 16;
inline constexpr int kPlayKitSize = 21;

// What a channel's voice sounds with. A new voice (a sound chosen) gets the next serial, so the
// sound side can tell a new voice, which starts silent, from settings changed on the same one.
struct PlayVoice {
  bool exists = false;
  std::int16_t kit = -1;  // the kit sound it holds
  std::uint32_t serial = 0;
  std::int32_t volume = 0;     // hundredths of a dB
  std::int32_t pan = 0;        // -10000..10000
  std::int32_t frequency = 0;  // Hz; 0 = the sound's own rate

  bool operator==(const PlayVoice&) const = default;
};

struct PlayChannel {
  std::int16_t active = 0;  // -1: its set steps sound
  std::array<std::int16_t, kSteps> stepOn{};
  std::int32_t switchValue = 0;  // the channel's check box
  bool hasSound = false;         // a sound is chosen (its sound path is not empty)
  std::int32_t chooserIndex = -1;
  std::int32_t volumeSlider = 0, panSlider = 0, pitchSlider = 7500;
  PlayVoice voice;

  bool operator==(const PlayChannel&) const = default;
};

struct PlaySlot {
  bool recallable = false;       // stored, and its button yellow: a press recalls it
  bool keepsSoundIndex = false;  // loaded from a pattern file: a store keeps its sounds
  std::array<std::int16_t, kChannels> soundIndex{};
  std::array<std::int32_t, kChannels> volume{}, pan{}, pitch{};
  std::array<std::int16_t, kSteps * kChannels> stepOn{};  // index step * 8 + channel
  std::array<std::int16_t, kChannels> checked{};
  std::int32_t tempoSlider = 0;
  Groove groove;  // a recall gives it to the editor

  bool operator==(const PlaySlot&) const = default;
};

struct SliderRange {
  std::int32_t min = 0, max = 0;
  bool operator==(const SliderRange&) const = default;
};

struct PlayState {
  std::array<PlayChannel, kChannels> channels{};
  std::array<PlaySlot, kPlaySlots> slotBank{};
  std::int32_t tempoSlider = 250;
  std::int16_t stepTicks = 250;
  bool songMode = false;
  std::int32_t chooserCount = kPlayKitSize;  // entries in each sound chooser
  Groove groove;                             // the editor's: how the channels' set steps sound
  SliderRange tempoRange{-400, 350}, volumeRange{-3000, 0}, panRange{-10000, 10000},
      pitchRange{100, 10000};

  // The position: the tick handler's counters.
  std::int32_t tickCount = 0;
  std::int32_t stepIndex = 0;
  std::int16_t songPosition = 0;

  // Everything but the position.
  bool sameContent(const PlayState& other) const;
};

// The beat and the song list it plays (the slot each entry names, -1 where it names none): all an
// export needs to play what the window would.
struct BeatSource {
  PlayState state;
  std::vector<std::int16_t> song;
};

}  // namespace ry
