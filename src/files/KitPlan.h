// What a kit file says, before any sound is read: for each of the 21 places a name, a sample file
// (relative to the kit's folder) and its gain and pan. The readers of our own kit file, of a
// Hydrogen drumkit.xml and of an SFZ file each make one; the loader then reads the samples.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sound/KitSet.h"

namespace ry {

// One sample of an instrument, as the kit file describes it. Velocities are the hit's, 0..1
// (a MIDI velocity over 127).
struct KitLayerPlan {
  std::string file;  // as the kit file names it, '/' between parts
  float minVelocity = 0.0f;
  float maxVelocity = 1.0f;
  float gain = 1.0f;
  float pitchCents = 0.0f;   // on top of the instrument's
  std::uint64_t offset = 0;  // the first frame played
  std::uint64_t frames = 0;  // frames played from `offset`; 0: to the sample's end
  int sequencePosition = 0;  // 1..sequenceLength: its turn in a round robin; 0: every turn
  float randomLow = 0.0f;    // chosen when the hit's random draw in 0..1 lies in
  float randomHigh = 1.0f;   // [randomLow, randomHigh)
};

struct KitPlace {
  bool filled = false;
  std::string name;
  std::string file;  // relative to the kit's folder, '/' between parts (the first layer's)
  float gain = 1.0f;
  float pan = 0.0f;  // -1..1
  // What a kit says beyond one sample per place; the defaults are a plain one-sample sound.
  std::vector<KitLayerPlan> layers;  // empty: `file` alone, for every velocity
  float pitchCents = 0.0f;           // the instrument's own, added to each layer's
  float randomPitchCents = 0.0f;     // each hit is detuned by up to this much either way
  int sequenceLength = 0;            // a round robin's turns; 0 or 1: none
  int chokeGroup = 0;                // a hit of one of a group's instruments cuts the others
  std::vector<int> chokedBy;         // groups whose hits cut this one (SFZ off_by)
  bool stopNote = false;             // the sound ends at the next hit of the same instrument
  int polyphony = 0;                 // sounds at once; 0: no limit
  int midiNote = -1;                 // the kit's own MIDI note, -1: none
  // (velocity, amplitude) points, both 0..1, ascending; empty: the kit format's own curve.
  std::vector<std::pair<float, float>> velocityCurve;
};

struct KitPlan {
  std::string name;
  std::array<KitPlace, kKitPlaces> places;
  // Instruments the 21 places have no room for, in the kit's order; playable by name.
  std::vector<KitPlace> extra;
  // What the reader left out, once each, for the user to know ("ignored SFZ opcodes: ...").
  std::vector<std::string> notes;
};

// An instrument of a foreign kit, before it has a place.
struct KitInstrument {
  std::string name;
  int note = -1;  // General MIDI drum note, -1 when the kit gives none
  KitPlace sound;
};

// Gives the instruments places: first by General MIDI note (a place's own note, then its
// neighbours'), then where the name says what it is (kick, snare, hat, ...); `byNameFirst` asks
// the name before the note. A note shared by several instruments, or naming another kind of drum
// than the name, is not asked. Instruments of no known kind then fill the places still empty (hand
// percussion and effects' places first, the kicks' last), in the kit's order; the rest go to
// `plan.extra`. The notes say what went where.
void placeInstruments(KitPlan& plan, const std::vector<KitInstrument>& instruments,
                      bool byNameFirst);

// The places a General MIDI drum note maps to, in order of preference (empty when none).
std::vector<int> placesForNote(int note);
std::vector<int> placesForName(std::string_view name);

}  // namespace ry
