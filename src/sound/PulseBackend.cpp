// The server's stream through libpulse's threaded main loop. Its write requests run on the loop's
// thread with the loop's lock held: they count the frames, render and write, nothing else. Opening
// and closing the stream take the same lock, from the window thread (to wake) or the idle watch
// (to close).
#include "sound/PulseBackend.h"

#include <pulse/pulseaudio.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "sound/Mixer.h"

namespace ry {

namespace {
constexpr std::size_t kFrameBytes = 2 * sizeof(float);
constexpr std::chrono::milliseconds kIdleCheck{100};
// How long device time waits for a starting stream's first mixed buffer before it goes on without
// it: past the two seconds of silence an idle null sink renders ahead, which PulseAudio takes back
// only in part when a stream arrives.
constexpr std::chrono::milliseconds kLongestStartWait{2500};
// The longest the opening waits for the server (one that answers does within a few tens of
// milliseconds): a window shows within a second of its start even when the server hangs. An
// opening cut short leaves the output lost until the server answers, which the idle watch sees.
constexpr std::chrono::milliseconds kOpenWait{250};
// A running stream is asked for sound every few milliseconds; this long without a request (far
// longer than any queue, so the sound is out already), the server has stopped (SIGSTOP, a hang):
// the output is lost, and its stream is made anew, since a stream that lived through a stall may
// never be asked again (PipeWire's PulseAudio layer).
constexpr std::chrono::milliseconds kStallAfter{500};
// Below the servers' own threads (PulseAudio takes 5 by default, PipeWire 88), which must never
// wait for ours.
constexpr int kThreadPriority = 3;

// The loop's lock for a scope.
class LoopLock {
 public:
  explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

std::uint32_t bytesOf(int frames) {
  return static_cast<std::uint32_t>(frames * kFrameBytes);
}

void forget(pa_operation* operation) {
  if (operation) pa_operation_unref(operation);
}
}  // namespace

// With the loop's lock held: an end for the waits of one opening. A server that stopped (SIGSTOP,
// a machine swapping) takes the connection and never answers; the loop's thread wakes the waiter
// at the deadline, so that no wait of the window thread lasts longer.
class WaitDeadline {
 public:
  WaitDeadline(pa_threaded_mainloop* loop, std::chrono::milliseconds after)
      : api_(pa_threaded_mainloop_get_api(loop)), end_(AudioClock::now() + after) {
    timeval at{};
    pa_gettimeofday(&at);
    pa_timeval_add(&at, static_cast<pa_usec_t>(
                            std::chrono::duration_cast<std::chrono::microseconds>(after).count()));
    event_ = api_->time_new(
        api_, &at,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* loop) {
          pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
        },
        loop);
  }
  ~WaitDeadline() {
    if (event_) api_->time_free(event_);
  }
  WaitDeadline(const WaitDeadline&) = delete;
  WaitDeadline& operator=(const WaitDeadline&) = delete;
  bool passed() const { return AudioClock::now() >= end_; }

 private:
  pa_mainloop_api* api_;
  pa_time_event* event_ = nullptr;
  AudioClock::time_point end_;
};

namespace {
// With the loop's lock held: waits for the state callbacks until `state()` is `ready`; false once
// it is no longer `good` (the server refused or went away) or the deadline passed.
template <typename GetState, typename State, typename Good>
bool waitUntil(pa_threaded_mainloop* loop, GetState state, State ready, Good good,
               const WaitDeadline& deadline) {
  for (State now = state(); now != ready; now = state()) {
    if (!good(now) || deadline.passed()) return false;
    pa_threaded_mainloop_wait(loop);
  }
  return true;
}
}  // namespace

std::optional<int> PulseBackend::queueFramesFrom(const char* text) {
  if (text == nullptr) return std::nullopt;
  const std::string_view digits(text);
  int ms = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), ms);
  if (error != std::errc() || end != digits.data() + digits.size() || ms < kShortestQueueMs ||
      ms > kLongestQueueMs)
    return std::nullopt;
  return ms * (kRate / 1000);
}

