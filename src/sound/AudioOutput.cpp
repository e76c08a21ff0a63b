// Device handles on the engine's mixer.
#include "sound/AudioOutput.h"

namespace ry {

SoundDevice AudioOutput::createDevice(const std::string& /*id*/) {
  return SoundDevice(engine_.mixer());
}

}  // namespace ry
