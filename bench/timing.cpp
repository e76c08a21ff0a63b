// Step timing through the real window, timer and mixer: every step of all eight channels at the
// fastest tempo (150 ms a step), with the window thread stalled at random, played through an
// output that takes buffers at exactly 48000 frames a second and feeds its frame clock the times
// its thread woke, as SDL's callback does. Every onset is found in the mixed output and set against
// its ideal frame. Beside it, in the same run, a second window plays through an output whose clock
// is fed the exact due times, which shows what the frame clock adds. The same process then plays
// the pattern with a naive clock (one tick per timer event, sounds started at once) as the
// baseline.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/window/Edit.h"
#include "app/window/HeadlessPlatform.h"
#include "app/window/Platform.h"
#include "kit/Kit.h"
#include "sound/AudioEngine.h"
#include "sound/Mixer.h"
#include "sound/SoundDevice.h"
#include "sound/Voice.h"

namespace {

using ry::AudioClock;
using std::chrono::milliseconds;
using Seconds = std::chrono::duration<double>;

constexpr int kRate = 48000;
constexpr int kBufferFrames = 256;
constexpr int kFastestTempo = 350;  // the tempo slider's top: 150 ticks a step
constexpr std::int64_t kStepFrames = kRate * 150 / 1000;  // 7200
// Kit sounds shorter than a step, so every onset follows silence.
constexpr int kShortSounds[ry::kChannels] = {0, 1, 4, 5, 6, 8, 10, 12};
constexpr Seconds kRunLength{30.0};
constexpr Seconds kWarmUp{2.0};  // lets the frame clock lock before the first step
// A timer event is preceded by a stall this often, of 0..kMaxStall.
constexpr double kStallChance = 0.02;
constexpr double kMaxStallMs = 8.0;
// An onset: the first frame above the threshold after at least kSilentFrames at or below it.
// Between two steps the mix is exactly zero for some 30 ms.
constexpr float kOnsetThreshold = 1e-3f;
constexpr int kSilentFrames = kRate / 100;
constexpr std::size_t kMaxOnsets = 8192;
constexpr std::size_t kMaxBuffers = 20000;  // 106 s of buffers

// The window's desktop with nothing behind it.
// No desktop: message boxes go nowhere, dialogs are cancelled, no session is kept.
using NoDesktop = ry::HeadlessPlatform;

// Finds onsets in a stream of stereo buffers; keeps its state across buffers.
class OnsetDetector {
 public:
  template <class Found>
  void feed(std::int64_t firstFrame, const float* stereo, int frames, Found found) {
    for (int i = 0; i < frames; ++i) {
      const float level = std::max(std::abs(stereo[2 * i]), std::abs(stereo[2 * i + 1]));
      if (level <= kOnsetThreshold) {
        ++silent_;
        continue;
      }
      if (silent_ >= kSilentFrames) found(firstFrame + i);
      silent_ = 0;
    }
  }

 private:
  std::int64_t silent_ = kSilentFrames;  // the stream starts silent
};

// In the audio thread: the onsets of the mix, and for each buffer when it was rendered and the
// frame the engine's frame clock then gave for a time 30 ms ahead (where timed plays land).
class OutputWatch final : public ry::OutputTap {
 public:
  struct Buffer {
    std::int64_t firstFrame = 0;
    std::int64_t renderedNs = 0;
    std::int64_t aheadNs = 0;
    std::int64_t aheadFrame = 0;
  };

  OutputWatch() : onsets_(kMaxOnsets), buffers_(kMaxBuffers) {}

  // Set before the engine renders: the clock to read from the audio thread.
  void readClockOf(const ry::AudioEngine* engine) { engine_.store(engine); }

