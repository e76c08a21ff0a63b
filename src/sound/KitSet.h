// A user kit as the mixer plays it: a sound for each of the kit's 21 places, frozen once loaded,
// so the audio thread reads it without a lock. Channels, pads, Render Pattern and the exports all
// take the place numbers they always had; only the sound behind a number changes.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sound/SampleData.h"

namespace ry {

inline constexpr int kKitPlaces = 21;
// The rate the built-in sounds and Render Pattern's 8-bit copies are at; the channels' pitch is
// counted against it.
inline constexpr int kBuiltInRate = 22050;

// One velocity layer or round-robin sample of a user kit's instrument, ready to play.
struct KitLayer {
  std::shared_ptr<const SampleData> samples;
  int rate = kBuiltInRate;
  float minVelocity = 0.0f;  // the hit's velocity 0..1 that chooses it
  float maxVelocity = 1.0f;
  float gain = 1.0f;         // applied when it plays (not in the samples)
  float pitchCents = 0.0f;   // layer and instrument pitch together
  int sequencePosition = 0;  // its turn in the instrument's round robin; 0: every turn
  float randomLow = 0.0f;    // chosen when the hit's draw lies in [randomLow, randomHigh)
  float randomHigh = 1.0f;
  std::string source;                            // the file it was read from
  std::shared_ptr<const std::string> fileBytes;  // as KitSound::fileBytes
};

struct KitSound {
  std::string name;    // shown in the choosers, the pad menu and the pad labels
  std::string source;  // the file it was read from ("" for a place left empty)
  // The file's bytes when they are no file on disk (a project's kit read from memory), so that
  // saving the kit copies them; null otherwise.
  std::shared_ptr<const std::string> fileBytes;
  float gain = 1.0f;  // as the kit file asks: applied to the samples
  float pan = 0.0f;   // -1 left .. 1 right, applied on top of the channel's pan
  // Floats at `rate` (the mixer's rate when loaded) and an 8-bit 22050 Hz copy in `bytes`.
  std::shared_ptr<const SampleData> samples;
  int rate = kBuiltInRate;
  // A user kit's instrument as its kit describes it (empty `layers`: `samples` for every hit).
  std::vector<KitLayer> layers;
  float randomPitchCents = 0.0f;
  int sequenceLength = 0;
  int chokeGroup = 0;
  std::vector<int> chokedBy;
  bool stopNote = false;
  int polyphony = 0;
  int midiNote = -1;
  std::vector<std::pair<float, float>> velocityCurve;
};

struct KitSet {
  std::string name;
  std::string origin;  // the kit file, folder or SFZ file it was loaded from
  std::array<KitSound, kKitPlaces> sounds;
  // The kit's instruments beyond the 21 places, in the kit's order.
  std::vector<KitSound> extra;
};

// The sound a channel or pad index plays: 0..20 the places, 21 on the kit's `extra` in order.
// Null for an index the kit has no instrument for (it plays silence).
const KitSound* kitSoundAt(const KitSet& kit, int index) noexcept;

// The silent sound of a place a kit leaves empty.
std::shared_ptr<const SampleData> silentSound();

// The stereo factors of a kit's pan: the louder side stays at 1, the other goes down linearly.
StereoGain placingOf(float pan);

// What a voice playing `sound.samples` alone (a pad) applies on top of its own gain: for a sound
// with layers, whose gain and pan are not in its samples, its pan and its loudest layer's gain;
// nothing for the others.
StereoGain soundPlacing(const KitSound& sound);

}  // namespace ry
