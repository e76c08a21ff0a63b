// Records the default sound input through SDL2 into memory and converts it to the PCM format
// the recorder asked for. The recording holds the time from start to stop: what the sound server
// did not deliver (the start, through the monitor of an idle sink) is silence, and Stop waits a
// little for the fragment that holds its own moment.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "export/CaptureDevice.h"
#include "export/CaptureTimeline.h"

namespace ry {

class SdlCaptureDevice : public CaptureDevice {
 public:
  SdlCaptureDevice() = default;
  ~SdlCaptureDevice() override;
  SdlCaptureDevice(const SdlCaptureDevice&) = delete;
  SdlCaptureDevice& operator=(const SdlCaptureDevice&) = delete;

  bool open() override;
  bool setFormat(const PcmFormat& format) override;
  // Fails (and changes nothing) when SDL has no capture device to offer.
  bool start() override;
  bool stop() override;
  bool save(const std::string& path) override;

  bool recording() const { return device_ != 0; }
  // Bytes delivered by SDL so far in the current recording, in SDL's own format.
  std::size_t bytesCaptured() const;
  // The recording in the format set, once stopped.
  const std::vector<std::uint8_t>& recorded() const { return recorded_; }

 private:
  static void SDLCALL receive(void* self, Uint8* data, int length);
  void closeDevice();
  bool convert();

  PcmFormat format_{};
  bool audioInitialised_ = false;
  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec obtained_{};
  bool hasRecording_ = false;
  mutable std::mutex mutex_;  // guards timeline_, which SDL's audio thread fills
  CaptureTimeline timeline_;
  std::vector<std::uint8_t> raw_;  // the timeline's bytes once stopped
  std::vector<std::uint8_t> recorded_;
};

}  // namespace ry
