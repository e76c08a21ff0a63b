// What a kit file says, before any sound is read: for each of the 21 places a name, a sample file
// (relative to the kit's folder) and its gain and pan. The readers of our own kit file, of a
// Hydrogen drumkit.xml and of an SFZ file each make one; the loader then reads the samples.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "sound/KitSet.h"

namespace ry {

struct KitPlace {
  bool filled = false;
  std::string name;
  std::string file;  // relative to the kit's folder, '/' between parts
  float gain = 1.0f;
  float pan = 0.0f;  // -1..1
};

struct KitPlan {
  std::string name;
  std::array<KitPlace, kKitPlaces> places;
  // What the reader left out, once each, for the user to know ("ignored SFZ opcodes: ...").
  std::vector<std::string> notes;
};

// An instrument of a foreign kit, before it has a place.
struct KitInstrument {
  std::string name;
  int note = -1;  // General MIDI drum note, -1 when the kit gives none
  KitPlace sound;
};

// Gives the instruments places: first where the name says what it is (kick, snare, hat, ...), then
// by General MIDI note, then the rest, in the kit's order, fill the places still empty. Places
// left over stay silent. `byNameFirst` is false for SFZ, whose keys are the mapping.
void placeInstruments(KitPlan& plan, const std::vector<KitInstrument>& instruments,
                      bool byNameFirst);

// The places a General MIDI drum note maps to, in order of preference (empty when none).
std::vector<int> placesForNote(int note);
std::vector<int> placesForName(std::string_view name);

}  // namespace ry