  void onRendered(std::int64_t firstFrame, const float* stereo, int frames) noexcept override {
    const std::size_t b = bufferCount_.load(std::memory_order_relaxed);
    if (b < kMaxBuffers) {
      Buffer& record = buffers_[b];
      const AudioClock::time_point now = AudioClock::now();
      const AudioClock::time_point ahead = now + ry::AudioEngine::kSchedulingLatency;
      record.firstFrame = firstFrame;
      record.renderedNs = ry::toNanoseconds(now);
      record.aheadNs = ry::toNanoseconds(ahead);
      if (const ry::AudioEngine* engine = engine_.load())
        record.aheadFrame = engine->frameAt(ahead);
      bufferCount_.store(b + 1, std::memory_order_release);
    }
    detector_.feed(firstFrame, stereo, frames, [this](std::int64_t frame) {
      const std::size_t n = onsetCount_.load(std::memory_order_relaxed);
      if (n < kMaxOnsets) {
        onsets_[n] = frame;
        onsetCount_.store(n + 1, std::memory_order_release);
      }
    });
  }

  // Onsets in frames [from, to).
  std::vector<std::int64_t> onsets(std::int64_t from, std::int64_t to) const {
    std::vector<std::int64_t> out;
    const std::size_t n = onsetCount_.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < n; ++i) {
      if (onsets_[i] >= from && onsets_[i] < to) out.push_back(onsets_[i]);
    }
    return out;
  }

  // Buffers starting in frames [from, to).
  std::vector<Buffer> buffers(std::int64_t from, std::int64_t to) const {
    std::vector<Buffer> out;
    const std::size_t n = bufferCount_.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < n; ++i) {
      if (buffers_[i].firstFrame >= from && buffers_[i].firstFrame < to) out.push_back(buffers_[i]);
    }
    return out;
  }

 private:
  OnsetDetector detector_;
  std::atomic<const ry::AudioEngine*> engine_{nullptr};
  std::vector<std::int64_t> onsets_;
  std::atomic<std::size_t> onsetCount_{0};
  std::vector<Buffer> buffers_;
  std::atomic<std::size_t> bufferCount_{0};
};

// The pattern as a user sets it: fastest tempo, a short sound on every row, all boxes ticked,
// all 32 steps of every row set.
bool setUpPattern(ry::Edit& edit) {
  edit.tempoSlider.setValue(kFastestTempo);
  for (int c = 0; c < ry::kChannels; ++c) {
    edit.soundChooser[c].setListIndex(kShortSounds[c]);
    edit.channelSwitch[c].setValue(1);
    for (int s = 0; s < ry::kSteps; ++s) {
      edit.grid.toggleStep(c, static_cast<std::int16_t>(150 * s + 75),
                           static_cast<std::int16_t>(s));
    }
  }
  if (edit.stepTicks != 150) return false;
  for (int c = 0; c < ry::kChannels; ++c) {
    const ry::Channel& ch = edit.channels[c];
    if (ch.active != ry::kTrue || !edit.channelVoices[c] ||
        edit.channelVoices[c]->size() != ry::kit::sampleData(kShortSounds[c]).size())
      return false;
    for (int s = 0; s < ry::kSteps; ++s) {
      if (ch.stepOn[s] == 0) return false;
    }
  }
  return true;
}

// The lowest nice level among this process's threads: the audio thread's, when it was raised.
int lowestThreadNice() {
  int lowest = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream stat(task.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // Fields after the command name's closing parenthesis; nice is the 17th of them.
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    std::string field;
    for (int i = 0; i < 17 && rest >> field; ++i) {
    }
    if (rest) lowest = std::min(lowest, std::atoi(field.c_str()));
  }
  return lowest;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(std::llround(p * static_cast<double>(v.size() - 1)))];
}

// Frames from a voice's start frame to its detected onset, from an offline render of the pattern
// on an exact timeline: the same for every step (the kit sounds fade in over a few samples).
struct Calibration {
  bool ok = false;
  std::int64_t offset = 0;
  int steps = 0;
};

