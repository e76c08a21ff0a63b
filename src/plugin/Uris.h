// The URIs the plugin speaks, mapped once at instantiation.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/log/log.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

namespace ry::lv2 {

// A macro rather than a constant, so that the string literals after it join with it at compile
// time and each URI below is one constexpr string.
#define RYTMORA_LV2_URI "https://rytmora.github.io/lv2"
inline constexpr const char* kPluginUri = RYTMORA_LV2_URI "/rytmora";
inline constexpr const char* kChannelsPluginUri = RYTMORA_LV2_URI "/rytmora-channels";
// The beat file: a path parameter the host offers as a file chooser.
inline constexpr const char* kBeatUri = RYTMORA_LV2_URI "#beat";
// Kept in the host's state: the copy of the beat and of its kit beside the session.
inline constexpr const char* kBeatCopyUri = RYTMORA_LV2_URI "#beatCopy";
inline constexpr const char* kKitCopyUri = RYTMORA_LV2_URI "#kitCopy";

// The integers the host's URID map gives for each URI. Comparing an atom's type or key to these
// fields replaces comparing strings.
struct Uris {
  LV2_URID atomPath, atomBlank, atomObject, atomSequence, atomFloat, atomDouble, atomInt, atomLong,
      atomUrid, atomEventTransfer;
  LV2_URID midiEvent;
  LV2_URID patchSet, patchGet, patchProperty, patchValue;
  LV2_URID timePosition, timeSpeed, timeBar, timeBarBeat, timeBeat, timeBeatsPerMinute,
      timeBeatsPerBar, timeFrame;
  LV2_URID beat, beatCopy, kitCopy;

  // Maps every URI once through the host's map feature. m is dereferenced unconditionally, so it
  // must point to a valid map, and the fields mean something only within that host's mapping.
  explicit Uris(LV2_URID_Map* m) {
    const auto map = [m](const char* uri) { return m->map(m->handle, uri); };
    atomPath = map(LV2_ATOM__Path);
    atomBlank = map(LV2_ATOM__Blank);
    atomObject = map(LV2_ATOM__Object);
    atomSequence = map(LV2_ATOM__Sequence);
    atomFloat = map(LV2_ATOM__Float);
    atomDouble = map(LV2_ATOM__Double);
    atomInt = map(LV2_ATOM__Int);
    atomLong = map(LV2_ATOM__Long);
    atomUrid = map(LV2_ATOM__URID);
    atomEventTransfer = map(LV2_ATOM__eventTransfer);
    midiEvent = map(LV2_MIDI__MidiEvent);
    patchSet = map(LV2_PATCH__Set);
    patchGet = map(LV2_PATCH__Get);
    patchProperty = map(LV2_PATCH__property);
    patchValue = map(LV2_PATCH__value);
    timePosition = map(LV2_TIME__Position);
    timeSpeed = map(LV2_TIME__speed);
    timeBar = map(LV2_TIME__bar);
    timeBarBeat = map(LV2_TIME__barBeat);
    timeBeat = map(LV2_TIME__beat);
    timeBeatsPerMinute = map(LV2_TIME__beatsPerMinute);
    timeBeatsPerBar = map(LV2_TIME__beatsPerBar);
    timeFrame = map(LV2_TIME__frame);
    // The plugin's own properties are mapped like the standard ones, so patch:Set and patch:Get
    // messages that name them can be matched by URID.
    beat = map(kBeatUri);
    beatCopy = map(kBeatCopyUri);
    kitCopy = map(kKitCopyUri);
  }
};

}  // namespace ry::lv2
