// The JACK output (jackd2, or PipeWire's JACK service): a client "rytmora" with a stereo master
// pair, optionally a stereo pair per channel, a MIDI input that plays the pads, and a MIDI output
// with the step player's clock. Everything happens in JACK's process callback: the mixer renders
// the period, the steps fall on their frames of JACK's own frame counter (the device clock), a
// note that comes in on frame f of the period starts its pad's voice on frame f of the same
// period, and the clock's messages are written on the frames of the steps they belong to.
//
// An xrun (the server skipped cycles) is counted; the skipped frames are rendered and thrown away
// so that the mixer's frames go on matching JACK's, and no later step moves. A callback that ran
// late reads the next cycle's frame time and catches up a skip that was none; the cycle after it
// shows the mixer ahead of JACK's counter, and the output then gives silence until JACK's frames
// are there again, so the steps and the clock stay on JACK's grid. A server that goes
// away leaves the program running: the loss is handled in one place (onLost), which says so once,
// keeps the mixer running silently at the same rate, and tries the server again at the next play
// or Play (reconnect).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sound/CommandQueue.h"
#include "sound/DeviceClock.h"
#include "sound/DeviceOutput.h"
#include "sound/MidiBytes.h"

struct _jack_client;
struct _jack_port;

namespace ry {

class Mixer;

// What the user chose for the JACK output (the Audio & MIDI dialog, or the environment).
struct JackChoices {
  bool connectMaster = false;  // connect the master pair to the system's playback ports
  bool channelPorts = false;   // a stereo pair per channel besides the master
  bool midiIn = true;          // a MIDI input port playing the pads
  bool clockOut = true;        // a MIDI output port with the clock
  bool followTransport = false;
  bool operator==(const JackChoices&) const = default;
};

// The JACK transport as the process callback last saw it, for the window to follow.
struct TransportSeen {
  bool rolling = false;
  double bpm = 0;  // 0 when the timebase master gives none
  bool operator==(const TransportSeen&) const = default;
};

class JackBackend final : public DeviceOutput {
 public:
  static constexpr int kMaxFrames = 8192;  // the longest period JACK offers
  static constexpr int kChannelPairs = 8;
  static constexpr std::size_t kMidiQueue = 1024;

  struct Opened {
    std::unique_ptr<JackBackend> backend;  // null when no server answered
    std::string error;                     // why not
  };
  // Connects to the running server (never starts one: JackNoStartServer), named by
  // JACK_DEFAULT_SERVER or the default; registers the ports. Not yet active.
  static Opened open(const JackChoices& choices);
  ~JackBackend() override;
  JackBackend(const JackBackend&) = delete;
  JackBackend& operator=(const JackBackend&) = delete;

  int rate() const override { return rate_; }
  int bufferFrames() const override { return period_.load(std::memory_order_relaxed); }
  // "audio: driver jack, 48000 Hz, 2 channels, f32, 256-frame period, client rytmora"
  std::string describe() const override;
  void start(Mixer& mixer) override;
  // After a server loss, tries the server again (at most once a second).
  void wake() override;
  void hold(bool on) override;
  // Whether the JACK client runs (false after a server loss until it is back).
  bool streaming() const override { return !lost_.load(std::memory_order_acquire); }

  AudioClock::time_point deviceNow() const override { return clock_->now(); }
  std::int64_t frameAt(AudioClock::time_point t) const override { return clock_->frameAt(t); }

  std::int64_t xruns() const { return xruns_.load(std::memory_order_relaxed); }
  std::int64_t framesSkipped() const { return framesSkipped_.load(std::memory_order_relaxed); }
  // Frames of silence the output gave while JACK's frame counter caught up with the mixer.
  std::int64_t framesWaited() const { return framesWaited_.load(std::memory_order_relaxed); }
  // Window thread: the MIDI messages that came in (notes, controllers, ...) since the last call.
  std::size_t takeMidi(MidiMessage* out, std::size_t capacity);
  // Window thread: the transport, when it changed since the last call.
  bool takeTransport(TransportSeen& seen);
  // The client's full name ("rytmora", or what the server gave when that was taken).
  const std::string& clientName() const { return clientName_; }

  // JACK's threads.
  int process(std::uint32_t frames) noexcept;
  void onShutdown(const char* reason) noexcept;
  void onXrun() noexcept { xruns_.fetch_add(1, std::memory_order_relaxed); }

 private:
  explicit JackBackend(const JackChoices& choices);
  // Opens the client and registers the ports; false with `error` set when no server answers.
  bool connect(std::string* error);
  // Activates and connects the master pair when asked.
  bool activate(std::string* error);
  void readMidi(std::uint32_t frames, std::int64_t first) noexcept;
  void writeMidi(std::uint32_t frames, std::int64_t first) noexcept;
  void renderSkipped(std::int64_t frames) noexcept;
  // The watcher: reports xruns, handles a server loss (onLost), runs the mixer silently while the
  // server is gone and reconnects when asked.
  void watch();
  void onLost(std::unique_lock<std::mutex>& lock);
  // Says the output is lost while the server calls the client no more, and back when it does.
  void watchCycles();
  void reconnect(std::unique_lock<std::mutex>& lock);

  const JackChoices choices_;
  _jack_client* client_ = nullptr;
  _jack_port* master_[2] = {nullptr, nullptr};
  std::array<_jack_port*, 2 * kChannelPairs> channelPorts_{};
  _jack_port* midiIn_ = nullptr;
  _jack_port* midiOut_ = nullptr;
  std::string clientName_;
  std::string serverName_;
  int rate_ = 0;
  std::atomic<int> period_{0};
  Mixer* mixer_ = nullptr;
  std::unique_ptr<DeviceClock> clock_;

  // Process thread.
  std::vector<float> mix_;
  std::vector<float> channelMix_;
  std::array<float*, kChannelPairs> channelOut_{};
  bool haveFrameTime_ = false;
  std::uint32_t expectedFrameTime_ = 0;  // JACK's frame of the mixer's next frame
  MidiParser parser_;
  MidiClock clockOut_;
  TransportSeen transport_;

  // Shared.
  SpscQueue<MidiMessage, kMidiQueue> midiToWindow_;
  std::atomic<std::int64_t> midiDropped_{0};
  std::atomic<bool> transportChanged_{false};
  std::atomic<bool> transportRolling_{false};
  std::atomic<double> transportBpm_{0};
  std::atomic<std::int64_t> xruns_{0};
  std::atomic<std::int64_t> framesSkipped_{0};
  std::atomic<std::int64_t> framesWaited_{0};
  std::atomic<bool> lost_{false};
  std::atomic<std::int64_t> lastCycleNs_{0};  // AudioClock time of the last process call; 0: none

  std::mutex mutex_;  // the watcher's state; never taken by the process thread
  std::condition_variable wakeWatcher_;
  bool stopping_ = false;
  bool lostSeen_ = false;                     // the watcher has handled the loss
  bool serverSilent_ = false;                 // the watcher said the server does not answer
  std::atomic<bool> reconnectWanted_{false};  // a play asked; set without the lock
  std::string lostReason_;
  AudioClock::time_point lastTry_{};
  std::thread watcher_;
};

}  // namespace ry
