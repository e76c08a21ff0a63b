// The JACK client. The process callback never locks, allocates or waits; opening, closing, the
// report of xruns and a lost server are the watcher thread's, under the backend's own mutex.
#include "sound/JackBackend.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/transport.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sound/Mixer.h"

namespace ry {

namespace {
constexpr const char* kClientName = "rytmora";
constexpr std::chrono::seconds kRetry{1};
// How often the watcher tries a lost server again by itself, as the server outputs do: a client
// open on a server that is not there fails at once, so trying costs nothing.
constexpr std::chrono::milliseconds kAutoRetry{500};
constexpr std::chrono::milliseconds kWatchEvery{100};
// A running client not called for this long has a server that does not answer (stopped or hung):
// the window's notice says so until cycles come again.
constexpr std::chrono::milliseconds kSilentServer{500};
constexpr std::chrono::seconds kReportEvery{5};
// Frames a loss-free catch-up renders at most after an xrun: beyond it the later steps move (a
// server stopped for seconds), which the xrun report says.
constexpr std::int64_t kLongestCatchUp = 4 * 48000;
constexpr int kSilentFrames = 256;

int processThunk(jack_nframes_t frames, void* self) {
  return static_cast<JackBackend*>(self)->process(frames);
}
void shutdownThunk(jack_status_t, const char* reason, void* self) {
  static_cast<JackBackend*>(self)->onShutdown(reason);
}
int xrunThunk(void* self) {
  static_cast<JackBackend*>(self)->onXrun();
  return 0;
}
// libjack prints its own messages on standard error when no server runs; the status line says it
// in one line instead.
void quietError(const char*) {}

std::string statusText(jack_status_t status) {
  if (status & JackServerFailed) return "no JACK server is running";
  if (status & JackInvalidOption) return "the JACK client's options were refused";
  if (status & JackVersionError) return "the JACK server speaks another protocol version";
  if (status & JackShmFailure) return "no access to the JACK server's shared memory";
  return "the JACK server refused the client";
}
}  // namespace

JackBackend::Opened JackBackend::open(const JackChoices& choices) {
  Opened result;
  std::unique_ptr<JackBackend> backend(new JackBackend(choices));
  if (!backend->connect(&result.error)) return result;
  backend->clock_ = std::make_unique<DeviceClock>(backend->rate_, DeviceClock::Start::kFirstBuffer);
  backend->watcher_ = std::thread([b = backend.get()] { b->watch(); });
  result.backend = std::move(backend);
  return result;
}

JackBackend::JackBackend(const JackChoices& choices)
    : choices_(choices),
      mix_(2 * kMaxFrames),
      channelMix_(2 * static_cast<std::size_t>(kMaxFrames) * kChannelPairs),
      clockOut_(48000) {
  for (int c = 0; c < kChannelPairs; ++c) {
    channelOut_[static_cast<std::size_t>(c)] =
        channelMix_.data() + 2 * static_cast<std::size_t>(kMaxFrames) * static_cast<std::size_t>(c);
  }
}

JackBackend::~JackBackend() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wakeWatcher_.notify_all();
  if (watcher_.joinable()) watcher_.join();
  if (client_) {
    jack_deactivate(client_);
    jack_client_close(client_);
  }
}