int PulseBackend::grownQueueFrames(int asked) {
  return std::max(asked, std::min(2 * asked, kLongestGrownQueueFrames));
}

bool PulseBackend::corksWhenIdle(const char* serverName) {
  return serverName != nullptr &&
         std::string_view(serverName).find("on PipeWire") != std::string_view::npos;
}

PulseBackend::Opened PulseBackend::open(std::optional<std::chrono::milliseconds> closeWhenIdleFor,
                                        bool waitForServer) {
  Opened result;
  std::unique_ptr<PulseBackend> b(new PulseBackend);
  if (closeWhenIdleFor) b->idleAfter_ = *closeWhenIdleFor;
  if (const auto frames = queueFramesFrom(std::getenv("RYTMORA_AUDIO_QUEUE_MS"))) {
    b->askedQueueFrames_ = *frames;
    b->queueAdapts_ = false;
  }
  b->loop_ = pa_threaded_mainloop_new();
  if (!b->loop_) {
    result.error = "cannot make libpulse's main loop";
    return result;
  }
  if (pa_threaded_mainloop_start(b->loop_) < 0) {
    result.error = "cannot start libpulse's main loop";
    return result;
  }
  LoopLock lock(b->loop_);
  const WaitDeadline deadline(b->loop_, kOpenWait);
  const auto contextState = [&] { return pa_context_get_state(b->context_); };
  const auto streamState = [&] { return pa_stream_get_state(b->stream_); };
  // Never starts a server: without one the program uses SDL's drivers, or waits for one.
  const bool connecting = b->connectContext();
  const bool answered =
      connecting && waitUntil(
                        b->loop_, contextState, PA_CONTEXT_READY,
                        [](pa_context_state_t s) { return PA_CONTEXT_IS_GOOD(s) != 0; }, deadline);
  if (answered) {
    struct Sinks {
      PulseBackend* self;
      std::vector<std::string>* names;
    } sinks{b.get(), &result.deviceNames};
    b->finish(pa_context_get_sink_info_list(
                  b->context_,
                  [](pa_context*, const pa_sink_info* info, int last, void* user) {
                    auto* s = static_cast<Sinks*>(user);
                    if (last == 0 && info)
                      s->names->emplace_back(info->description ? info->description : info->name);
                    if (last != 0) pa_threaded_mainloop_signal(s->self->loop_, 0);
                  },
                  &sinks),
              deadline);
    b->finish(pa_context_get_server_info(
                  b->context_,
                  [](pa_context*, const pa_server_info* info, void* self) {
                    auto* backend = static_cast<PulseBackend*>(self);
                    backend->corkWhenIdle_ = info && corksWhenIdle(info->server_name);
                    pa_threaded_mainloop_signal(backend->loop_, 0);
                  },
                  b.get()),
              deadline);
    b->serverInfoAsked_ = true;
  }
  const bool opened = answered && b->openStream() &&
                      waitUntil(
                          b->loop_, streamState, PA_STREAM_READY,
                          [](pa_stream_state_t s) { return PA_STREAM_IS_GOOD(s) != 0; }, deadline);
  // Still connecting or opening at the deadline: the server is there but does not answer. The
  // program goes on with it lost, as with a server not there yet, and the idle watch takes it up
  // once it answers (the window must not wait for it).
  const bool hung = !opened && deadline.passed() && b->context_ &&
                    PA_CONTEXT_IS_GOOD(pa_context_get_state(b->context_)) != 0 &&
                    (!b->stream_ || PA_STREAM_IS_GOOD(pa_stream_get_state(b->stream_)) != 0);
  if (!opened) {
    result.error = hung          ? "the sound server does not answer"
                   : b->context_ ? pa_strerror(pa_context_errno(b->context_))
                                 : "no libpulse context";
    if (!waitForServer && !hung) return result;
    b->dropStream();
    b->link_.lost(hung       ? "the sound server does not answer"
                  : answered ? "the sound server has no output"
                             : "no sound server answers");
  } else {
    b->takeGrantedQueue(false);
    b->followGrantedQueue();
  }
  b->clock_ = std::make_unique<DeviceClock>(kRate, DeviceClock::Start::kFirstBuffer);
  result.backend = std::move(b);
  return result;
}

