// The sounds an SFZ names instead of a file ("*sine", "*silence"), made as the bytes of a short
// WAV file so that the kit's loader decodes and converts them like any sample.
#pragma once

#include <string>
#include <string_view>

namespace ry {

// The frequency a generated tone sounds at when played at its own pitch: MIDI note 60 (middle C),
// the key an SFZ region centres on unless it says otherwise. A region's pitch is counted from
// there, so a "*sine" on key 69 is 440 Hz.
inline constexpr double kSfzGeneratedToneHz = 261.6255653005986;
inline constexpr int kSfzGeneratedToneKey = 60;

// "*sine" or "*silence": a sound this program makes. The SFZ format's other generators ("*saw",
// "*noise", ...) are not made here.
inline bool isSfzGeneratedSound(std::string_view file) {
  return file == "*sine" || file == "*silence";
}

// The WAV bytes of `file` (one of those above): a one-second sine at kSfzGeneratedToneHz that
// fades out over its last 10 ms (no click), or 10 ms of silence. Empty for any other name.
std::string sfzGeneratedWav(std::string_view file);

}  // namespace ry
