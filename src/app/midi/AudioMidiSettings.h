// The output the user chose in Audio & MIDI (the usual one, or JACK with its ports), kept in the
// per-user settings and read before the output opens.
#pragma once

#include <optional>

#include "sound/JackBackend.h"

namespace ry {

class Platform;

struct AudioMidiChoice {
  bool useJack = false;
  JackChoices jack;
  bool operator==(const AudioMidiChoice&) const = default;
};

AudioMidiChoice readAudioMidiChoice(Platform& platform);
void saveAudioMidiChoice(Platform& platform, const AudioMidiChoice& choice);

}  // namespace ry
