// Choosing and wiring the backend; closing it before the mixer lets go of its buffers.
#include "sound/AudioEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "sound/AudioSettings.h"
#include "sound/JackBackend.h"
#include "sound/Mixer.h"
#include "sound/OfflineBackend.h"
#include "sound/PacedBackend.h"
#include "sound/PulseBackend.h"
#include "sound/SdlBackend.h"
#include "sound/SilentBackend.h"

namespace ry {

namespace {
// The user's sound server on a stream of our own unless RYTMORA_AUDIO=sdl asks for SDL, or an SDL
// driver is named (SDL_AUDIODRIVER: a card through ALSA, or the test drivers) without
// RYTMORA_AUDIO=pulse.
bool serverStreamWanted() {
  // The RYTMORA_AUDIO value "pulse" always picks the server stream and "sdl" never does; any other
  // value, or none, leaves the choice to SDL_AUDIODRIVER, so the server is wanted only while that
  // variable is unset or empty.
  const char* choice = std::getenv("RYTMORA_AUDIO");
  if (choice != nullptr && std::string_view(choice) == "pulse") return true;
  if (choice != nullptr && std::string_view(choice) == "sdl") return false;
  const char* sdlDriver = std::getenv("SDL_AUDIODRIVER");
  return sdlDriver == nullptr || *sdlDriver == '\0';
}

// A non-empty RYTMORA_AUDIO decides alone, so passing `choices` does not bring in JACK when it
// names anything but "jack"; only when it is unset or empty does a non-null `choices` ask for
// JACK.
bool jackWanted(const JackChoices* choices) {
  const char* choice = std::getenv("RYTMORA_AUDIO");
  if (choice != nullptr && *choice != '\0') return std::string_view(choice) == "jack";
  return choices != nullptr;
}
}  // namespace

std::unique_ptr<AudioEngine> AudioEngine::openDevice(
    std::optional<std::chrono::milliseconds> closeWhenIdleFor, const JackChoices* jack) {
  warnAboutAudioSettings();
  std::unique_ptr<AudioEngine> engine(new AudioEngine);
  std::unique_ptr<DeviceOutput> device;
  std::string error;
  // Outputs are tried in order (JACK, the server stream, SDL, a server stream that waits), and
  // each later try runs only while `device` is still empty; the silent backend is the last resort.
  if (jackWanted(jack)) {
    JackBackend::Opened opened = JackBackend::open(jack ? *jack : JackChoices{});
    if (opened.backend) {
      // The raw pointer is taken before ownership moves into `device`; it stays valid because the
      // same object ends up in backend_.
      engine->jack_ = opened.backend.get();
      device = std::move(opened.backend);
    } else {
      std::fprintf(stderr, "audio: JACK output asked for, but %s: the usual output plays\n",
                   opened.error.c_str());
    }
  }
  // Computed once so the first server try and the waiting retry below follow the same choice.
  const bool wantServer = serverStreamWanted();
  if (!device && wantServer) {
    PulseBackend::Opened server = PulseBackend::open(closeWhenIdleFor);
    device = std::move(server.backend);
    if (device) engine->deviceNames_ = std::move(server.deviceNames);
  }
  if (!device) {
    SdlBackend::Opened opened = SdlBackend::open(closeWhenIdleFor);
    // SDL's device names and error are kept even when it fails: the error text goes into the
    // status line of the waiting and silent cases.
    engine->deviceNames_ = std::move(opened.deviceNames);
    device = std::move(opened.backend);
    error = std::move(opened.error);
  }
  // No server yet and no card: the server's stream waits for one (it may start after the
  // program, as at a desktop's login), silent and saying so until then.
  bool waiting = false;
  if (!device && wantServer) {
    // The extra `true` opens a stream that waits for a server; a null backend here falls through
    // to the silent engine.
    device = PulseBackend::open(closeWhenIdleFor, true).backend;
    waiting = device != nullptr;
  }
  if (device) {
    engine->mixer_ = std::make_shared<Mixer>(device->rate());
    engine->status_ = waiting ? "audio: no output device opened (" + error +
                                    "): running silently until a sound server answers"
                              : device->describe();
    engine->hasDevice_ = true;
    engine->device_ = device.get();
    // This needs device_ and mixer_ already set: it reads the device's queue and rate and puts one
    // queue's length onto the mixer's timed lead.
    engine->followDeviceQueue();
    // The wake-up holds the raw device pointer; the destructor clears it before the backend is
    // destroyed.
    engine->mixer_->setWakeUp([out = engine->device_] { out->wake(); });
    device->start(*engine->mixer_);
    engine->backend_ = std::move(device);
  } else {
    engine->mixer_ = std::make_shared<Mixer>(kSilentRate);
    engine->status_ = "audio: no output device opened (" + error + "): running silently";
    // With no device there is no queue to add, so the lead is the bare scheduling latency.
    engine->mixer_->setTimedLead(kSchedulingLatency);
    engine->backend_ = std::make_unique<SilentBackend>(*engine->mixer_);
    engine->bufferFrames_ = SilentBackend::kFrames;
  }
  return engine;
}

std::unique_ptr<AudioEngine> AudioEngine::offline(int deviceRate,
                                                  AudioClock::time_point frameZeroTime) {
  // Clamped to at least 1 Hz, as paced does below, so the mixer never gets a zero rate.
  deviceRate = std::max(deviceRate, 1);
  std::unique_ptr<AudioEngine> engine(new AudioEngine);
  engine->mixer_ = std::make_shared<Mixer>(deviceRate);
  engine->mixer_->setTimedLead(kSchedulingLatency);
  auto backend = std::make_unique<OfflineBackend>(*engine->mixer_, deviceRate, frameZeroTime);
  // A non-owning view used only by renderOffline; bufferFrames_ stays 0 here, as the header says.
  engine->offline_ = backend.get();
  engine->backend_ = std::move(backend);
  engine->status_ = "audio: offline, " + std::to_string(deviceRate) + " Hz, 2 channels, f32";
  return engine;
}

std::unique_ptr<AudioEngine> AudioEngine::paced(int deviceRate, int bufferFrames,
                                                PacedClock clock) {
  std::unique_ptr<AudioEngine> engine(new AudioEngine);
  engine->mixer_ = std::make_shared<Mixer>(std::max(deviceRate, 1));
  engine->mixer_->setTimedLead(kSchedulingLatency);
  auto backend = std::make_unique<PacedBackend>(*engine->mixer_, std::max(bufferFrames, 1), clock);
  engine->status_ = backend->describe();
  engine->bufferFrames_ = backend->bufferFrames();
  engine->backend_ = std::move(backend);
  return engine;
}

AudioEngine::~AudioEngine() {
  // Order matters: the wake-up is dropped first, then the backend's thread stops, and only then
  // does the mixer close and free its buffers.
  mixer_->setWakeUp(nullptr);  // voices may outlive the backend
  backend_.reset();
  mixer_->close();
}

int AudioEngine::deviceRate() const {
  return mixer_->deviceRate();
}

void AudioEngine::renderOffline(float* stereo, int frames) {
  if (offline_) {
    offline_->render(stereo, frames);
  } else if (frames > 0) {
    std::fill_n(stereo, 2 * frames, 0.0f);
  }
}

std::int64_t AudioEngine::framesRendered() const {
  return mixer_->framesRendered();
}

AudioClock::time_point AudioEngine::deviceNow() const {
  return backend_->deviceNow();
}

std::int64_t AudioEngine::frameAt(AudioClock::time_point t) const {
  return backend_->frameAt(t);
}

std::chrono::nanoseconds AudioEngine::schedulingLatency() const {
  return mixer_->timedLead();
}

void AudioEngine::holdOutput(bool on) {
  // Offline, paced and silent engines have no device output, so holding does nothing there.
  if (!device_) return;
  device_->hold(on);
  // Holding is where a server's stream may grow its queue (no step is on its way then).
  if (device_->bufferFrames() != bufferFrames_) followDeviceQueue();
}

void AudioEngine::followDeviceQueue() {
  bufferFrames_ = device_->bufferFrames();
  // The lead is computed in 64-bit nanoseconds with the multiplication first. Example: 1024 frames
  // at 48000 Hz gives 21,333,333 ns, so the lead is about 51.3 ms.
  mixer_->setTimedLead(kSchedulingLatency +
                       std::chrono::nanoseconds(1'000'000'000LL * bufferFrames_ / device_->rate()));
}

AudioEngine::LateSounds AudioEngine::takeLateSounds() {
  const Mixer::LateStarts late = mixer_->takeLateStarts();
  // The worst lateness in frames is turned into milliseconds: 480 frames at 48000 Hz is 10 ms.
  return {late.count, 1000.0 * static_cast<double>(late.worstFrames) / mixer_->deviceRate()};
}

OutputLink::Status AudioEngine::outputStatus() const {
  return device_ ? device_->linkStatus() : OutputLink::Status{};
}

bool AudioEngine::streaming() const {
  // Engines without a device count as always streaming.
  return device_ ? device_->streaming() : true;
}

void AudioEngine::publishBeat(std::unique_ptr<PlaySnapshot> snapshot) {
  mixer_->publishBeat(std::move(snapshot));
}

std::chrono::nanoseconds AudioEngine::beatStartDelay(std::uint32_t run) const {
  return std::chrono::nanoseconds(mixer_->beatStartDelayNs(run));
}

void AudioEngine::setOutputTap(OutputTap* tap) {
  mixer_->setOutputTap(tap);
}

}  // namespace ry