bool PulseBackend::connectContext() {
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Rytmora");
  pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "org.rytmora.Rytmora");
  pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "rytmora");
  pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
  context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Rytmora", props);
  pa_proplist_free(props);
  serverInfoAsked_ = false;
  if (!context_) return false;
  pa_context_set_state_callback(context_, &PulseBackend::onContextState, this);
  return pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
}

void PulseBackend::askServerInfo() {
  serverInfoAsked_ = true;
  // Answered on the server's thread, under its lock, like everything that reads it.
  forget(pa_context_get_server_info(
      context_,
      [](pa_context*, const pa_server_info* info, void* self) {
        static_cast<PulseBackend*>(self)->corkWhenIdle_ = info && corksWhenIdle(info->server_name);
      },
      this));
}

PulseBackend::~PulseBackend() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopWatching_.notify_all();
  if (idleWatch_.joinable()) idleWatch_.join();
  if (loop_) {
    {
      LoopLock lock(loop_);
      // Our own disconnect is no loss: nothing reports it or starts the stand-in again.
      mixer_ = nullptr;
      dropStream();
      if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
      }
    }
    pa_threaded_mainloop_stop(loop_);  // joins the loop's thread; no callback runs after this
  }
  // Before the clock it renders against goes.
  link_.takeOver();
  if (context_) pa_context_unref(context_);
  if (loop_) pa_threaded_mainloop_free(loop_);
}

std::string PulseBackend::describe() const {
  return "audio: driver pulseaudio-native, " + std::to_string(kRate) + " Hz, 2 channels, f32, " +
         std::to_string(queueFrames_) + "-frame queue, " + std::to_string(requestFrames_) +
         "-frame requests";
}

void PulseBackend::start(Mixer& mixer) {
  {
    LoopLock lock(loop_);
    mixer_ = &mixer;
    link_.attach(mixer, *clock_);
    if (stream_) {
      streaming_.store(true, std::memory_order_relaxed);
      // A request that came before the mixer was there went unanswered, and the server does not
      // repeat it; the stream starts here.
      const std::size_t writable = pa_stream_writable_size(stream_);
      if (writable != static_cast<std::size_t>(-1)) render(writable);
    }
  }
  idleWatch_ = std::thread([this] { watchIdle(); });
}

void PulseBackend::finish(pa_operation* operation, const WaitDeadline& deadline) {
  if (!operation) return;
  while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING && !deadline.passed())
    pa_threaded_mainloop_wait(loop_);
  // Unanswered: its callback must never run on what the caller leaves behind.
  if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_operation_cancel(operation);
  pa_operation_unref(operation);
}

void PulseBackend::takeGrantedQueue(bool grown) {
  if (!stream_) return;
  const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream_);
  if (!granted) return;
  const int frames = std::max(1, static_cast<int>(granted->tlength / kFrameBytes));
  const int before = grantedQueueFrames_.exchange(frames, std::memory_order_relaxed);
  grantedRequestFrames_.store(std::max(1, static_cast<int>(granted->minreq / kFrameBytes)),
                              std::memory_order_relaxed);
  if (grown) {
    std::fprintf(stderr,
                 "audio: the server ran out of sound; its queue grows from %d to %d frames\n",
                 before, frames);
  }
}

void PulseBackend::followGrantedQueue() {
  queueFrames_ = grantedQueueFrames_.load(std::memory_order_relaxed);
  requestFrames_ = grantedRequestFrames_.load(std::memory_order_relaxed);
}

