// The sound server's own stream (PulseAudio, or PipeWire through its PulseAudio service): float32
// stereo at 48 kHz, rendered by the mixer whenever the server asks for more, in small requests
// that keep its queue full. Through SDL the queue was refilled only one whole 1024-frame buffer at
// a time, so it ran nearly dry before every refill and underran on a late wake-up; here the server
// asks for a few milliseconds at a time and a wake-up must be a whole queue late to underrun.
// When nothing has sounded for a few seconds the stream stops (the server stops asking for
// buffers and its sink may sleep) and the next play starts it without waiting for it. On
// PulseAudio the stream is closed: a corked one would keep the sink waking at the stream's short
// latency (1.4 % of a core for the server, measured on a null sink), and a new one is made within
// a millisecond; its first request, which fills the queue before the sink takes any of it, gets
// silence, and the next one renders the sound. PipeWire's PulseAudio layer takes 10 to 60 ms to
// make a stream and pauses a corked one at no cost, so there it is corked and uncorked, and the
// first sound comes as soon as while running. Time is counted on the frames the server takes
// from the first mixed buffer on (see DeviceClock). A machine that wakes the program or the server
// late makes the queue run dry; after such a dropout the queue is doubled, up to
// kLongestGrownQueueFrames, at the next Play, Stop or pad while the transport is stopped, so that
// no step of a running pattern moves.
// When the server goes (it restarts, or is not there yet at start), the stream ends or the sink is
// suspended, the output reports it through its link (OutputLink), whose stand-in renders the mixer
// meanwhile, and the idle watch connects again, first after kFirstRetry and then at twice the wait
// each time, up to kLongestRetry. With the transport running the new stream opens at once; idle,
// the next play opens it.
#pragma once

#include <atomic>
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

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_operation;
struct pa_buffer_attr;

namespace ry {

class WaitDeadline;

class PulseBackend final : public DeviceOutput {
 public:
  static constexpr int kRate = 48000;
  // What the server is asked to keep queued (its sink's latency included), and how much it asks
  // for at a time. RYTMORA_AUDIO_QUEUE_MS replaces the queue: a machine that often wakes the
  // program late needs a longer one. (libpulse lets PULSE_LATENCY_MSEC replace it too, but then
  // also turns prebuffering back on, so that steps after a dropout move.)
  static constexpr int kQueueFrames = 1024;
  static constexpr int kRequestFrames = 256;
  static constexpr int kShortestQueueMs = 5;
  static constexpr int kLongestQueueMs = 500;

  // The queue in frames that RYTMORA_AUDIO_QUEUE_MS's `text` asks for: whole milliseconds from
  // kShortestQueueMs to kLongestQueueMs; nothing for any other text.
  static std::optional<int> queueFramesFrom(const char* text);
  // Where the queue grows to after dropouts (64 ms: a pad still sounds within about 30 ms).
  // A queue set with RYTMORA_AUDIO_QUEUE_MS stays as the user set it.
  static constexpr int kLongestGrownQueueFrames = 3072;
  // The queue to ask for after a dropout with `asked` frames asked: twice as long, at most
  // kLongestGrownQueueFrames; `asked` itself once there.
  static int grownQueueFrames(int asked);
  // Whether the server named `serverName` (as its server info gives it) pauses a corked stream at
  // no cost, so that an idle stream is corked there instead of closed: PipeWire's PulseAudio layer
  // ("PulseAudio (on PipeWire 0.3.65)"), not PulseAudio itself ("pulseaudio").
  static bool corksWhenIdle(const char* serverName);
  // Silence this long stops the stream (closes or corks it).
  static constexpr std::chrono::milliseconds kIdleAfter{3000};

  struct Opened {
    std::unique_ptr<PulseBackend> backend;  // null when no server answered
    std::string error;                      // why not
    std::vector<std::string> deviceNames;   // the server's sinks, as it describes them
  };

  // How soon a lost server or stream is tried again, and the longest wait between tries.
  static constexpr std::chrono::milliseconds kFirstRetry{100};
  static constexpr std::chrono::milliseconds kLongestRetry{1000};

  // Connects to the user's server (never starts one) and opens a corked stream on its default
  // sink. The stream stops after `closeWhenIdleFor` of silence, kIdleAfter by default. With
  // `waitForServer`, a server that does not answer still gives a backend, lost until it does.
  static Opened open(std::optional<std::chrono::milliseconds> closeWhenIdleFor = std::nullopt,
                     bool waitForServer = false);
  // Ends the stream, the connection and the server's thread.
  ~PulseBackend() override;
  PulseBackend(const PulseBackend&) = delete;
  PulseBackend& operator=(const PulseBackend&) = delete;

