// SDL2 output. The callback does nothing but count the device's frames and render: no locks, no
// allocation (SDL holds its own device lock around the call, uncontended since nothing else takes
// it). Opening and closing for idleness happen under the backend's own mutex, on the window
// thread (to wake) or the idle watch (to close), never on the audio thread.
#include "sound/SdlBackend.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "sound/Mixer.h"

namespace ry {

namespace {
void SDLCALL sdlCallback(void* user, Uint8* stream, int len) {
  static_cast<SdlBackend*>(user)->fill(stream, len);
}

constexpr std::chrono::milliseconds kIdleCheck{100};
// After a failed reopen (the server went away) plays do not retry more often than this.
constexpr std::chrono::seconds kRetryOpen{1};
}  // namespace

SdlBackend::Opened SdlBackend::open(std::optional<std::chrono::milliseconds> closeWhenIdleFor) {
  Opened result;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Rytmora");
  // SDL asks PulseAudio for one buffer of latency in all, which the server splits between its
  // sink and the stream: the stream's share is then less than the buffer SDL waits to write, so
  // every write comes after an underrun. Two buffers in all leave the stream a whole buffer. The
  // user's own setting wins.
  setenv("PULSE_LATENCY_MSEC", std::to_string(2 * 1000 * kWantedFrames / kWantedRate + 1).c_str(),
         0);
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
  std::lock_guard lock(backend->mutex_);
  if (!backend->openStream(true, &result.error)) return result;
  const char* driver = SDL_GetCurrentAudioDriver();
  backend->driver_ = driver ? driver : "unknown";
  backend->closesWhenIdle_ =
      closeWhenIdleFor.has_value() || (backend->driver_ != "disk" && backend->driver_ != "dummy");
  if (closeWhenIdleFor) backend->idleAfter_ = *closeWhenIdleFor;
  backend->clock_ = std::make_unique<DeviceClock>(backend->rate_);
  result.backend = std::move(backend);
  return result;
}

bool SdlBackend::openStream(bool first, std::string* error) {
  SDL_AudioSpec want{};
  want.freq = first ? kWantedRate : rate_;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = static_cast<Uint16>(first ? kWantedFrames : bufferFrames_);
  want.callback = sdlCallback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // Format and channels may not change (SDL converts if the card differs). The first open takes
  // the device's rate and buffer size; a reopen keeps the rate the mixer runs at.
  const int allowed = first ? SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE
                            : SDL_AUDIO_ALLOW_SAMPLES_CHANGE;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, allowed);
  if (device_ == 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  rate_ = have.freq;
  bufferFrames_ = have.samples;
  if (!first) {
    // The callback reads mixer_ and clock_, published by the unpause (it takes the device lock).
    SDL_PauseAudioDevice(device_, 0);
    streaming_ = true;
  }
  return true;
}

void SdlBackend::closeStream() {
  SDL_CloseAudioDevice(device_);  // joins the audio thread
  device_ = 0;
  streaming_ = false;
  clock_->suspend(AudioClock::now());
}

SdlBackend::~SdlBackend() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopWatching_.notify_all();
  if (idleWatch_.joinable()) idleWatch_.join();
  // The watch reports no loss any more: the stand-in stops before the clock it renders against.
  link_.takeOver();
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::string SdlBackend::describe() const {
  return "audio: driver " + driver_ + ", " + std::to_string(rate_) + " Hz, 2 channels, f32, " +
         std::to_string(bufferFrames_) + " frames";
}

void SdlBackend::start(Mixer& mixer) {
  std::lock_guard lock(mutex_);
  mixer_ = &mixer;  // published to SDL's thread by the unpause below (it takes the device lock)
  SDL_PauseAudioDevice(device_, 0);
  streaming_ = true;
  link_.attach(mixer, *clock_);
  idleWatch_ = std::thread([this] { watchIdle(); });
}

void SdlBackend::wake() {
  std::lock_guard lock(mutex_);
  if (streaming_ || stopping_ || mixer_ == nullptr || link_.isLost()) return;
  const auto now = AudioClock::now();
  if (lastFailedOpen_ != AudioClock::time_point{} && now - lastFailedOpen_ < kRetryOpen) return;
  if (openStream(false, nullptr)) {
    lastFailedOpen_ = {};
    return;
  }
  // The closed stream had no server to lose while idle: the first play finds it gone. From here
  // the idle watch opens it again as after a loss while playing.
  lastFailedOpen_ = now;
  link_.lost("the sound device cannot be opened");
  nextTry_ = now + kFirstRetry;
  retryAfter_ = kFirstRetry;
}

void SdlBackend::hold(bool on) {
  {
    std::lock_guard lock(mutex_);
    held_ = on;
  }
  if (on) wake();
}

bool SdlBackend::streaming() const {
  std::lock_guard lock(mutex_);
  return streaming_;
}

void SdlBackend::watchIdle() {
  const std::int64_t idleFrames = idleAfter_.count() * rate_ / 1000;
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    stopWatching_.wait_for(lock, kIdleCheck);
    if (stopping_) break;
    if (followDevice() || !closesWhenIdle_) continue;
    if (!streaming_) {
      // A reopen that failed is tried again here, for plays that wait in the queue.
      if (lastFailedOpen_ != AudioClock::time_point{} && mixer_->hasWorkWhileStopped() &&
          AudioClock::now() - lastFailedOpen_ >= kRetryOpen) {
        if (openStream(false, nullptr)) {
          lastFailedOpen_ = {};
        } else {
          lastFailedOpen_ = AudioClock::now();
        }
      }
      continue;
    }
    if (held_ || mixer_->framesRendered() - mixer_->lastBusyFrame() < idleFrames) continue;
    closeStream();
    // A play may have arrived while the stream was closing; with the audio thread gone, what
    // waits can be seen whole.
    if (mixer_->hasWorkWhileStopped() && !openStream(false, nullptr))
      lastFailedOpen_ = AudioClock::now();
  }
}

bool SdlBackend::followDevice() {
  const auto now = AudioClock::now();
  if (streaming_ && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) {
    // SDL disabled the device (its server or card went): it calls back no more.
    closeStream();
    link_.lost("the sound device went away");
    nextTry_ = now + kFirstRetry;
    retryAfter_ = kFirstRetry;
    return true;
  }
  if (!link_.isLost()) return false;
  if (now < nextTry_) return true;
  nextTry_ = now + retryAfter_;
  retryAfter_ = std::min(2 * retryAfter_, kLongestRetry);
  // SDL's server drivers keep one connection for every device they open, dead once the server
  // went: SDL's audio starts afresh for each try (a capture open elsewhere keeps it up).
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || !openStream(false, nullptr)) return true;
  lastFailedOpen_ = {};
  link_.back();
  return false;
}

void SdlBackend::fill(std::uint8_t* stream, int bytes) noexcept {
  // The first buffer of a device opened again after a loss: the stand-in stops before this renders.
  link_.takeOver();
  const int frames = bytes / static_cast<int>(2 * sizeof(float));
  clock_->onBuffer(AudioClock::now(), mixer_->framesRendered(), frames);
  mixer_->render(reinterpret_cast<float*>(stream), frames, *clock_);
}

}  // namespace ry
