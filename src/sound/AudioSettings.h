// The sound settings the environment may hold, checked: RYTMORA_AUDIO (pulse or sdl) and
// RYTMORA_AUDIO_QUEUE_MS (the server queue in whole milliseconds). A value the program cannot use
// is not silently dropped: it gets one line on standard error naming it and what is used instead.
#pragma once

#include <string>
#include <vector>

namespace ry {

// The lines to print for these values (null: not set); none when every set value is valid.
std::vector<std::string> audioSettingWarnings(const char* audio, const char* queueMs,
                                              const char* sdlDriver);

// Prints the warnings for the environment as it is, once per program.
void warnAboutAudioSettings();

}  // namespace ry
