// The pattern (some loops) or the song list as a Standard MIDI File: type 1, a tempo track and one
// track per channel, 480 ticks to the quarter note, every note on MIDI channel 10 with the user
// kit's own note for its sound, or else the General MIDI drum note of the place.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "export/ExportChoices.h"
#include "export/MixExport.h"

namespace ry {

inline constexpr int kMidiTicksPerQuarter = 480;
inline constexpr int kMidiTicksPerStep = kMidiTicksPerQuarter / 2;  // a step is an eighth note
inline constexpr int kMidiNoteTicks = kMidiTicksPerStep / 2;

// The General MIDI drum note of kit sound k (0..20); 0 for any other k.
int gmDrumNote(int k);
// The note a channel or pad index plays as: the user kit's own note for its instrument when the
// kit gives one, else gmDrumNote(k). `kit` null: the built-in kit.
int kitDrumNote(const KitSet* kit, int k);
// A channel volume (hundredths of a decibel, 0 = full) as a note velocity 1..127, by General
// MIDI's curve: a velocity v plays 40 * log10(v / 127) dB below full.
int velocityForVolume(int hundredthsOfDb);
// The same for a note played at groove velocity `velocity` (1..127): the voice's level times the
// velocity's share of it, as the mixer plays it (a normal hit is velocity 100 at full volume).
int velocityForVolume(int hundredthsOfDb, int velocity);

struct MidiNote {
  int track = 0;  // the sequencer channel, 0..7
  std::int64_t tick = 0;
  int note = 0;
  int velocity = 0;
};

struct MidiTempo {
  std::int64_t tick = 0;
  int microsecondsPerQuarter = 0;
};

struct MidiSong {
  std::vector<MidiTempo> tempos;  // in time order; the first at tick 0
  std::vector<MidiNote> notes;    // in time order
  std::int64_t endTick = 0;
};

// Plays the beat's pattern or song with the step clock's ticks, as renderMix does, and notes every
// step each channel sounds, with the kit sound and volume of the voice that sounds it.
MidiSong collectMidi(const BeatSource& beat, const ExportChoices& choices,
                     const ExportProgress& progress = {});

// The file's bytes.
std::vector<std::uint8_t> encodeMidiFile(const MidiSong& song);

// collectMidi and the file, written whole or not at all. Returns false and says why on failure.
bool exportMidi(const BeatSource& beat, const ExportChoices& choices, const std::string& path,
                std::string* error = nullptr, const ExportProgress& progress = {});

}  // namespace ry
