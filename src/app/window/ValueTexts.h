// What a slider's value means to a listener, in the units a musician reads: the volume in dB,
// the pan as a share to the left or right, the pitch in Hz and semitones from the kit's own rate,
// the tempo in BPM to a tenth. Also the tempo the step clock can hold nearest a wished one.
#pragma once

#include <cstdint>
#include <string>

namespace ry {

// The volume slider's hundredths of a dB: "-12.5 dB", "0 dB".
std::string volumeText(int value);
// The pan slider's -10000..10000: "L 40%", "centre", "R 12.5%".
std::string panText(int value);
// The pitch slider's value v plays at 3 v Hz: "22500 Hz, +0.35 semitones".
std::string pitchText(int value);
// The exact tempo of a step length in ms, to a tenth: "128.2 BPM".
std::string bpmText(int stepTicks);

// A step is an eighth note: a beat is two steps.
double bpmOfStepTicks(int stepTicks);
// The step length, a whole number of ms within the clock's 150..900, nearest to `bpm`.
std::int16_t stepTicksNearestTo(double bpm);

// A number typed by the user: digits with a point or comma, spaces around; false otherwise.
bool parseDecimal(const std::string& text, double& value);

}  // namespace ry