Calibration calibrate() {
  constexpr int kSteps = 3;
  const AudioClock::time_point zero = AudioClock::time_point{} + std::chrono::hours(1);
  auto engine = ry::AudioEngine::offline(kRate, zero);
  NoDesktop desktop;
  auto edit = std::make_unique<ry::Edit>(desktop, *engine);
  edit->shell.startUp();
  Calibration result;
  if (!setUpPattern(*edit)) return result;
  edit->playButton.click();
  std::vector<std::int64_t> starts;  // the frame each step's voices start on
  for (int tick = 1; tick <= 150 * kSteps; ++tick) {
    const AudioClock::time_point ideal = zero + milliseconds(tick);
    const int before = edit->channelVoices[0]->playCalls();
    edit->stepTimer.onTick(ideal);
    if (edit->channelVoices[0]->playCalls() != before)
      starts.push_back(engine->frameAt(ideal + ry::AudioEngine::kSchedulingLatency));
  }
  OnsetDetector detector;
  std::vector<std::int64_t> onsets;
  std::vector<float> buffer(2 * kBufferFrames);
  const std::int64_t frames = (kSteps + 1) * kStepFrames;
  for (std::int64_t first = 0; first < frames; first += kBufferFrames) {
    engine->renderOffline(buffer.data(), kBufferFrames);
    detector.feed(first, buffer.data(), kBufferFrames,
                  [&](std::int64_t frame) { onsets.push_back(frame); });
  }
  edit->playButton.click();
  edit.reset();
  if (starts.size() != kSteps || onsets.size() != kSteps) return result;
  result.offset = onsets[0] - starts[0];
  for (int s = 1; s < kSteps; ++s) {
    if (onsets[s] - starts[s] != result.offset) return result;
  }
  result.ok = true;
  result.steps = kSteps;
  return result;
}

// The window thread's timer events: a 1 ms sleep each, as a precise Qt timer of 1 ms gives them,
// and before some of them a stall of the window (a repaint, another handler).
class TimerEvents {
 public:
  explicit TimerEvents(unsigned seed) : random_(seed) {}

  // Runs `handler` once per event until `done` says so after an event.
  void run(const std::function<void()>& handler, const std::function<bool()>& done) {
    for (;;) {
      if (stall_(random_)) {
        const double ms = stallLength_(random_);
        longestStallMs_ = std::max(longestStallMs_, ms);
        ++stalls_;
        std::this_thread::sleep_for(Seconds(ms * 1e-3));
      }
      std::this_thread::sleep_for(milliseconds(1));
      ++events_;
      handler();
      if (done()) return;
    }
  }

  std::int64_t events() const { return events_; }
  std::int64_t stalls() const { return stalls_; }
  double longestStallMs() const { return longestStallMs_; }

 private:
  std::mt19937 random_;
  std::bernoulli_distribution stall_{kStallChance};
  std::uniform_real_distribution<double> stallLength_{0.0, kMaxStallMs};
  std::int64_t events_ = 0;
  std::int64_t stalls_ = 0;
  double longestStallMs_ = 0;
};

struct RunFigures {
  const char* name = "";
  double seconds = 0;
  std::int64_t events = 0;
  std::int64_t stalls = 0;
  double longestStallMs = 0;
  std::size_t expected = 0;
  std::size_t detected = 0;
  std::size_t offStep = 0;  // intervals more than half a step from 7200 frames
  double meanIntervalFrames = 0;
  double tempoPpm = 0;  // mean interval against 7200 frames
  double slopePpm = 0;  // least-squares slope of onset frame against step index
  double maxDeviation = 0;
  double p99Deviation = 0;
  double maxJitter = 0;  // deviation from the run's own fitted line
  double p99Jitter = 0;
};

