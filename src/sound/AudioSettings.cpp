// The same rules the backends apply (AudioEngine's choice, PulseBackend::queueFramesFrom), put
// into words.
#include "sound/AudioSettings.h"

#include <cstdlib>
#include <iostream>
#include <string_view>

#include "sound/PulseBackend.h"

namespace ry {

// Builds the warning lines from the raw variable values, where null means unset; an empty
// RYTMORA_AUDIO counts as set and matches none of the three names, so it gets a line too.
std::vector<std::string> audioSettingWarnings(const char* audio, const char* queueMs,
                                              const char* sdlDriver) {
  std::vector<std::string> lines;
  const std::string_view choice = audio != nullptr ? audio : "";
  if (audio != nullptr && choice != "pulse" && choice != "sdl" && choice != "jack") {
    // SDL_AUDIODRIVER only changes the wording: when it is set and non-empty the line names SDL as
    // the output used instead, otherwise the sound server's stream.
    const bool sdl = sdlDriver != nullptr && *sdlDriver != '\0';
    lines.push_back(std::string("rytmora: RYTMORA_AUDIO=\"") + audio +
                    "\" is none of pulse, sdl or jack; using " +
                    (sdl ? "SDL (SDL_AUDIODRIVER is set)" : "the sound server's stream") +
                    " instead");
  }
  // The queue value goes through the same parser the server backend applies, so this warns about
  // exactly the values that backend refuses.
  if (queueMs != nullptr && !PulseBackend::queueFramesFrom(queueMs)) {
    lines.push_back(std::string("rytmora: RYTMORA_AUDIO_QUEUE_MS=\"") + queueMs +
                    "\" is not a whole number of milliseconds from " +
                    std::to_string(PulseBackend::kShortestQueueMs) + " to " +
                    std::to_string(PulseBackend::kLongestQueueMs) +
                    "; using the queue that adapts to dropouts instead");
  }
  return lines;
}

void warnAboutAudioSettings() {
  // A function-local static is initialized once even when several threads call at once, so the
  // warnings print a single time however often this runs.
  static const bool once = [] {
    for (const std::string& line :
         audioSettingWarnings(std::getenv("RYTMORA_AUDIO"), std::getenv("RYTMORA_AUDIO_QUEUE_MS"),
                              std::getenv("SDL_AUDIODRIVER"))) {
      std::cerr << line << '\n';
    }
    return true;
  }();
  (void)once;
}

}  // namespace ry