  int rate() const override { return kRate; }
  // The queue the server granted: a timed play must reach the mixer that far ahead. It changes
  // only on the window thread, in hold() or wake().
  int bufferFrames() const override { return queueFrames_; }
  // "audio: driver pulseaudio-native, 48000 Hz, 2 channels, f32, 1024-frame queue, ..."
  std::string describe() const override;
  void start(Mixer& mixer) override;
  // Starts the stream again if it stopped for idleness. While the transport is stopped, also
  // where the queue grows after a dropout.
  void wake() override;
  // Also where the queue grows after a dropout: at Play and Stop no step is on its way, so the
  // longer lead moves none of them.
  void hold(bool on) override;
  // Whether the stream runs.
  bool streaming() const override;

  AudioClock::time_point deviceNow() const override { return clock_->now(); }
  std::int64_t frameAt(AudioClock::time_point t) const override { return clock_->frameAt(t); }

  // Times the server ran out of our sound since the stream opened (any thread).
  std::int64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }

 private:
  PulseBackend() = default;
  // The server's thread, with its lock held.
  static void onContextState(pa_context* context, void* self);
  static void onStreamState(pa_stream* stream, void* self);
  static void onWrite(pa_stream* stream, std::size_t bytes, void* self);
  static void onUnderflow(pa_stream* stream, void* self);
  static void onSuspended(pa_stream* stream, void* self);
  static void onMoved(pa_stream* stream, void* self);
  // With the server's lock held: a new context, connecting; false if it failed at once.
  bool connectContext();
  // With the server's lock held, once started: the output can render nothing (see OutputLink).
  void outputLost(const char* why);
  // Idle watch, with the server's lock held: connects again after a loss. True while the output
  // is lost (the idle rules wait).
  bool followServer(bool heldNow);
  void askServerInfo();
  // Waits for the operation with the loop's lock held, until the opening's deadline at most.
  void finish(pa_operation* operation, const WaitDeadline& deadline);
  // With the loop's lock held: what the server granted, for the window thread to follow; said on
  // standard error when it `grown` after a dropout.
  void takeGrantedQueue(bool grown);
  // Window thread: takes up the queue the server granted (queueFrames_ changes only here).
  void followGrantedQueue();
  void render(std::size_t bytes) noexcept;
  // Writes up to `bytes` of silence to the stream; what it wrote.
  std::size_t writeSilence(std::size_t bytes) noexcept;
  static void raiseThreadPriority() noexcept;
  // With the server's lock held. The stream opens corked and starts once its first request is
  // written and the mixer is there; when idle it is closed, or corked where that costs nothing
  // (see corksWhenIdle).
  bool openStream();
  void dropStream();
  void closeStream();
  // Idle on a server where a corked stream costs nothing, and awake again.
  void pauseStream();
  void resumeStream();
  // How long device time goes on after a start before it waits for the first mixed buffer: a
  // timed play, which reaches the mixer a queue and more ahead of its frame, still makes it.
  std::chrono::nanoseconds startGrace() const;
  void watchIdle();
  // Idle watch, with the server's lock held: a running stream the server stopped asking for
  // sound is lost and replaced.
  void watchStall();
  // Window thread: asks the running stream for a longer queue if a dropout wants one.
  void growQueueIfWanted();
  bool held();
  pa_buffer_attr bufferAttr() const;

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  Mixer* mixer_ = nullptr;
  std::unique_ptr<DeviceClock> clock_;
  int askedQueueFrames_ = kQueueFrames;
  int queueFrames_ = kQueueFrames;
  int requestFrames_ = kRequestFrames;
  // Set on the server's thread when a queue is granted; followed by the window thread.
  std::atomic<int> grantedQueueFrames_{kQueueFrames};
  std::atomic<int> grantedRequestFrames_{kRequestFrames};
  std::chrono::milliseconds idleAfter_ = kIdleAfter;
  std::atomic<std::int64_t> underruns_{0};
  bool queueAdapts_ = true;                 // no queue set by the user
  std::atomic<bool> queueTooShort_{false};  // a dropout since the queue last grew, and it can

  // Under the server's lock: the stream opened corked and has not been written to yet.
  bool corked_ = true;
  // Under the server's lock: the stream's first request, which fills the queue, was answered.
  bool primed_ = false;
  // Set once at open: the server pauses a corked stream at no cost (PipeWire).
  bool corkWhenIdle_ = false;
  // Under the server's lock: the stream sleeps corked for idleness.
  bool idleCorked_ = false;
  bool priorityTried_ = false;  // the server's thread
  // Under the server's lock: the next try after a loss, and the wait after it.
  AudioClock::time_point nextTry_{};
  std::chrono::milliseconds retryAfter_ = kFirstRetry;
  bool serverInfoAsked_ = false;
  // Under the server's lock: the last request for sound (or the stream's start), and whether the
  // server stopped asking; a stalled server is probed with a new stream, playing or not, and is
  // back at that stream's first request.
  AudioClock::time_point lastRequest_{};
  bool stalled_ = false;
  std::atomic<bool> streaming_{false};

  std::mutex mutex_;  // held_ and the idle watch; never taken by the server's thread
  std::condition_variable stopWatching_;
  bool held_ = false;
  bool stopping_ = false;
  std::thread idleWatch_;
};

}  // namespace ry