RunFigures analyse(const char* name, const std::vector<std::int64_t>& onsets) {
  RunFigures f;
  f.name = name;
  f.detected = onsets.size();
  if (onsets.size() < 2) return f;
  // Onset n is step n: the runs stop only once every played step has sounded.
  const std::int64_t anchor = onsets.front();
  const double last = static_cast<double>(onsets.size() - 1);
  std::vector<double> deviation;
  for (std::size_t n = 0; n < onsets.size(); ++n) {
    const std::int64_t ideal = anchor + static_cast<std::int64_t>(n) * kStepFrames;
    deviation.push_back(std::abs(static_cast<double>(onsets[n] - ideal)));
    if (n > 0 && std::abs(onsets[n] - onsets[n - 1] - kStepFrames) > kStepFrames / 2) ++f.offStep;
  }
  f.meanIntervalFrames = static_cast<double>(onsets.back() - anchor) / last;
  f.tempoPpm = (f.meanIntervalFrames / kStepFrames - 1.0) * 1e6;
  f.maxDeviation = percentile(deviation, 1.0);
  f.p99Deviation = percentile(deviation, 0.99);
  // Least squares of (n, onset - anchor).
  const double count = static_cast<double>(onsets.size());
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t n = 0; n < onsets.size(); ++n) {
    const double x = static_cast<double>(n);
    const double y = static_cast<double>(onsets[n] - anchor);
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
  const double intercept = (sy - slope * sx) / count;
  f.slopePpm = (slope / kStepFrames - 1.0) * 1e6;
  std::vector<double> jitter;
  for (std::size_t n = 0; n < onsets.size(); ++n) {
    const double y = static_cast<double>(onsets[n] - anchor);
    jitter.push_back(std::abs(y - (intercept + slope * static_cast<double>(n))));
  }
  f.maxJitter = percentile(jitter, 1.0);
  f.p99Jitter = percentile(jitter, 0.99);
  return f;
}

void print(const RunFigures& f) {
  std::printf("%s:\n", f.name);
  std::printf(
      "  run %.2f s, %lld timer events (%.0f a second), %lld stalls of 0..%.0f ms (longest %.2f "
      "ms)\n",
      f.seconds, static_cast<long long>(f.events), static_cast<double>(f.events) / f.seconds,
      static_cast<long long>(f.stalls), kMaxStallMs, f.longestStallMs);
  std::printf("  onsets: %zu detected, %zu expected; %zu intervals off by more than half a step\n",
              f.detected, f.expected, f.offStep);
  std::printf(
      "  tempo: mean onset interval %.3f frames (ideal %lld): error %+.1f ppm; slope %+.1f ppm\n",
      f.meanIntervalFrames, static_cast<long long>(kStepFrames), f.tempoPpm, f.slopePpm);
  std::printf(
      "  deviation from anchor + n x %lld frames: max %.0f, p99 %.0f frames (%.2f / %.2f ms)\n",
      static_cast<long long>(kStepFrames), f.maxDeviation, f.p99Deviation,
      f.maxDeviation * 1e3 / kRate, f.p99Deviation * 1e3 / kRate);
  std::printf("  around its own mean tempo: max %.1f, p99 %.1f frames\n", f.maxJitter, f.p99Jitter);
}

// The audio thread's side, against the paced output's exact 48000 Hz schedule: how late its
// buffers were rendered (the earliest taken as on time), which is what the frame clock is fed, and
// how far the clock's frame for a time 30 ms ahead strayed from that schedule (its median taken as
// right).
void printAudioThread(const std::vector<OutputWatch::Buffer>& buffers) {
  if (buffers.empty()) return;
  const OutputWatch::Buffer& first = buffers.front();
  std::vector<double> late;
  std::vector<double> stray;
  for (const auto& b : buffers) {
    late.push_back(static_cast<double>(b.renderedNs - first.renderedNs) * 1e-6 -
                   static_cast<double>(b.firstFrame - first.firstFrame) * 1e3 / kRate);
    stray.push_back(static_cast<double>(b.aheadFrame - first.aheadFrame) -
                    static_cast<double>(b.aheadNs - first.aheadNs) * kRate * 1e-9);
  }
  const double earliest = percentile(late, 0.0);
  std::size_t over05 = 0, over1 = 0;
  for (double& t : late) {
    t -= earliest;
    if (t > 0.5) ++over05;
    if (t > 1.0) ++over1;
  }
  const double middle = percentile(stray, 0.5);
  for (double& f : stray) f = std::abs(f - middle);
  std::printf(
      "  audio thread wake-ups against the exact schedule: median %.3f, p99 %.3f, max %.3f ms "
      "late; %zu of %zu buffers over 0.5 ms, %zu over 1 ms\n",
      percentile(late, 0.5), percentile(late, 0.99), percentile(late, 1.0), over05, late.size(),
      over1);
  std::printf(
      "  frame clock, frame for a time 30 ms ahead against that schedule: median %.1f, p99 %.1f, "
      "max %.1f frames off\n",
      percentile(stray, 0.5), percentile(stray, 0.99), percentile(stray, 1.0));
}