bool JackBackend::connect(std::string* error) {
  jack_set_error_function(quietError);
  jack_set_info_function(quietError);
  jack_status_t status{};
  jack_client_t* client = jack_client_open(kClientName, JackNoStartServer, &status);
  jack_set_error_function(nullptr);
  jack_set_info_function(nullptr);
  if (!client) {
    *error = statusText(status);
    return false;
  }
  const int rate = static_cast<int>(jack_get_sample_rate(client));
  const int period = static_cast<int>(jack_get_buffer_size(client));
  if ((rate_ != 0 && rate != rate_) || period > kMaxFrames || rate <= 0) {
    *error = rate_ != 0 && rate != rate_
                 ? "the JACK server runs at " + std::to_string(rate) + " Hz, the program at " +
                       std::to_string(rate_) + " Hz"
                 : "the JACK server's period is longer than " + std::to_string(kMaxFrames);
    jack_client_close(client);
    return false;
  }
  rate_ = rate;
  period_.store(period, std::memory_order_relaxed);
  clientName_ = jack_get_client_name(client);
  const char* server = std::getenv("JACK_DEFAULT_SERVER");
  serverName_ = server && *server ? server : "default";
  const auto audioOut = [client](const std::string& name) {
    return jack_port_register(client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  };
  master_[0] = audioOut("master_left");
  master_[1] = audioOut("master_right");
  bool ok = master_[0] && master_[1];
  if (choices_.channelPorts) {
    for (int c = 0; c < kChannelPairs; ++c) {
      const std::string name = "channel" + std::to_string(c + 1);
      channelPorts_[static_cast<std::size_t>(2 * c)] = audioOut(name + "_left");
      channelPorts_[static_cast<std::size_t>(2 * c + 1)] = audioOut(name + "_right");
      ok = ok && channelPorts_[static_cast<std::size_t>(2 * c)] &&
           channelPorts_[static_cast<std::size_t>(2 * c + 1)];
    }
  }
  if (choices_.midiIn) {
    midiIn_ = jack_port_register(client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    ok = ok && midiIn_;
  }
  if (choices_.clockOut) {
    midiOut_ = jack_port_register(client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    ok = ok && midiOut_;
  }
  if (!ok) {
    *error = "the JACK server refused the client's ports";
    jack_client_close(client);
    return false;
  }
  jack_set_process_callback(client, processThunk, this);
  jack_set_xrun_callback(client, xrunThunk, this);
  jack_on_info_shutdown(client, shutdownThunk, this);
  client_ = client;
  clockOut_ = MidiClock(rate_);
  return true;
}

bool JackBackend::activate(std::string* error) {
  haveFrameTime_ = false;
  parser_.reset();
  if (jack_activate(client_) != 0) {
    *error = "the JACK server did not activate the client";
    return false;
  }
  if (choices_.connectMaster) {
    const char** playback = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                           JackPortIsPhysical | JackPortIsInput);
    for (int i = 0; playback && playback[i] && i < 2; ++i) {
      jack_connect(client_, jack_port_name(master_[i]), playback[i]);
    }
    if (playback) jack_free(playback);
  }
  return true;
}

std::string JackBackend::describe() const {
  return "audio: driver jack, " + std::to_string(rate_) + " Hz, 2 channels, f32, " +
         std::to_string(bufferFrames()) + "-frame period, client " + clientName_ + " on server " +
         serverName_;
}

void JackBackend::start(Mixer& mixer) {
  std::unique_lock lock(mutex_);
  mixer_ = &mixer;  // published to the process thread by jack_activate
  std::string error;
  if (!activate(&error)) {
    std::fprintf(stderr, "audio: %s\n", error.c_str());
    lostReason_ = error;
    lost_.store(true, std::memory_order_release);
    lock.unlock();
    wakeWatcher_.notify_all();
  }
}

void JackBackend::wake() {
  if (!lost_.load(std::memory_order_acquire)) return;
  // Without the watcher's lock: it holds it while it opens a client, which a hung server may make
  // slow, and the window must not wait for that.
  reconnectWanted_.store(true, std::memory_order_release);
  wakeWatcher_.notify_all();
}

void JackBackend::hold(bool on) {
  if (on) wake();
}

std::size_t JackBackend::takeMidi(MidiMessage* out, std::size_t capacity) {
  std::size_t n = 0;
  while (n < capacity && midiToWindow_.pop(out[n])) ++n;
  return n;
}

bool JackBackend::takeTransport(TransportSeen& seen) {
  if (!transportChanged_.exchange(false, std::memory_order_acquire)) return false;
  seen.rolling = transportRolling_.load(std::memory_order_relaxed);
  seen.bpm = transportBpm_.load(std::memory_order_relaxed);
  return true;
}

// --- Process thread ---

void JackBackend::onShutdown(const char* reason) noexcept {
  // JACK's thread: the client is dead; the watcher closes it and carries on (onLost).
  lost_.store(true, std::memory_order_release);
  (void)reason;
  wakeWatcher_.notify_all();
}

void JackBackend::readMidi(std::uint32_t frames, std::int64_t first) noexcept {
  void* buffer = jack_port_get_buffer(midiIn_, frames);
  const std::uint32_t count = jack_midi_get_event_count(buffer);
  for (std::uint32_t i = 0; i < count; ++i) {
    jack_midi_event_t event;
    if (jack_midi_event_get(&event, buffer, i) != 0) continue;
    const std::int64_t frame = first + std::min<std::uint32_t>(event.time, frames - 1);
    parser_.feed(event.buffer, event.size, [&](const MidiMessage& m) {
      if (m.status >= 0xF8) return;  // real time: the program follows no external clock
      if (m.noteOn()) mixer_->playNoteAt(m.data1, static_cast<float>(m.data2) / 127.0f, frame);
      if (!midiToWindow_.push(m)) midiDropped_.fetch_add(1, std::memory_order_relaxed);
    });
  }
}

void JackBackend::writeMidi(std::uint32_t frames, std::int64_t first) noexcept {
  void* buffer = jack_port_get_buffer(midiOut_, frames);
  jack_midi_clear_buffer(buffer);
  std::array<MidiOutEvent, 64> events;
  for (;;) {
    const std::size_t n = clockOut_.emitUntil(first + frames, events.data(), events.size());
    for (std::size_t i = 0; i < n; ++i) {
      const MidiOutEvent& e = events[i];
      const auto at =
          static_cast<jack_nframes_t>(std::clamp<std::int64_t>(e.frame - first, 0, frames - 1));
      jack_midi_event_write(buffer, at, e.bytes.data(), e.size);
    }
    if (n < events.size()) break;
  }
}

void JackBackend::renderSkipped(std::int64_t frames) noexcept {
  // The skipped cycles are rendered and dropped, so the mixer's frames stay JACK's frames. Their
  // clock messages go out late, on the first frame of this cycle: a follower counts pulses, and
  // one lost would put it a pulse behind for good.
  while (frames > 0) {
    const int n = static_cast<int>(std::min<std::int64_t>(frames, kMaxFrames));
    const std::int64_t first = mixer_->framesRendered();
    clock_->onBuffer(AudioClock::now(), first, n);
    mixer_->render(mix_.data(), n, *clock_);
    BeatMark marks[StepPlayer::kMaxMarks];
    const std::size_t count = mixer_->stepPlayer().takeMarks(marks, StepPlayer::kMaxMarks);
    for (std::size_t i = 0; i < count; ++i) clockOut_.take(marks[i]);
    frames -= n;
  }
}

int JackBackend::process(std::uint32_t frames) noexcept {
  lastCycleNs_.store(toNanoseconds(AudioClock::now()), std::memory_order_relaxed);
  const int n = static_cast<int>(std::min<std::uint32_t>(frames, kMaxFrames));
  period_.store(n, std::memory_order_relaxed);
  float* outs[2] = {static_cast<float*>(jack_port_get_buffer(master_[0], frames)),
                    static_cast<float*>(jack_port_get_buffer(master_[1], frames))};
  if (!mixer_) {
    std::fill_n(outs[0], frames, 0.0f);
    std::fill_n(outs[1], frames, 0.0f);
    return 0;
  }
  // JACK's frame counter is the device clock: the mixer's next frame belongs to JACK's frame
  // expectedFrameTime_, and each cycle puts them together again. Cycles the server skipped are
  // rendered and dropped first. A frame time behind the mixer means an earlier cycle read the
  // counter late (its callback ran after the next cycle had begun, so it caught up a skip that
  // was none): the mixer waits those frames out in silence, rather than staying ahead for good.
  const std::uint32_t frameTime = jack_last_frame_time(client_);
  int wait = 0;
  if (haveFrameTime_) {
    const auto gap = static_cast<std::int32_t>(frameTime - expectedFrameTime_);
    if (gap > kLongestCatchUp || gap < -kLongestCatchUp) {
      expectedFrameTime_ = frameTime;  // a server stopped for seconds: the later steps move
    } else if (gap > 0) {
      renderSkipped(gap);
      framesSkipped_.fetch_add(gap, std::memory_order_relaxed);
      expectedFrameTime_ = frameTime;
    } else if (gap < 0) {
      wait = static_cast<int>(std::min<std::int32_t>(-gap, n));
      framesWaited_.fetch_add(wait, std::memory_order_relaxed);
    }
  } else {
    expectedFrameTime_ = frameTime;
  }
  haveFrameTime_ = true;
  const int rendered = n - wait;
  expectedFrameTime_ += static_cast<std::uint32_t>(rendered);

  if (choices_.followTransport) {
    jack_position_t position;
    const jack_transport_state_t state = jack_transport_query(client_, &position);
    TransportSeen now;
    now.rolling = state == JackTransportRolling || state == JackTransportStarting;
    now.bpm = (position.valid & JackPositionBBT) ? position.beats_per_minute : 0.0;
    if (!(now == transport_)) {
      transport_ = now;
      transportRolling_.store(now.rolling, std::memory_order_relaxed);
      transportBpm_.store(now.bpm, std::memory_order_relaxed);
      transportChanged_.store(true, std::memory_order_release);
    }
  }

  // The mixer's frame of this cycle's first frame: `wait` frames before the next one it renders.
  const std::int64_t first = mixer_->framesRendered() - wait;
  if (midiIn_) readMidi(frames, first);
  std::fill_n(outs[0], wait, 0.0f);
  std::fill_n(outs[1], wait, 0.0f);
  if (rendered > 0) {
    clock_->onBuffer(AudioClock::now(), first + wait, rendered);
    mixer_->setChannelOutputs(choices_.channelPorts ? channelOut_.data() : nullptr);
    mixer_->render(mix_.data(), rendered, *clock_);
  }
  for (int k = 0; k < rendered; ++k) {
    outs[0][wait + k] = mix_[static_cast<std::size_t>(2 * k)];
    outs[1][wait + k] = mix_[static_cast<std::size_t>(2 * k + 1)];
  }
  if (choices_.channelPorts) {
    for (std::size_t p = 0; p < channelPorts_.size(); ++p) {
      auto* out = static_cast<float*>(jack_port_get_buffer(channelPorts_[p], frames));
      const float* own = channelOut_[p / 2];
      std::fill_n(out, wait, 0.0f);
      for (int k = 0; k < rendered; ++k) out[wait + k] = own[2 * k + (p % 2)];
    }
  }
  BeatMark marks[StepPlayer::kMaxMarks];
  const std::size_t count = mixer_->stepPlayer().takeMarks(marks, StepPlayer::kMaxMarks);
  for (std::size_t i = 0; i < count; ++i) clockOut_.take(marks[i]);
  if (midiOut_) writeMidi(frames, first);
  return 0;
}

// --- The watcher ---

void JackBackend::watch() {
  std::int64_t reportedXruns = 0;
  auto lastReport = AudioClock::time_point{};
  std::vector<float> silent(2 * kSilentFrames);
  std::unique_lock lock(mutex_);
  auto nextSilent = AudioClock::now();
  while (!stopping_) {
    if (lost_.load(std::memory_order_acquire) && !lostSeen_) onLost(lock);
    if (lostSeen_ && (reconnectWanted_.load(std::memory_order_acquire) ||
                      AudioClock::now() - lastTry_ >= kAutoRetry))
      reconnect(lock);
    if (lostSeen_ && mixer_) {
      // While the server is gone the mixer runs on here at its rate, silently, so voices start and
      // end and the beat goes on as with a device.
      const auto now = AudioClock::now();
      if (now >= nextSilent) {
        clock_->onBuffer(now, mixer_->framesRendered(), kSilentFrames);
        mixer_->render(silent.data(), kSilentFrames, *clock_);
        BeatMark marks[StepPlayer::kMaxMarks];
        (void)mixer_->stepPlayer().takeMarks(marks, StepPlayer::kMaxMarks);
        nextSilent += std::chrono::nanoseconds(1'000'000'000LL * kSilentFrames / rate_);
        if (now - nextSilent > std::chrono::milliseconds(100)) nextSilent = now;
      }
      wakeWatcher_.wait_until(lock, nextSilent);
      continue;
    }
    watchCycles();
    const std::int64_t x = xruns_.load(std::memory_order_relaxed);
    // One line at most every few seconds: a loaded machine can have many a second.
    if (x != reportedXruns && AudioClock::now() - lastReport >= kReportEvery) {
      lastReport = AudioClock::now();
      std::fprintf(stderr,
                   "audio: the JACK server reported %lld xrun(s) so far; %lld skipped frames "
                   "were caught up and %lld waited out, no later step moved\n",
                   static_cast<long long>(x),
                   static_cast<long long>(framesSkipped_.load(std::memory_order_relaxed)),
                   static_cast<long long>(framesWaited_.load(std::memory_order_relaxed)));
      reportedXruns = x;
    }
    wakeWatcher_.wait_for(lock, kWatchEvery);
  }
}

void JackBackend::watchCycles() {
  // A server stopped or hung keeps the client but calls it no more: nothing plays, and the mixer
  // waits with it (the first cycle after catches the skipped frames up, so the beat stays on its
  // grid). The notice shows while no cycle comes.
  const std::int64_t last = lastCycleNs_.load(std::memory_order_relaxed);
  if (last == 0) return;  // not called yet: no stream to miss
  const auto since = AudioClock::now() - fromNanoseconds(last);
  if (!serverSilent_ && since >= kSilentServer) {
    serverSilent_ = true;
    std::fprintf(stderr, "audio: output lost: the JACK server does not answer\n");
    link_.lost("the JACK server does not answer");
  } else if (serverSilent_ && since < kSilentServer) {
    serverSilent_ = false;
    std::fprintf(stderr, "audio: output back: the JACK server answers again\n");
    link_.back();
  }
}

void JackBackend::onLost(std::unique_lock<std::mutex>& lock) {
  (void)lock;
  // The one place a lost server is handled: the dead client is closed, the mixer goes on silently
  // (watch), and the next play or Play tries the server again.
  if (client_) {
    jack_client_close(client_);
    client_ = nullptr;
  }
  clock_->suspend(AudioClock::now());
  lostSeen_ = true;
  serverSilent_ = false;
  lastCycleNs_.store(0, std::memory_order_relaxed);
  reconnectWanted_.store(false, std::memory_order_relaxed);
  lastTry_ = AudioClock::now();
  std::fprintf(stderr,
               "audio: output lost: the JACK server stopped; running silently until it is back\n");
  // The window's notice follows the link, as for the other outputs. The link has no mixer to
  // stand in with (start never attaches one): the watcher runs the mixer on itself, because it
  // also takes the step player's marks and reconnects.
  link_.lost(lostReason_.empty() ? "the JACK server stopped" : lostReason_);
}

void JackBackend::reconnect(std::unique_lock<std::mutex>& lock) {
  (void)lock;
  // A play asks at most once a second; the watcher itself every kAutoRetry.
  const bool asked = reconnectWanted_.exchange(false, std::memory_order_acq_rel);
  const auto now = AudioClock::now();
  if (now - lastTry_ < (asked ? std::chrono::milliseconds(kRetry) : kAutoRetry)) return;
  lastTry_ = now;
  std::string error;
  if (!connect(&error) || !activate(&error)) {
    if (client_) {
      jack_client_close(client_);
      client_ = nullptr;
    }
    if (asked) std::fprintf(stderr, "audio: the JACK server is still gone (%s)\n", error.c_str());
    return;
  }
  lostSeen_ = false;
  lostReason_.clear();
  lost_.store(false, std::memory_order_release);
  std::fprintf(stderr, "audio: output back: %s\n", describe().substr(7).c_str());
  link_.back();
}

}  // namespace ry
