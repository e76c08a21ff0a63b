// The mixer's chokes, note ends and polyphony: what a user kit's hit ends in the other lanes when
// it starts sounding.
//
// - Choke group G (a hi-hat's open, half-open, closed and pedal sounds): a hit of an instrument
//   in G cuts every other instrument in G, and every instrument whose `chokedBy` holds G.
// - Note end (`stopNote`): a step has no length, so the note lasts until the instrument's next
//   hit, on any channel or pad: then the sound it plays fades out and the new hit starts.
//   Without it the sound plays to its end, as always.
// - Polyphony N: at most N sounds of the instrument at once; a hit beyond them cuts the oldest. A
//   lane plays one sound at a time, so with N = 1 a hit on a lane that still sounds starts it
//   again instead of being ignored.
//
// A cut sound fades out over the lanes' own retrigger fade (3 ms, linear), so nothing clicks and
// nothing of it is left after 3 ms. The cut falls on the hit's frame: the buffer is mixed in spans
// that end on each start of an instrument that can cut, and the cuts are made before any lane
// mixes the span the start opens. Two hits on the same frame do not cut each other: both sound.
// A kit with none of these (the built-in kit, most kits) never reaches this code.
#include <algorithm>
#include <limits>

#include "sound/KitSet.h"
#include "sound/Mixer.h"
#include "sound/SampleData.h"

namespace ry {

namespace {
bool holds(const std::vector<int>& groups, int group) {
  return std::find(groups.begin(), groups.end(), group) != groups.end();
}

// Whether a hit of `sound` can end anything at all.
bool canCut(const KitSound& sound) {
  return sound.chokeGroup > 0 || sound.stopNote || sound.polyphony > 0;
}

// Whether a hit of `hit` ends a sound of `other` that is playing.
bool cuts(const KitSound& hit, const KitSound& other) {
  if (&hit == &other) {
    return hit.stopNote || hit.polyphony == 1 ||
           (hit.chokeGroup > 0 && holds(hit.chokedBy, hit.chokeGroup));
  }
  return hit.chokeGroup > 0 &&
         (other.chokeGroup == hit.chokeGroup || holds(other.chokedBy, hit.chokeGroup));
}

bool kitCuts(const KitSet* kit) {
  if (!kit) return false;
  return std::any_of(kit->sounds.begin(), kit->sounds.end(), canCut) ||
         std::any_of(kit->extra.begin(), kit->extra.end(), canCut);
}

// The instrument of `kit` whose samples (or one of whose layers) are `samples`; null when none.
const KitSound* soundWithSamples(const KitSet& kit, const SampleData* samples) {
  const auto plays = [samples](const KitSound& s) {
    if (s.samples.get() == samples) return true;
    return std::any_of(s.layers.begin(), s.layers.end(),
                       [samples](const KitLayer& l) { return l.samples.get() == samples; });
  };
  for (const KitSound& s : kit.sounds)
    if (plays(s)) return &s;
  for (const KitSound& s : kit.extra)
    if (plays(s)) return &s;
  return nullptr;
}
}  // namespace

void Mixer::updateKitsCut() noexcept {
  bool any = kitCuts(currentKit());
  for (int i = 0; i < retiredCount_ && !any; ++i) any = kitCuts(retired_[i]->get());
  kitsCut_ = any;
}

// A channel lane knows its kit and place; a pad's voice only its samples, which are found among
// the current kit's instruments (a place left empty plays nothing and is never looked up).
const KitSound* Mixer::instrumentOf(const Lane& lane) const noexcept {
  if (lane.place >= 0) {
    return lane.kit ? kitSoundAt(*lane.kit, lane.place) : nullptr;
  }
  const KitSet* kit = currentKit();
  if (!kit || !lane.ref || !*lane.ref || (*lane.ref)->length() == 0) return nullptr;
  return soundWithSamples(*kit, lane.ref->get());
}

void Mixer::fadeOut(Lane& lane) const noexcept {
  // A fade already running (a retrigger's, at most 3 ms old) gives way to this one.
  lane.fadePosition = lane.position;
  lane.fadeSamples = lane.samples;
  lane.fadeSamplesRight = lane.samplesRight;
  lane.fadeEnd = lane.end;
  lane.fadeStep = lane.step;
  lane.fadeLevel = lane.level;
  lane.fadeLeft = fadeFrames_;
  lane.sounding = false;
  lane.position = 0;  // ended: the next hit plays it from its beginning
}

void Mixer::cutAt(std::int64_t frame) noexcept {
  for (std::size_t i = 0; i < lanes_.size(); ++i) {
    Lane& lane = lanes_[i];
    if (!lane.attached || lane.pendingCount == 0 || lane.pending[0] > frame) continue;
    const KitSound* sound = instrumentOf(lane);
    if (!sound || !canCut(*sound)) continue;
    if (lane.sounding && !lane.pendingRetrigger[0]) {
      // A lane still sounding ignores a hit, unless the instrument ends its own sound.
      if (!cuts(*sound, *sound)) continue;
      lane.pendingRetrigger[0] = true;
    }
    cutFor(i, *sound);
  }
}

void Mixer::cutFor(std::size_t hit, const KitSound& sound) noexcept {
  int same = 0;  // other sounds of this instrument left playing
  for (std::size_t j = 0; j < lanes_.size(); ++j) {
    Lane& other = lanes_[j];
    if (j == hit || !other.attached || !other.sounding) continue;
    const KitSound* playing = instrumentOf(other);
    if (!playing) continue;
    if (cuts(sound, *playing)) {
      fadeOut(other);
    } else if (playing == &sound) {
      ++same;
    }
  }
  // Beyond the instrument's polyphony, the oldest sounds give way to the new hit.
  for (; sound.polyphony > 0 && same >= sound.polyphony; --same) {
    Lane* oldest = nullptr;
    for (std::size_t j = 0; j < lanes_.size(); ++j) {
      Lane& other = lanes_[j];
      if (j == hit || !other.attached || !other.sounding || instrumentOf(other) != &sound) continue;
      if (!oldest || other.startedAt < oldest->startedAt) oldest = &other;
    }
    if (!oldest) break;
    fadeOut(*oldest);
  }
}

std::int64_t Mixer::nextCuttingStart(std::int64_t after) const noexcept {
  std::int64_t next = std::numeric_limits<std::int64_t>::max();
  for (const Lane& lane : lanes_) {
    if (!lane.attached || lane.pendingCount == 0) continue;
    // Starts are kept in ascending order: the first one past `after` is the lane's next.
    const std::int64_t* begin = lane.pending.data();
    const std::int64_t* first = std::upper_bound(begin, begin + lane.pendingCount, after);
    if (first == begin + lane.pendingCount || *first >= next) continue;
    const KitSound* sound = instrumentOf(lane);
    if (sound && canCut(*sound)) next = *first;
  }
  return next;
}

}  // namespace ry