double loadAverage() {
  std::ifstream in("/proc/loadavg");
  double load = 0;
  in >> load;
  return load;
}

// One window over its own paced engine, the pattern set through it, noting the ideal time of every
// step its clock plays.
class Rig {
 public:
  struct Step {
    AudioClock::time_point ideal;
    std::int64_t clockFrame;  // the frame clock's frame for the start time, read as the step played
  };

  explicit Rig(ry::AudioEngine::PacedClock feed)
      : engine_(ry::AudioEngine::paced(kRate, kBufferFrames, feed)) {
    watch_.readClockOf(engine_.get());
    engine_->setOutputTap(&watch_);
    edit_ = std::make_unique<ry::Edit>(desktop_, *engine_);
    edit_->shell.startUp();
    ready_ = setUpPattern(*edit_);
    steps_.reserve(1024);
    tick_ = edit_->stepTimer.onTick;
    edit_->stepTimer.onTick = [this](ry::HiResTimer::TimePoint ideal) {
      const int before = edit_->channelVoices[0]->playCalls();
      tick_(ideal);
      if (edit_->channelVoices[0]->playCalls() != before)
        steps_.push_back({ideal, engine_->frameAt(ideal + ry::AudioEngine::kSchedulingLatency)});
    };
    // The audio thread raises itself before it renders its first buffer.
    while (engine_->framesRendered() == 0) std::this_thread::sleep_for(milliseconds(1));
  }

  // The engine's backend goes first when it closes, so the audio thread must stop reading its
  // clock before then: a buffer rendered after the one under way no longer does.
  ~Rig() {
    watch_.readClockOf(nullptr);
    const std::int64_t unwatched = engine_->framesRendered() + 2 * kBufferFrames;
    while (engine_->framesRendered() < unwatched) std::this_thread::sleep_for(milliseconds(1));
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  bool ready() const { return ready_; }
  ry::Edit& edit() { return *edit_; }
  const ry::AudioEngine& engine() const { return *engine_; }
  const OutputWatch& watch() const { return watch_; }
  const std::vector<Step>& steps() const { return steps_; }

  // Every played step has had time to sound.
  bool settled() const {
    return !steps_.empty() && AudioClock::now() - steps_.back().ideal >= kSettle;
  }

  // Start frames (onset less the calibrated offset) against the frame clock's frame for each step:
  // does the mixer start the voices on the frame the clock names?
  std::vector<double> startErrors(const std::vector<std::int64_t>& onsets,
                                  std::int64_t offset) const {
    std::vector<double> errors;
    if (onsets.size() != steps_.size()) return errors;
    for (std::size_t i = 0; i < onsets.size(); ++i)
      errors.push_back(std::abs(static_cast<double>(onsets[i] - offset - steps_[i].clockFrame)));
    return errors;
  }

  static constexpr auto kSettle = ry::AudioEngine::kSchedulingLatency + milliseconds(30);

 private:
  OutputWatch watch_;  // outlives the engine
  NoDesktop desktop_;
  std::unique_ptr<ry::AudioEngine> engine_;
  std::unique_ptr<ry::Edit> edit_;
  std::function<void(ry::HiResTimer::TimePoint)> tick_;
  std::vector<Step> steps_;
  bool ready_ = false;
};

// The program's clock on one rig over [first, last): figures, then the mixer's and the audio
// thread's share.
RunFigures reportTimed(const char* name, const Rig& rig, std::int64_t first, std::int64_t last,
                       const TimerEvents& events, double seconds, std::int64_t offset) {
  const std::vector<std::int64_t> onsets = rig.watch().onsets(first, last);
  RunFigures f = analyse(name, onsets);
  f.seconds = seconds;
  f.events = events.events();
  f.stalls = events.stalls();
  f.longestStallMs = events.longestStallMs();
  f.expected = rig.steps().size();
  std::printf("\n");
  print(f);
  const std::vector<double> start = rig.startErrors(onsets, offset);
  if (!start.empty()) {
    std::printf(
        "  start frame (onset - %lld) against the frame clock's frame for it, read as the step "
        "played: max %.0f, p99 %.0f frames\n",
        static_cast<long long>(offset), percentile(start, 1.0), percentile(start, 0.99));
  }
  printAudioThread(rig.watch().buffers(first, last));
  return f;
}

bool goalMet(const RunFigures& f) {
  return std::abs(f.tempoPpm) < 100 && std::abs(f.slopePpm) < 100 && f.detected == f.expected &&
         f.offStep == 0 && f.maxDeviation <= 1;
}

}  // namespace

