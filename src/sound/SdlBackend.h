// The sound card through SDL2: float32 stereo, 1024-frame buffers or the device's nearest,
// rendered by the mixer in SDL's audio callback. Time is counted on the device's frames (see
// DeviceClock). When nothing has sounded for a few seconds the stream is closed, so neither the
// program nor the sound server wakes for buffers of silence; the next play opens it again.
// When SDL reports the device gone (its server restarted, the card was unplugged) the output says
// so through its link (OutputLink), whose stand-in renders the mixer meanwhile, and opens the
// device again, first after kFirstRetry and then at twice the wait each time, up to kLongestRetry,
// starting SDL's audio afresh where a driver keeps its dead connection to the server.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sound/DeviceClock.h"
#include "sound/DeviceOutput.h"

namespace ry {

class Mixer;

class SdlBackend final : public DeviceOutput {
 public:
  static constexpr int kWantedRate = 48000;
  // A server's buffer of 256 frames (5.3 ms) underruns whenever a wake-up is 3 ms late on a busy
  // machine, and every underrun shifts all later sound; 1024 frames (21 ms) did not underrun in
  // minutes of play on PulseAudio or PipeWire, and a pad still sounds within two buffers.
  static constexpr int kWantedFrames = 1024;
  // Silence this long closes the stream (on a server or card).
  static constexpr std::chrono::milliseconds kIdleAfter{3000};
  static constexpr std::chrono::milliseconds kFirstRetry{100};
  static constexpr std::chrono::milliseconds kLongestRetry{1000};

  struct Opened {
    std::unique_ptr<SdlBackend> backend;  // null when no device opened
    std::string error;                    // why not
    std::vector<std::string> deviceNames;
  };

  // Opens the default output, paused. SDL installs no signal handlers, so Ctrl+C still ends the
  // program. The stream closes after `closeWhenIdleFor` of silence; without it, after kIdleAfter
  // except on SDL's test drivers.
  static Opened open(std::optional<std::chrono::milliseconds> closeWhenIdleFor = std::nullopt);
  // Closes the stream (SDL joins its audio thread) and releases SDL's audio.
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  int rate() const override { return rate_; }
  int bufferFrames() const override { return bufferFrames_; }
  // "audio: driver pulseaudio, 48000 Hz, 2 channels, f32, 1024 frames"
  std::string describe() const override;
  void start(Mixer& mixer) override;
  // Opens the stream again if it was closed for idleness.
  void wake() override;
  void hold(bool on) override;
  // Whether the stream is open (it closes when idle).
  bool streaming() const override;

  AudioClock::time_point deviceNow() const override { return clock_->now(); }
  std::int64_t frameAt(AudioClock::time_point t) const override { return clock_->frameAt(t); }

  // SDL's audio thread.
  void fill(std::uint8_t* stream, int bytes) noexcept;

 private:
  SdlBackend() = default;
  // With mutex_ held.
  bool openStream(bool first, std::string* error);
  void closeStream();
  // The thread that closes the stream when it has been idle, and follows the device's link.
  void watchIdle();
  // With mutex_ held, on the watch thread: notices a device SDL gave up, and opens it again while
  // lost. True while lost (the idle rules wait).
  bool followDevice();

  std::uint32_t device_ = 0;
  int rate_ = 0;
  int bufferFrames_ = 0;
  std::string driver_;
  Mixer* mixer_ = nullptr;
  std::unique_ptr<DeviceClock> clock_;
  // SDL's test drivers (disk, dummy) stand for a card and are kept running by default: the disk
  // driver would start its file again on every reopen.
  bool closesWhenIdle_ = false;
  std::chrono::milliseconds idleAfter_ = kIdleAfter;

  mutable std::mutex mutex_;  // the stream's state; never taken by the audio thread
  std::condition_variable stopWatching_;
  bool streaming_ = false;
  bool stopping_ = false;
  bool held_ = false;
  AudioClock::time_point lastFailedOpen_{};
  AudioClock::time_point nextTry_{};  // while lost
  std::chrono::milliseconds retryAfter_ = kFirstRetry;
  std::thread idleWatch_;
};

}  // namespace ry
