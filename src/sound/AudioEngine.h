// The process's audio: the one mixer plus what drives it (the sound card through SDL2, a silent
// clock when no card opens, a paced thread for timing benchmarks, or offline rendering by hand for
// tests and files).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sound/AudioClock.h"
#include "sound/OutputLink.h"

namespace ry {

class AudioBackend;
class Mixer;
class OfflineBackend;
class OutputTap;
class DeviceOutput;
class JackBackend;
struct JackChoices;
struct PlaySnapshot;

class AudioEngine {
 public:
  // How long after its ideal time a timed play sounds, beyond one device buffer. The window thread
  // calls play a little after the ideal time (timer lateness, a repaint in between: up to about
  // 15 ms); the command must then reach the audio thread before the callback that renders the
  // start frame, which runs up to one buffer ahead of the device's frame count, plus a few
  // milliseconds of callback jitter the frame clock leaves. 30 ms covers all of that with room to
  // spare and is still far below what a listener hears as a delay between the step display and
  // the sound. Offline and paced engines, whose buffers are small or rendered by hand, add no
  // buffer to it.
  static constexpr std::chrono::milliseconds kSchedulingLatency{30};
  static constexpr int kSilentRate = 48000;

  // The user's sound server on a stream of our own (PulseAudio's protocol, which PipeWire speaks
  // too), or SDL2 when no server answers, RYTMORA_AUDIO=sdl asks for it or SDL_AUDIODRIVER names
  // one of its drivers; a silent engine, with a status line that says why, if none opens. The
  // stream stops after `closeWhenIdleFor` without sound; by default after a few seconds on a server
  // or card, never on SDL's test drivers (disk, dummy).
  // JACK is tried first when RYTMORA_AUDIO=jack or `jack` is given (the user's choice), with
  // `jack`'s ports or the defaults; with no JACK server running the usual output opens, and a
  // line on standard error says why.
  static std::unique_ptr<AudioEngine> openDevice(
      std::optional<std::chrono::milliseconds> closeWhenIdleFor = std::nullopt,
      const JackChoices* jack = nullptr);
  // Frames are pulled by hand with renderOffline; frame f sounds at frameZeroTime + f / deviceRate.
  static std::unique_ptr<AudioEngine> offline(int deviceRate = 48000,
                                              AudioClock::time_point frameZeroTime = {});
  // What a paced engine feeds its frame clock for each buffer: the time its thread woke to render
  // it, as SDL's callback sees it, or the time the buffer was due, as a card's exact timestamps
  // would give it.
  enum class PacedClock { kWakeUps, kDueTimes };
  // No sound card: a thread takes buffers of `bufferFrames` exactly at the pace of `deviceRate` on
  // the audio clock and throws them away (they are seen through an output tap).
  static std::unique_ptr<AudioEngine> paced(int deviceRate = 48000, int bufferFrames = 256,
                                            PacedClock clock = PacedClock::kWakeUps);
  // Closes the audio stream, then frees every sample buffer the mixer still holds. Voices that
  // outlive the engine stay valid and silent.
  ~AudioEngine();
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

  bool hasDevice() const { return hasDevice_; }
  const std::string& statusLine() const { return status_; }
  std::vector<std::string> outputDeviceNames() const { return deviceNames_; }
  int deviceRate() const;
  // Frames per device buffer (SDL's obtained size, or the server's queue, which may grow at Play
  // or Stop after dropouts); 0 offline, where the caller chooses.
  int bufferFrames() const { return bufferFrames_; }

  // Offline engines only (others get silence): render `frames` interleaved float stereo frames.
  void renderOffline(float* stereo, int frames);
  std::int64_t framesRendered() const;
  // The time the step clock counts in: advances with the device's frames (the monotonic clock
  // offline and while the output is stopped for idleness).
  AudioClock::time_point deviceNow() const;
  // The output frame of device time `t`, exact.
  std::int64_t frameAt(AudioClock::time_point t) const;
  // How long after its ideal time a timed play sounds on this engine.
  std::chrono::nanoseconds schedulingLatency() const;
  // Whether the output stream is open; a device's stream closes after some seconds of silence.
  bool streaming() const;
  // Whether the output reaches its server or card, and since when (never lost offline, paced or
  // silent); any thread.
  OutputLink::Status outputStatus() const;
  // While held (the transport runs) a device's stream stays open, and opens now if it was closed.
  void holdOutput(bool on);
  // Timed sounds that started late since the last call (see Mixer::takeLateStarts), and the
  // latest of them in milliseconds.
  struct LateSounds {
    std::int64_t count = 0;
    double worstMs = 0;
  };
  LateSounds takeLateSounds();

  // The beat for the step player (see Mixer::publishBeat); Play opens a stream closed for
  // idleness.
  void publishBeat(std::unique_ptr<PlaySnapshot> snapshot);
  // How much later than asked the player started run `run` (the output opened late on Play).
  std::chrono::nanoseconds beatStartDelay(std::uint32_t run) const;

  const std::shared_ptr<Mixer>& mixer() const { return mixer_; }
  // The JACK output when it is the one playing (its MIDI and transport); null otherwise.
  JackBackend* jack() const { return jack_; }
  // Sees every rendered buffer in the audio thread; must outlive the engine.
  void setOutputTap(OutputTap* tap);

 private:
  AudioEngine() = default;
  // A timed play reaches the mixer one device queue ahead of its frame.
  void followDeviceQueue();

  std::shared_ptr<Mixer> mixer_;
  std::unique_ptr<AudioBackend> backend_;
  OfflineBackend* offline_ = nullptr;  // backend_ when offline
  DeviceOutput* device_ = nullptr;     // backend_ on a server or card
  JackBackend* jack_ = nullptr;        // backend_ on JACK
  bool hasDevice_ = false;
  int bufferFrames_ = 0;
  std::string status_;
  std::vector<std::string> deviceNames_;
};

}  // namespace ry
