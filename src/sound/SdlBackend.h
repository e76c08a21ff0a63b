// The sound card through SDL2: float32 stereo, 256-frame buffers or the device's nearest, rendered
// by the mixer in SDL's audio callback, with a delay-locked loop over the callback times.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/AudioBackend.h"
#include "sound/FrameClock.h"

namespace ry {

class Mixer;

class SdlBackend final : public AudioBackend {
 public:
  static constexpr int kWantedRate = 48000;
  static constexpr int kWantedFrames = 256;

  struct Opened {
    std::unique_ptr<SdlBackend> backend;  // null when no device opened
    std::string error;                    // why not
    std::vector<std::string> deviceNames;
  };

  // Opens the default output, paused. SDL installs no signal handlers, so Ctrl+C still ends the
  // program.
  static Opened open();
  // Closes the stream (SDL joins its audio thread) and releases SDL's audio.
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  int rate() const { return rate_; }
  int bufferFrames() const { return bufferFrames_; }
  // "audio: driver pulseaudio, 48000 Hz, 2 channels, f32, 256 frames"
  std::string describe() const;

  // Lets the callback render `mixer` (which must outlive this backend) and starts the stream.
  void start(Mixer& mixer);

  std::int64_t frameAt(AudioClock::time_point t) const override;

  // SDL's audio thread.
  void fill(std::uint8_t* stream, int bytes) noexcept;

 private:
  SdlBackend() = default;

  std::uint32_t device_ = 0;
  int rate_ = 0;
  int bufferFrames_ = 0;
  std::string driver_;
  Mixer* mixer_ = nullptr;
  std::unique_ptr<FrameClock> clock_;
};

}  // namespace ry