int main() {
  const auto started = std::chrono::steady_clock::now();
  const double loadAtStart = loadAverage();
  const Calibration calibration = calibrate();
  if (!calibration.ok) {
    std::printf("timing: the offline render did not give one onset per step at a fixed offset\n");
    return 1;
  }
  // The program as on a sound card through SDL; beside it, in the same run and with the same
  // stalls, the program on a card whose clock is known exactly, which leaves out the frame clock.
  Rig program(ry::AudioEngine::PacedClock::kWakeUps);
  auto exact = std::make_unique<Rig>(ry::AudioEngine::PacedClock::kDueTimes);
  if (!program.ready() || !exact->ready()) {
    std::printf("timing: the pattern could not be set up through the window\n");
    return 1;
  }
  std::printf("%s\n%s\naudio threads at nice %d\n", program.engine().statusLine().c_str(),
              exact->engine().statusLine().c_str(), lowestThreadNice());
  std::printf("pattern: 8 channels, kit sounds");
  for (int k : kShortSounds) std::printf(" %d", k);
  std::printf(
      ", all 32 steps, %d ticks a step (%lld frames); stalls before %.0f %% of timer events\n",
      program.edit().stepTicks, static_cast<long long>(kStepFrames), kStallChance * 100);
  std::printf("offline calibration: onset = start frame + %lld (the same for %d steps)\n",
              static_cast<long long>(calibration.offset), calibration.steps);
  std::this_thread::sleep_for(kWarmUp);

  // --- The program's clock: HiResTimer catch-up, timed plays.
  TimerEvents timed(7);
  const std::int64_t programFirst = program.engine().framesRendered();
  const std::int64_t exactFirst = exact->engine().framesRendered();
  const auto timedStart = AudioClock::now();
  program.edit().playButton.click();
  exact->edit().playButton.click();
  timed.run(
      [&] {
        program.edit().stepTimer.poll();
        exact->edit().stepTimer.poll();
      },
      [&] {
        return AudioClock::now() - timedStart >= kRunLength && program.settled() &&
               exact->settled();
      });
  program.edit().playButton.click();
  exact->edit().playButton.click();
  const double timedSeconds = Seconds(AudioClock::now() - timedStart).count();
  std::this_thread::sleep_for(milliseconds(100));
  const std::int64_t programLast = program.engine().framesRendered();
  const RunFigures programFigures =
      reportTimed("the program (HiResTimer catch-up, timed plays), clock fed wake-up times",
                  program, programFirst, programLast, timed, timedSeconds, calibration.offset);
  const RunFigures exactFigures =
      reportTimed("the same beside it, clock fed the exact due times", *exact, exactFirst,
                  exact->engine().framesRendered(), timed, timedSeconds, calibration.offset);
  exact.reset();

  // --- The naive clock: one tick per timer event, plays at once.
  ry::Edit& edit = program.edit();
  // The window's channel voices are not heard (the step player sounds the channels), so the naive
  // clock plays voices of its own with the channels' sounds.
  std::array<std::shared_ptr<ry::Voice>, ry::kChannels> naiveVoices;
  for (int c = 0; c < ry::kChannels; ++c) {
    const auto data = ry::kit::sampleData(edit.sounds.voiceKit(c));
    naiveVoices[c] =
        ry::SoundDevice(program.engine().mixer()).createVoice(0xE0, data.size(), ry::WaveFormat{});
    naiveVoices[c]->write(data);
  }
  int naiveSteps = 0;
  AudioClock::time_point lastNaiveStep{};
  auto naiveTick = [&] {
    if (++edit.tickCount < edit.stepTicks) return;
    edit.tickCount = 0;
    for (int c = 0; c < ry::kChannels; ++c) {
      const ry::Channel& ch = edit.channels[c];
      if (ch.active == ry::kTrue && ch.stepOn[edit.stepIndex] > 0) naiveVoices[c]->play();
    }
    edit.stepIndex = (edit.stepIndex + 1) % ry::kSteps;
    edit.stepCursor.setX(edit.stepIndex * 150 - 150);
    ++naiveSteps;
    lastNaiveStep = AudioClock::now();
  };
  edit.tickCount = 0;
  edit.stepIndex = 0;
  TimerEvents naive(7);
  const std::int64_t naiveFirst = program.engine().framesRendered();
  const auto naiveStart = AudioClock::now();
  naive.run(naiveTick, [&] {
    const auto now = AudioClock::now();
    return now - naiveStart >= kRunLength && naiveSteps > 0 && now - lastNaiveStep >= Rig::kSettle;
  });
  const double naiveSeconds = Seconds(AudioClock::now() - naiveStart).count();
  std::this_thread::sleep_for(milliseconds(100));
  const std::int64_t naiveLast = program.engine().framesRendered();
  RunFigures naiveFigures = analyse("naive: one tick per timer event, plays at once",
                                    program.watch().onsets(naiveFirst, naiveLast));
  naiveFigures.seconds = naiveSeconds;
  naiveFigures.events = naive.events();
  naiveFigures.stalls = naive.stalls();
  naiveFigures.longestStallMs = naive.longestStallMs();
  naiveFigures.expected = static_cast<std::size_t>(naiveSteps);
  std::printf("\n");
  print(naiveFigures);
  printAudioThread(program.watch().buffers(naiveFirst, naiveLast));

  std::printf(
      "\ngoal (tempo error under 100 ppm, every onset within 1 frame of its ideal frame):\n");
  std::printf(
      "  the program, clock fed wake-up times: tempo %+.1f ppm, worst onset %.0f frames -> %s\n",
      programFigures.tempoPpm, programFigures.maxDeviation,
      goalMet(programFigures) ? "met" : "NOT met");
  std::printf(
      "  the program, clock fed due times:     tempo %+.1f ppm, worst onset %.0f frames -> %s\n",
      exactFigures.tempoPpm, exactFigures.maxDeviation, goalMet(exactFigures) ? "met" : "NOT met");
  // One frame in a run is below 1 ppm of tempo; neither figure is read finer than that.
  std::printf(
      "against the naive clock: tempo error %.0f times smaller, worst onset %.0f times closer\n",
      std::max(std::abs(naiveFigures.tempoPpm), 1.0) /
          std::max(std::abs(programFigures.tempoPpm), 1.0),
      std::max(naiveFigures.maxDeviation, 1.0) / std::max(programFigures.maxDeviation, 1.0));
  std::printf("load average %.2f at the start, %.2f at the end; total time %.1f s\n", loadAtStart,
              loadAverage(), Seconds(std::chrono::steady_clock::now() - started).count());
  return 0;
}