void PulseBackend::onContextState(pa_context* context, void* self) {
  auto* b = static_cast<PulseBackend*>(self);
  // The server went away (killed, restarting): said at once; the idle watch connects again.
  if (context == b->context_ && !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
    b->outputLost("the sound server went away");
  pa_threaded_mainloop_signal(b->loop_, 0);
}

void PulseBackend::onStreamState(pa_stream* stream, void* self) {
  auto* b = static_cast<PulseBackend*>(self);
  const pa_stream_state_t state = pa_stream_get_state(stream);
  // Ended by the server (its sink went, the server restarts): the idle watch makes a new one.
  if (!PA_STREAM_IS_GOOD(state)) {
    b->streaming_.store(false, std::memory_order_relaxed);
    if (stream == b->stream_) {
      const bool serverThere =
          b->context_ && PA_CONTEXT_IS_GOOD(pa_context_get_state(b->context_)) != 0;
      b->outputLost(serverThere ? "the output stream ended" : "the sound server went away");
    }
  } else if (state == PA_STREAM_READY && stream == b->stream_) {
    // A stream opened after a loss or a hang: its queue is followed at the next Play or Stop.
    b->takeGrantedQueue(false);
    if (b->mixer_ && b->link_.isLost() && pa_stream_is_suspended(stream) != 1) b->link_.back();
  }
  pa_threaded_mainloop_signal(b->loop_, 0);
}

void PulseBackend::onSuspended(pa_stream* stream, void* self) {
  auto* b = static_cast<PulseBackend*>(self);
  // A stream asleep for idleness has nothing to lose; PipeWire suspends its idle sink too.
  if (stream != b->stream_ || b->mixer_ == nullptr || b->idleCorked_) return;
  const auto now = AudioClock::now();
  if (pa_stream_is_suspended(stream) == 1) {
    // The sink takes nothing meanwhile: the stand-in keeps the beat on the clock, so that the
    // sound goes on from where the window is when the sink resumes.
    b->clock_->suspend(now);
    b->link_.lost("the output device is suspended");
  } else {
    b->link_.back();
    b->clock_->awaitFirstBuffer(now, b->startGrace(), kLongestStartWait);
  }
}

void PulseBackend::onMoved(pa_stream* stream, void* self) {
  auto* b = static_cast<PulseBackend*>(self);
  if (stream != b->stream_ || b->mixer_ == nullptr) return;
  // Another sink counts other frames: device time takes them up again from its next buffer.
  const auto now = AudioClock::now();
  b->clock_->suspend(now);
  b->clock_->awaitFirstBuffer(now, b->startGrace(), kLongestStartWait);
}

void PulseBackend::outputLost(const char* why) {
  if (mixer_ == nullptr) return;  // still opening: open() says why
  const bool first = !link_.isLost();
  idleCorked_ = false;
  streaming_.store(false, std::memory_order_relaxed);
  if (first) {
    clock_->suspend(AudioClock::now());
    nextTry_ = AudioClock::now() + kFirstRetry;
    retryAfter_ = kFirstRetry;
  }
  link_.lost(why);
}

void PulseBackend::onWrite(pa_stream*, std::size_t bytes, void* self) {
  static_cast<PulseBackend*>(self)->render(bytes);
}

void PulseBackend::onUnderflow(pa_stream*, void* self) {
  auto* b = static_cast<PulseBackend*>(self);
  b->underruns_.fetch_add(1, std::memory_order_relaxed);
  // At its longest the queue stays, and wake() need not look at held() after every play.
  if (b->queueAdapts_ && grownQueueFrames(b->askedQueueFrames_) > b->askedQueueFrames_)
    b->queueTooShort_.store(true, std::memory_order_relaxed);
}

void PulseBackend::raiseThreadPriority() noexcept {
  // A refill that waits behind the window's painting or another program's work arrives after the
  // server has run out: real-time scheduling where the user may have it (an audio group's limits,
  // root), the ordinary scheduler otherwise. The thread only renders, so it cannot starve others.
  sched_param param{};
  param.sched_priority = kThreadPriority;
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

std::size_t PulseBackend::writeSilence(std::size_t bytes) noexcept {
  std::size_t written = 0;
  while (bytes - written >= kFrameBytes) {
    void* data = nullptr;
    std::size_t size = bytes - written;
    if (pa_stream_begin_write(stream_, &data, &size) < 0 || data == nullptr) break;
    size = std::min(size, bytes - written) / kFrameBytes * kFrameBytes;
    if (size == 0) {
      pa_stream_cancel_write(stream_);
      break;
    }
    std::memset(data, 0, size);
    if (pa_stream_write(stream_, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0) break;
    written += size;
  }
  return written;
}

void PulseBackend::render(std::size_t bytes) noexcept {
  lastRequest_ = AudioClock::now();
  // A sink back from a suspend, or a new stream after a loss: the stand-in stops before this
  // renders.
  link_.takeOver();
  if (!priorityTried_) {
    priorityTried_ = true;
    raiseThreadPriority();
  }
  // A request sent before an idle cork took effect: the stream sleeps, and the server asks again
  // for all it is owed once it runs.
  if (stream_ == nullptr || idleCorked_) return;
  if (!primed_) {
    // The stream's first request fills the server's whole queue at once, before its sink has
    // taken anything; the sink may not take it for a while (an idle null sink has rendered up to
    // two seconds ahead) and PulseAudio rewinds the sink over its first few milliseconds, which
    // a listener on the sink's monitor never hears. So it is answered with silence, and the mixer
    // renders from the next request on, which comes as the sink takes the stream's sound: its
    // first frame is heard within a request, and device time is anchored on it (see
    // DeviceClock).
    primed_ = true;
    bytes -= std::min(bytes, writeSilence(bytes));
  }
  // Requests that come before start() wait for it.
  if (mixer_ == nullptr) return;
  // The sink takes the stream's mixed sound: the output is back (a stream may come up on a
  // suspended sink, so its readiness alone does not say so).
  stalled_ = false;
  if (link_.isLost()) link_.back();
  const AudioClock::time_point now = AudioClock::now();
  while (bytes >= kFrameBytes) {
    void* data = nullptr;
    std::size_t size = bytes;
    if (pa_stream_begin_write(stream_, &data, &size) < 0 || data == nullptr) return;
    size = std::min(size, bytes) / kFrameBytes * kFrameBytes;
    if (size == 0) {
      pa_stream_cancel_write(stream_);
      return;
    }
    const int frames = static_cast<int>(size / kFrameBytes);
    clock_->onBuffer(now, mixer_->framesRendered(), frames);
    mixer_->render(static_cast<float*>(data), frames, *clock_);
    if (pa_stream_write(stream_, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
    bytes -= size;
  }
  // The stream was opened corked and runs from its first full queue and with the mixer there:
  // started empty, its first milliseconds would be dropped as late (see openStream).
  if (corked_) {
    corked_ = false;
    forget(pa_stream_cork(stream_, 0, nullptr, nullptr));
  }
}

pa_buffer_attr PulseBackend::bufferAttr() const {
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = bytesOf(askedQueueFrames_);
  // No prebuffering: the stream never stops for a refill that came late, so the server's read
  // position keeps counting the sink's frames through an underrun, and what arrives after it
  // plays on the frame it was rendered for (the late part is dropped). With a prebuffer the
  // server would stop, wait for a full queue and play everything after the underrun late by
  // the gap, moving every step after it off the beat.
  attr.prebuf = 0;
  attr.minreq = bytesOf(std::min(kRequestFrames, askedQueueFrames_ / 4));
  attr.fragsize = static_cast<std::uint32_t>(-1);
  return attr;
}

bool PulseBackend::openStream() {
  const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, kRate, 2};
  stream_ = pa_stream_new(context_, "Rytmora", &format, nullptr);
  if (!stream_) return false;
  pa_stream_set_state_callback(stream_, &PulseBackend::onStreamState, this);
  pa_stream_set_write_callback(stream_, &PulseBackend::onWrite, this);
  pa_stream_set_underflow_callback(stream_, &PulseBackend::onUnderflow, this);
  pa_stream_set_suspended_callback(stream_, &PulseBackend::onSuspended, this);
  pa_stream_set_moved_callback(stream_, &PulseBackend::onMoved, this);
  const pa_buffer_attr attr = bufferAttr();
  // The queue counts the sink's own latency in, so that a sound is heard one queue after it is
  // rendered whatever the sink.
  const auto flags =
      static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
  corked_ = true;
  primed_ = false;
  lastRequest_ = AudioClock::now();
  // Until its first mixed buffer the stream plays nothing the mixer rendered; device time waits
  // for it once a timed play could otherwise miss its frame (the timed lead is the queue and
  // more).
  if (clock_) clock_->awaitFirstBuffer(AudioClock::now(), startGrace(), kLongestStartWait);
  if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0) {
    dropStream();
    return false;
  }
  streaming_.store(mixer_ != nullptr, std::memory_order_relaxed);
  return true;
}

void PulseBackend::dropStream() {
  if (!stream_) return;
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  pa_stream_set_write_callback(stream_, nullptr, nullptr);
  pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
  pa_stream_set_suspended_callback(stream_, nullptr, nullptr);
  pa_stream_set_moved_callback(stream_, nullptr, nullptr);
  pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  stream_ = nullptr;
  streaming_.store(false, std::memory_order_relaxed);
}

void PulseBackend::closeStream() {
  dropStream();
  idleCorked_ = false;
  clock_->suspend(AudioClock::now());
}

void PulseBackend::pauseStream() {
  idleCorked_ = true;
  streaming_.store(false, std::memory_order_relaxed);
  forget(pa_stream_cork(stream_, 1, nullptr, nullptr));
  clock_->suspend(AudioClock::now());
}

void PulseBackend::resumeStream() {
  idleCorked_ = false;
  lastRequest_ = AudioClock::now();
  // The queue still holds the silence it had when the stream went to sleep: the first request
  // comes as the sink takes it, and renders the sound.
  clock_->awaitFirstBuffer(AudioClock::now(), startGrace(), kLongestStartWait);
  forget(pa_stream_cork(stream_, 0, nullptr, nullptr));
  streaming_.store(true, std::memory_order_relaxed);
}

std::chrono::nanoseconds PulseBackend::startGrace() const {
  return std::chrono::nanoseconds(1'000'000'000LL * queueFrames_ / kRate);
}

void PulseBackend::wake() {
  // Pads alone: no step is on its way while the transport is stopped.
  if (!held()) {
    followGrantedQueue();
    if (queueTooShort_.load(std::memory_order_relaxed)) growQueueIfWanted();
  }
  // While lost the idle watch connects again; the stand-in takes the plays meanwhile.
  if (streaming_.load(std::memory_order_relaxed) || mixer_ == nullptr || link_.isLost()) return;
  LoopLock lock(loop_);
  if (stream_ && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) closeStream();
  // No waiting for the server: the stream's requests render what waits in the mixer and start
  // it.
  if (stream_ && idleCorked_) {
    resumeStream();
  } else if (!stream_ && context_ && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) {
    openStream();
  }
}

void PulseBackend::hold(bool on) {
  {
    std::lock_guard lock(mutex_);
    held_ = on;
  }
  followGrantedQueue();
  growQueueIfWanted();
  if (on) wake();
}

void PulseBackend::growQueueIfWanted() {
  if (!queueTooShort_.load(std::memory_order_relaxed)) return;
  LoopLock lock(loop_);
  // A closed stream has no queue to grow; the next Play or Stop with the stream running will.
  if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
  queueTooShort_.store(false, std::memory_order_relaxed);
  const int grown = grownQueueFrames(askedQueueFrames_);
  if (grown == askedQueueFrames_) return;
  askedQueueFrames_ = grown;
  const pa_buffer_attr attr = bufferAttr();
  // Not waited for: a server that hangs must not hold up the window. The queue granted is taken
  // on the server's thread when it answers, and followed at the next Play, Stop or wake.
  forget(pa_stream_set_buffer_attr(
      stream_, &attr,
      [](pa_stream* stream, int, void* self) {
        auto* b = static_cast<PulseBackend*>(self);
        if (stream == b->stream_) b->takeGrantedQueue(true);
      },
      this));
}

bool PulseBackend::held() {
  std::lock_guard lock(mutex_);
  return held_;
}

bool PulseBackend::streaming() const {
  return streaming_.load(std::memory_order_relaxed);
}

void PulseBackend::watchIdle() {
  const std::int64_t idleFrames = idleAfter_.count() * kRate / 1000;
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    stopWatching_.wait_for(lock, kIdleCheck);
    if (stopping_) break;
    LoopLock loopLock(loop_);
    watchStall();
    if (followServer(held_ || stalled_)) continue;
    if (held_ || !streaming_.load(std::memory_order_relaxed)) continue;
    // Under the loop's lock nothing renders, so a play that came since is seen here.
    if (mixer_->framesRendered() - mixer_->lastBusyFrame() < idleFrames ||
        mixer_->hasWorkWhileStopped())
      continue;
    if (corkWhenIdle_) {
      pauseStream();
    } else {
      closeStream();
    }
  }
}

void PulseBackend::watchStall() {
  if (!stream_ || mixer_ == nullptr || idleCorked_ || link_.isLost() ||
      !streaming_.load(std::memory_order_relaxed))
    return;
  const auto now = AudioClock::now();
  if (now - lastRequest_ < kStallAfter) return;
  // The server stopped asking: said at once, the stand-in keeps the beat, and a new stream is
  // opened (tried as after a loss) whose first request says the server is back.
  outputLost("the sound server does not answer");
  dropStream();
  stalled_ = true;
  nextTry_ = now;
}

bool PulseBackend::followServer(bool heldNow) {
  const auto now = AudioClock::now();
  const bool contextGood = context_ && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) != 0;
  if (!contextGood) {
    outputLost("the sound server went away");
    if (now < nextTry_) return true;
    // A new connection, answered on the server's thread; the next looks see how it went.
    dropStream();
    if (context_) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
      context_ = nullptr;
    }
    connectContext();
    nextTry_ = now + retryAfter_;
    retryAfter_ = std::min(2 * retryAfter_, kLongestRetry);
    return true;
  }
  if (pa_context_get_state(context_) != PA_CONTEXT_READY) return true;
  if (!serverInfoAsked_) {
    // Just connected: a stream is tried now, not after the wait between connections.
    askServerInfo();
    nextTry_ = now;
    retryAfter_ = kFirstRetry;
  }
  if (!link_.isLost()) {
    retryAfter_ = kFirstRetry;
    return false;
  }
  if (stream_) {
    // Opening (its state callback reports it back) or asleep with its sink.
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) return true;
    dropStream();
  }
  // The server answers and no stream is left: idle, the next play opens one; playing, it opens
  // now, tried again as the server was.
  if (!heldNow) {
    link_.back();
    clock_->suspend(now);
    return false;
  }
  if (now < nextTry_) return true;
  openStream();
  nextTry_ = now + retryAfter_;
  retryAfter_ = std::min(2 * retryAfter_, kLongestRetry);
  return true;
}

}  // namespace ry
