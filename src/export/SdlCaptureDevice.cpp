// SDL has no 24-bit sample format: 24-bit recordings are taken as 32-bit and cut down to their
// upper three bytes. Whatever SDL delivers is kept raw until stop, then converted in one go.
#include "export/SdlCaptureDevice.h"

#include <algorithm>

namespace ry {

namespace {

// A fragment of SDL's capture (4096 frames, 93 ms at 44.1 kHz) and the server's latency, with room.
constexpr int kStopWaitMs = 400;

SDL_AudioFormat sdlFormatFor(int bits) {
  switch (bits) {
    case 8:
      return AUDIO_U8;
    case 16:
      return AUDIO_S16LSB;
    default:
      return AUDIO_S32LSB;
  }
}

bool supported(const PcmFormat& format) {
  const int bits = format.bitsPerSample;
  return (bits == 8 || bits == 16 || bits == 24 || bits == 32) && format.channels >= 1 &&
         format.channels <= 8 && format.sampleRate > 0;
}

}  // namespace

SdlCaptureDevice::~SdlCaptureDevice() {
  closeDevice();
  if (audioInitialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlCaptureDevice::open() {
  closeDevice();
  hasRecording_ = false;
  raw_.clear();
  (void)timeline_.take();
  recorded_.clear();
  return true;
}

bool SdlCaptureDevice::setFormat(const PcmFormat& format) {
  if (recording() || !supported(format)) return false;
  format_ = format;
  // A recording in the old format would no longer match what a save writes.
  hasRecording_ = false;
  recorded_.clear();
  return true;
}

bool SdlCaptureDevice::start() {
  if (recording()) return false;
  // The recording starts now, however long SDL and the server take to deliver its first bytes.
  const auto startedAt = CaptureTimeline::Clock::now();
  if (!audioInitialised_) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    audioInitialised_ = true;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = format_.sampleRate;
  wanted.format = sdlFormatFor(format_.bitsPerSample);
  wanted.channels = static_cast<Uint8>(format_.channels);
  wanted.samples = 4096;
  wanted.callback = &SdlCaptureDevice::receive;
  wanted.userdata = this;
  raw_.clear();
  const SDL_AudioDeviceID device =
      SDL_OpenAudioDevice(nullptr, 1, &wanted, &obtained_, SDL_AUDIO_ALLOW_ANY_CHANGE);
  if (device == 0) return false;
  {
    std::lock_guard lock(mutex_);
    timeline_.begin(startedAt, obtained_.freq,
                    SDL_AUDIO_BITSIZE(obtained_.format) / 8 * obtained_.channels,
                    obtained_.silence);
  }
  device_ = device;
  hasRecording_ = false;
  recorded_.clear();
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

bool SdlCaptureDevice::stop() {
  if (!recording()) return false;
  // The server hands the input over in fragments: the one that holds this moment is still on its
  // way. Waited for a while, then the rest up to now counts as silence.
  const auto stoppedAt = CaptureTimeline::Clock::now();
  const auto deadline = stoppedAt + std::chrono::milliseconds(kStopWaitMs);
  while (CaptureTimeline::Clock::now() < deadline) {
    {
      std::lock_guard lock(mutex_);
      if (timeline_.reaches(stoppedAt)) break;
    }
    SDL_Delay(5);
  }
  closeDevice();
  timeline_.fillTo(stoppedAt);
  raw_ = timeline_.take();
  hasRecording_ = convert();
  return hasRecording_;
}

bool SdlCaptureDevice::save(const std::string& path) {
  if (!hasRecording_) return false;
  return writePcmWav(path, format_, recorded_);
}

std::size_t SdlCaptureDevice::bytesCaptured() const {
  std::lock_guard lock(mutex_);
  return timeline_.size();
}

void SDLCALL SdlCaptureDevice::receive(void* self, Uint8* data, int length) {
  const auto arrival = CaptureTimeline::Clock::now();
  auto* device = static_cast<SdlCaptureDevice*>(self);
  std::lock_guard lock(device->mutex_);
  device->timeline_.receive(data, static_cast<std::size_t>(std::max(length, 0)), arrival);
}

void SdlCaptureDevice::closeDevice() {
  // Closing waits for SDL's audio thread, so the timeline is ours alone afterwards.
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
}

bool SdlCaptureDevice::convert() {
  const SDL_AudioFormat target = sdlFormatFor(format_.bitsPerSample);
  SDL_AudioStream* stream =
      SDL_NewAudioStream(obtained_.format, obtained_.channels, obtained_.freq, target,
                         static_cast<Uint8>(format_.channels), format_.sampleRate);
  if (!stream) return false;
  std::vector<std::uint8_t> converted;
  // SDL counts in int: long recordings go through in pieces.
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  const auto drain = [&] {
    const int available = SDL_AudioStreamAvailable(stream);
    if (available <= 0) return true;
    const std::size_t before = converted.size();
    converted.resize(before + static_cast<std::size_t>(available));
    const int got = SDL_AudioStreamGet(stream, converted.data() + before, available);
    converted.resize(before + static_cast<std::size_t>(std::max(0, got)));
    return got >= 0;
  };
  bool ok = true;
  for (std::size_t at = 0; ok && at < raw_.size(); at += kPiece) {
    const std::size_t n = std::min(kPiece, raw_.size() - at);
    ok = SDL_AudioStreamPut(stream, raw_.data() + at, static_cast<int>(n)) == 0 && drain();
  }
  ok = ok && SDL_AudioStreamFlush(stream) == 0 && drain();
  SDL_FreeAudioStream(stream);
  raw_.clear();
  raw_.shrink_to_fit();
  if (!ok) return false;
  if (format_.bitsPerSample == 24) {
    // Keep the upper three bytes of each little-endian 32-bit sample.
    std::size_t out = 0;
    for (std::size_t in = 0; in + 4 <= converted.size(); in += 4) {
      converted[out++] = converted[in + 1];
      converted[out++] = converted[in + 2];
      converted[out++] = converted[in + 3];
    }
    converted.resize(out);
  }
  recorded_ = std::move(converted);
  return true;
}

}  // namespace ry
