// SDL2 output. The callback does nothing but update the frame clock and render: no locks, no
// allocation (SDL holds its own device lock around the call, uncontended since nothing else takes
// it).
#include "sound/SdlBackend.h"

#include <SDL.h>

#include "sound/Mixer.h"

namespace ry {

namespace {
void SDLCALL sdlCallback(void* user, Uint8* stream, int len) {
  static_cast<SdlBackend*>(user)->fill(stream, len);
}
}  // namespace

SdlBackend::Opened SdlBackend::open() {
  Opened result;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Rytmora");
  if (SDL_Init(SDL_INIT_AUDIO) != 0) {
    result.error = SDL_GetError();
    return result;
  }
  // From here on the backend's destructor balances SDL_Init, whether or not a device opens.
  std::unique_ptr<SdlBackend> backend(new SdlBackend);
  const int count = SDL_GetNumAudioDevices(0);
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 0);
    result.deviceNames.emplace_back(name ? name : "");
  }

  SDL_AudioSpec want{};
  want.freq = kWantedRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = kWantedFrames;
  want.callback = sdlCallback;
  want.userdata = backend.get();
  SDL_AudioSpec have{};
  // Format and channels may not change (SDL converts if the card differs); rate and buffer size
  // follow the device.
  backend->device_ = SDL_OpenAudioDevice(
      nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (backend->device_ == 0) {
    result.error = SDL_GetError();
    return result;
  }
  backend->rate_ = have.freq;
  backend->bufferFrames_ = have.samples;
  const char* driver = SDL_GetCurrentAudioDriver();
  backend->driver_ = driver ? driver : "unknown";
  backend->clock_ = std::make_unique<FrameClock>(have.freq);
  result.backend = std::move(backend);
  return result;
}

SdlBackend::~SdlBackend() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::string SdlBackend::describe() const {
  return "audio: driver " + driver_ + ", " + std::to_string(rate_) + " Hz, 2 channels, f32, " +
         std::to_string(bufferFrames_) + " frames";
}

void SdlBackend::start(Mixer& mixer) {
  mixer_ = &mixer;  // published to SDL's thread by the unpause below (it takes the device lock)
  SDL_PauseAudioDevice(device_, 0);
}

std::int64_t SdlBackend::frameAt(AudioClock::time_point t) const {
  return clock_->frameAt(t);
}

void SdlBackend::fill(std::uint8_t* stream, int bytes) noexcept {
  const int frames = bytes / static_cast<int>(2 * sizeof(float));
  clock_->update(AudioClock::now(), mixer_->framesRendered(), frames);
  mixer_->render(reinterpret_cast<float*>(stream), frames, *clock_);
}

}  // namespace ry
