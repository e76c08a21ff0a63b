// The kit's fixed table: names and data chunk lengths of the 21 sounds. The lengths are part of
// the kit's identity (patterns and exports depend on them), so they are fixed here rather than
// derived from the synthesis.
#include <array>

#include "kit/Kit.h"

namespace ry::kit {

namespace {

struct KitEntry {
  const char* longName;
  const char* shortName;
  int dataBytes;
};

constexpr std::array<KitEntry, kKitSounds> kTable{{
    {"01 KICK 1", "Kick 1", 1614},       {"01 KICK 2", "Kick 2", 666},
    {"01 KICK 3", "Kick 3", 2870},       {"01 KICK 4", "Kick 4", 3094},
    {"02 SNARE 1", "Snare 1", 2409},     {"02 SNARE 2", "Snare 2", 2694},
    {"02 SNARE 3", "Snare 3", 2634},     {"02 SNARE 4", "Snare 4", 4627},
    {"03 CLOSED HH", "Cl. HH", 1384},    {"03 OPEN HH", "Op. HH", 9102},
    {"04 BONGO 1", "Bongo 1", 905},      {"04 BONGO 2", "Bongo 2", 3187},
    {"05 COWBELL", "Cowbell", 1821},     {"06 CRASH", "Crash", 15361},
    {"06 REV CRASH", "R. Crash", 16954}, {"07 REV RIDE", "R. Ride", 3051},
    {"07 RIDE", "Ride", 5657},           {"09 TAMBOURINE", "Tamb.", 1192},
    {"10 TOM 1", "Tom 1", 6501},         {"10 TOM 2", "Tom 2", 6446},
    {"10 TOM 3", "Tom 3", 6241},
}};

bool inRange(int k) {
  return k >= 0 && k < kKitSounds;
}

}  // namespace

const char* longName(int k) {
  return inRange(k) ? kTable[k].longName : "";
}

const char* shortName(int k) {
  return inRange(k) ? kTable[k].shortName : "";
}

int dataChunkBytes(int k) {
  return inRange(k) ? kTable[k].dataBytes : 0;
}

}  // namespace ry::kit
