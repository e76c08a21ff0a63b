// Time through a real sound server: the program's window, timer and mixer play into the server's
// default sink, and the sink's monitor, recorded with parec, is what is measured. Run it inside a
// private server (scripts/bench-servers starts one of each kind); it needs PULSE_SERVER and
// SOUND_SINK, and SOUND_SERVER_PIDS for the server's CPU.
//
// In one run, in this order:
//   1. idle: the program started and left alone; CPU of the program and of the server over the
//      ten seconds that end 30 s after start (RYTMORA_BENCH_IDLE_SECONDS; no recorder attached
//      yet);
//   2. pads: presses at random moments, each after a rest shorter than the idle close, then a few
//      after a rest longer than it; press to the first sounding frame of the recording;
//   3. steps: all eight channels on every step at 200 BPM (150 ms a step, 7200 frames at 48 kHz)
//      for RYTMORA_BENCH_SECONDS (60 by default); every onset of the recording against the ideal
//      grid of the sink's own frames, the tempo error, and CPU while playing; with
//      RYTMORA_BENCH_SHIFTS set, the first onsets and every step that moved; and the dropouts,
//      where the server ran out of sound, beside how late the machine woke a real-time thread.
//      Meanwhile the window thread is held up now and then (RYTMORA_BENCH_STALLS, "at:seconds,..."
//      in seconds after Play; 0.1 s at 10 s, 0.5 s at 25 s and 2 s at 40 s by default): it neither
//      polls its timer nor runs anything, as under a debugger's stop or a modal dialog;
//   4. Play from silence: RYTMORA_BENCH_SILENT_PLAYS presses of Play (10 by default), each after
//      more than 5 s of silence (the stream has closed), then 1.5 s of play: the first onset
//      against the grid of the onsets after it, and Play to the first sound less the ticks before
//      the first step.
// Figures are in frames of the sink (what a listener hears), and against the press times on the
// monotonic clock for the pads.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/window/Edit.h"
#include "app/window/HeadlessPlatform.h"
#include "app/window/Platform.h"
#include "kit/Kit.h"
#include "sound/AudioEngine.h"
#include "sound/Voice.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kRate = 48000;
constexpr int kFastestTempo = 350;  // 150 ticks a step
constexpr std::int64_t kStepFrames = kRate * 150 / 1000;
constexpr int kShortSounds[ry::kChannels] = {0, 1, 4, 5, 6, 8, 10, 12};
constexpr float kOnsetThreshold = 1e-3f;
constexpr int kSilentFrames = kRate / 100;
constexpr int kDropoutFrames = 24;  // half a millisecond of exact zeros
constexpr int kPadPresses = 40;
constexpr int kPadsAfterIdle = 3;
constexpr double kPadWindow = 0.3;  // seconds from a press in which its sound must start

// No desktop: message boxes go nowhere, dialogs are cancelled, no session is kept.
using NoDesktop = ry::HeadlessPlatform;

double seconds(Clock::time_point t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// CPU seconds (user + system) of a process.
double cpuSeconds(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::vector<std::string> serverPids() {
  std::vector<std::string> pids;
  if (const char* env = std::getenv("SOUND_SERVER_PIDS")) {
    std::istringstream in(env);
    std::string pid;
    while (in >> pid) pids.push_back(pid);
  }
  return pids;
}

struct Cpu {
  double program = 0;
  double server = 0;
};

Cpu cpuNow(const std::vector<std::string>& servers) {
  Cpu c;
  c.program = cpuSeconds(std::to_string(getpid()));
  for (const auto& pid : servers) c.server += cpuSeconds(pid);
  return c;
}

// parec on the sink's monitor, read on a thread: the recording, and when each chunk arrived.
class Recorder {
 public:
  struct Arrival {
    std::int64_t endFrame;
    double at;
  };

  bool start(const std::string& sink) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      // A recorder that falls behind on a busy machine loses frames of the monitor, which would
      // count against the program: it runs raised (where allowed) with some room in its buffer.
      (void)setpriority(PRIO_PROCESS, 0, -15);
      const std::string device = sink + ".monitor";
      execlp("parec", "parec", "-d", device.c_str(), "--raw", "--format=float32le", "--rate=48000",
             "--channels=2", "--latency-msec=30", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    fd_ = fds[0];
    thread_ = std::thread([this] { run(); });
    return true;
  }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    thread_.join();
    waitpid(pid_, nullptr, 0);
    close(fd_);
    pid_ = -1;
  }

  std::int64_t frames() const { return framesSeen_.load(); }

  // Copies (the recorder goes on running).
  std::vector<float> samples() {
    std::lock_guard lock(mutex_);
    return samples_;
  }
  std::vector<Arrival> arrivals() {
    std::lock_guard lock(mutex_);
    return arrivals_;
  }

 private:
  void run() {
    std::vector<float> chunk(2 * 4096);
    std::size_t carry = 0;  // bytes of a partial frame
    std::vector<char> bytes(chunk.size() * sizeof(float));
    for (;;) {
      const ssize_t n = read(fd_, bytes.data() + carry, bytes.size() - carry);
      if (n <= 0) break;
      const double at = seconds(Clock::now());
      const std::size_t total = carry + static_cast<std::size_t>(n);
      const std::size_t whole = total / 8 * 8;
      std::lock_guard lock(mutex_);
      const std::size_t old = samples_.size();
      samples_.resize(old + whole / 4);
      std::memcpy(samples_.data() + old, bytes.data(), whole);
      carry = total - whole;
      std::memmove(bytes.data(), bytes.data() + whole, carry);
      const auto frames = static_cast<std::int64_t>(samples_.size() / 2);
      arrivals_.push_back({frames, at});
      framesSeen_.store(frames);
    }
  }

  int fd_ = -1;
  pid_t pid_ = -1;
  std::thread thread_;
  std::atomic<std::int64_t> framesSeen_{0};
  std::mutex mutex_;
  std::vector<float> samples_;
  std::vector<Arrival> arrivals_;
};

// What a stretch of the recording holds: the onsets of sounds, and the dropouts, where the server
// ran out of the program's sound and played silence in its place.
struct Sounding {
  std::vector<std::int64_t> onsets;  // the first frame above the threshold after a rest
  std::int64_t dropouts = 0;
  std::int64_t droppedFrames = 0;
};

// An onset is the first frame above the threshold after at least kSilentFrames at or below it. A
// dropout is a run of exact zeros that cuts a sound off (the frame before it is above the
// threshold: sounds fade out, they are not cut) and after which the sound resumes. A sound after
// such a run that rises within a millisecond to more than twice the level the run cut at is an
// attack, an onset (the program's own silence is exact zeros too, so a dropout at the end of a
// sound runs on into the rest before the next one); anything gentler is the cut sound resuming.
// Levels are peaks over a millisecond. A step whose onset fell into a dropout is missing, or late
// if it was cut.
Sounding listen(const std::vector<float>& stereo, std::int64_t from, std::int64_t to) {
  Sounding found;
  const auto frames = std::min<std::int64_t>(to, static_cast<std::int64_t>(stereo.size() / 2));
  const auto levelAt = [&](std::int64_t i) {
    return std::max(std::abs(stereo[2 * i]), std::abs(stereo[2 * i + 1]));
  };
  constexpr std::int64_t kAttackFrames = kRate / 1000;
  std::int64_t silent = kSilentFrames;
  std::int64_t zeros = 0;
  float last = 0;    // the level of the last frame that was not exact zeros
  float cutAt = -1;  // the level the current run of zeros cut a sound at; -1: no cut
  for (std::int64_t i = std::max<std::int64_t>(from, 0); i < frames; ++i) {
    const float level = levelAt(i);
    if (stereo[2 * i] == 0.0f && stereo[2 * i + 1] == 0.0f) {
      if (zeros++ == 0 && last > kOnsetThreshold) {
        // Noisy tails (hi-hats, cymbals) swing widely from frame to frame: their peak over a
        // millisecond is the level to compare with.
        cutAt = 0;
        for (std::int64_t j = std::max(from, i - kAttackFrames); j < i; ++j)
          cutAt = std::max(cutAt, levelAt(j));
      } else if (zeros == 1) {
        cutAt = -1;
      }
      ++silent;
      continue;
    }
    if (cutAt >= 0 && zeros >= kDropoutFrames) {
      float rise = 0;
      for (std::int64_t j = i; j < std::min(frames, i + kAttackFrames); ++j)
        rise = std::max(rise, levelAt(j));
      // Counted only where the sound resumes: a sample that simply ends above the threshold is
      // no dropout.
      if (rise <= 2 * cutAt) {
        ++found.dropouts;
        found.droppedFrames += zeros;
        silent = 0;
      }
    }
    zeros = 0;
    cutAt = -1;
    last = level;
    if (level <= kOnsetThreshold) {
      ++silent;
      continue;
    }
    if (silent >= kSilentFrames) found.onsets.push_back(i);
    silent = 0;
  }
  return found;
}

// How late this machine wakes a real-time thread, measured beside the run: a thread at the output
// thread's priority asks to wake every 5 ms. A wake-up later than the server's queue is a dropout
// for any client, so the dropouts are read against this.
class WakeProbe {
 public:
  void start() {
    thread_ = std::thread([this] {
      sched_param param{};
      param.sched_priority = 3;
      pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
      auto next = Clock::now();
      while (!stop_.load()) {
        next += milliseconds(5);
        std::this_thread::sleep_until(next);
        late_.push_back(std::chrono::duration<double, std::milli>(Clock::now() - next).count());
      }
    });
  }
  // Stops the thread; the lateness of every wake-up, in milliseconds.
  std::vector<double> finish() {
    stop_.store(true);
    thread_.join();
    return late_;
  }

 private:
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::vector<double> late_;
};

// When frame `f` of the recording sounded, on the monotonic clock: the earliest arrival, less its
// length, of the chunks that end within half a second after it. Only those: the sink's clock
// drifts, and a stream that opens on an idle null sink moves its timeline by tens of
// milliseconds (it rewinds what it had rendered ahead), so earlier chunks say nothing about it.
double soundedAt(const std::vector<Recorder::Arrival>& arrivals, std::int64_t f) {
  double best = 1e300;
  for (const auto& a : arrivals) {
    if (a.endFrame <= f || a.endFrame - f > kRate / 2) continue;
    best = std::min(best, a.at - static_cast<double>(a.endFrame) / kRate);
  }
  return best + static_cast<double>(f) / kRate;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

bool setUpPattern(ry::Edit& edit) {
  edit.tempoSlider.setValue(kFastestTempo);
  for (int c = 0; c < ry::kChannels; ++c) {
    edit.soundChooser[c].setListIndex(kShortSounds[c]);
    edit.channelSwitch[c].setValue(1);
    for (int s = 0; s < ry::kSteps; ++s)
      edit.grid.toggleStep(c, static_cast<std::int16_t>(150 * s + 75),
                           static_cast<std::int16_t>(s));
  }
  return edit.stepTicks == 150;
}

// The window thread's event loop as the window's timer driver runs it: asleep until the next tick
// with work (a step), then the timer polled; now and then the wake-up comes late by up to 8 ms, as
// after a repaint.
struct Stall {
  double at;       // seconds after the window started playing
  double seconds;  // how long the window thread does nothing
  bool done = false;
};

std::vector<Stall> stallsFrom(const char* text) {
  std::vector<Stall> out;
  std::istringstream in(text ? text : "10:0.1,25:0.5,40:2");
  std::string item;
  while (std::getline(in, item, ',')) {
    const auto colon = item.find(':');
    if (colon == std::string::npos) continue;
    out.push_back({std::atof(item.substr(0, colon).c_str()), std::atof(item.c_str() + colon + 1)});
  }
  return out;
}

void runWindow(ry::Edit& edit, Clock::time_point until, std::mt19937& random,
               std::vector<Stall>* stalls = nullptr) {
  std::uniform_real_distribution<double> chance(0, 1);
  std::uniform_real_distribution<double> stall(0, 8);
  const auto from = Clock::now();
  while (Clock::now() < until) {
    if (stalls) {
      const double now = std::chrono::duration<double>(Clock::now() - from).count();
      for (Stall& s : *stalls) {
        if (s.done || now < s.at) continue;
        s.done = true;
        std::this_thread::sleep_for(std::chrono::duration<double>(s.seconds));
      }
    }
    const auto sleep = std::min<Clock::duration>(
        std::chrono::ceil<milliseconds>(edit.stepTimer.untilNextWork()), milliseconds(100));
    std::this_thread::sleep_for(sleep);
    if (chance(random) < 0.1)
      std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(stall(random)));
    edit.stepTimer.poll();
  }
}

void waitFrames(Recorder& rec, std::int64_t frame) {
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (rec.frames() < frame && Clock::now() < deadline)
    std::this_thread::sleep_for(milliseconds(5));
}

}  // namespace

int main() {
  const char* sinkEnv = std::getenv("SOUND_SINK");
  if (!std::getenv("PULSE_SERVER") || !sinkEnv) {
    std::printf(
        "server timing: no PULSE_SERVER / SOUND_SINK; run it through scripts/bench-servers\n");
    return 1;
  }
  const std::string sink = sinkEnv;
  const double playSeconds =
      std::getenv("RYTMORA_BENCH_SECONDS") ? std::atof(std::getenv("RYTMORA_BENCH_SECONDS")) : 60.0;
  const auto servers = serverPids();
  std::mt19937 random(11);

  const auto started = Clock::now();
  auto engine = ry::AudioEngine::openDevice();
  std::printf("%s\n", engine->statusLine().c_str());
  if (!engine->hasDevice() || engine->deviceRate() != kRate) {
    std::printf("server timing: needs a 48000 Hz device\n");
    return 1;
  }
  const int period = engine->bufferFrames();
  NoDesktop desktop;
  ry::Edit edit(desktop, *engine);
  edit.shell.startUp();

  // 1. Idle.
  // RYTMORA_BENCH_IDLE_SECONDS shortens the idle phase for quick comparisons; its CPU is taken
  // over its last ten seconds, or from 4 s after start (past the idle close) when shorter.
  const double idleEnd = std::max(8.0, std::getenv("RYTMORA_BENCH_IDLE_SECONDS")
                                           ? std::atof(std::getenv("RYTMORA_BENCH_IDLE_SECONDS"))
                                           : 30.0);
  const double idleFrom = std::max(4.0, idleEnd - 10.0);
  auto since = [&](double s) {
    return started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
  };
  std::this_thread::sleep_until(since(idleFrom));
  const Cpu idle0 = cpuNow(servers);
  std::this_thread::sleep_until(since(idleEnd));
  const Cpu idle1 = cpuNow(servers);
  const double idleProgram = (idle1.program - idle0.program) / (idleEnd - idleFrom) * 100;
  const double idleServer = (idle1.server - idle0.server) / (idleEnd - idleFrom) * 100;

  Recorder rec;
  if (!rec.start(sink)) {
    std::printf("server timing: cannot start parec\n");
    return 1;
  }
  // A null sink left without a listener renders up to two seconds of silence ahead and can take
  // back only a little of it when a stream comes: a sound card's sink takes back all of it. So
  // the recorder listens for longer than that before the first press, or every press would wait
  // behind what is left of those two seconds.
  std::this_thread::sleep_for(milliseconds(2500));

  // 2. Pads (Pad 1, the 73 ms kick), their press times on the monotonic clock.
  struct Press {
    double at;
    bool afterIdle;
    std::int64_t recorded;  // frames the recorder had when the press went out
  };
  std::vector<Press> presses;
  std::uniform_int_distribution<int> phase(0, 30000);
  // A press that finds the output stopped for idleness counts as after idle, the first one after
  // the idle phase too.
  auto press = [&] {
    const std::int64_t before = rec.frames();
    const bool afterIdle = !engine->streaming();
    presses.push_back({seconds(Clock::now()), afterIdle, before});
    edit.padButton[0].click();
    waitFrames(rec, before + kRate / 5);
  };
  for (int i = 0; i < kPadPresses; ++i) {
    std::this_thread::sleep_for(milliseconds(120) + std::chrono::microseconds(phase(random)));
    press();
  }
  for (int i = 0; i < kPadsAfterIdle; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(4500));
    press();
  }
  std::this_thread::sleep_for(milliseconds(300));
  const std::int64_t padsEnd = rec.frames();

  // 3. Steps.
  if (!setUpPattern(edit)) {
    std::printf("server timing: the pattern could not be set up\n");
    return 1;
  }
  std::this_thread::sleep_for(milliseconds(500));
  const std::int64_t playFrom = rec.frames();
  const Cpu play0 = cpuNow(servers);
  WakeProbe wakeProbe;
  wakeProbe.start();
  std::vector<Stall> stalls = stallsFrom(std::getenv("RYTMORA_BENCH_STALLS"));
  edit.playButton.click();
  const auto playStart = Clock::now();
  runWindow(edit,
            playStart + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(playSeconds)),
            random, &stalls);
  const Cpu play1 = cpuNow(servers);
  const std::vector<double> wakeLate = wakeProbe.finish();
  const double played = std::chrono::duration<double>(Clock::now() - playStart).count();
  edit.playButton.click();
  // The server's queue may have grown at Play or Stop after dropouts.
  const int periodAfterPlay = engine->bufferFrames();
  std::this_thread::sleep_for(milliseconds(800));
  const std::int64_t stepsEnd = rec.frames();

  // 4. Play from silence.
  struct SilentPlay {
    double at;            // the press, monotonic
    std::int64_t from;    // frames recorded then
    int ticksToStep = 0;  // ticks from Play to the first step
    bool streamWasOpen = false;
  };
  std::vector<SilentPlay> silentPlays;
  const int silentPlayCount = std::getenv("RYTMORA_BENCH_SILENT_PLAYS")
                                  ? std::atoi(std::getenv("RYTMORA_BENCH_SILENT_PLAYS"))
                                  : 10;
  for (int i = 0; i < silentPlayCount; ++i) {
    std::this_thread::sleep_for(milliseconds(5500));
    SilentPlay play{seconds(Clock::now()), rec.frames(),
                    std::max(1, edit.stepTicks - edit.tickCount), engine->streaming()};
    edit.playButton.click();
    runWindow(edit, Clock::now() + milliseconds(1500), random);
    edit.playButton.click();
    silentPlays.push_back(play);
  }
  std::this_thread::sleep_for(milliseconds(800));
  const std::vector<float> recording = rec.samples();
  const auto arrivals = rec.arrivals();
  rec.stop();
  if (const char* keep = std::getenv("RYTMORA_BENCH_KEEP")) {
    // The recording, raw float32 stereo, for a closer look.
    std::ofstream out(keep, std::ios::binary);
    out.write(reinterpret_cast<const char*>(recording.data()),
              static_cast<std::streamsize>(recording.size() * sizeof(float)));
    std::printf("recording kept in %s; steps from frame %lld\n", keep,
                static_cast<long long>(playFrom));
  }

  // Pads.
  const Sounding padSounding = listen(recording, 0, padsEnd);
  const auto& padOnsets = padSounding.onsets;
  std::vector<double> running;
  std::vector<double> afterIdle;
  // Each press owns the first onset from it on until the next press could sound: presses are at
  // least 320 ms apart. A press whose sound a dropout swallowed is without sound, and does not
  // take the next press's.
  int missing = 0;
  for (const auto& [at, idle, recorded] : presses) {
    if (std::getenv("RYTMORA_BENCH_SHIFTS")) {
      // In the recording's own frames, from the last frame it held at the press: the press's
      // latency plus the recorder's delay, without the mapping to the monotonic clock.
      const auto after = std::lower_bound(padOnsets.begin(), padOnsets.end(), recorded);
      if (after != padOnsets.end())
        std::printf("  press%s: first onset %.1f ms of recording after it\n",
                    idle ? " after idle" : "",
                    1000.0 * static_cast<double>(*after - recorded) / kRate);
    }
    const auto own = std::find_if(padOnsets.begin(), padOnsets.end(), [&](std::int64_t onset) {
      return soundedAt(arrivals, onset) >= at - 0.005;
    });
    if (own == padOnsets.end() || soundedAt(arrivals, *own) > at + kPadWindow) {
      ++missing;
      continue;
    }
    const double ms = (soundedAt(arrivals, *own) - at) * 1000;
    (idle ? afterIdle : running).push_back(ms);
    if (std::getenv("RYTMORA_BENCH_SHIFTS"))
      std::printf("  pad%s: %.1f ms\n", idle ? " after idle" : "", ms);
  }
  const double periodMs = 1000.0 * period / kRate;

  // Steps.
  const Sounding stepSounding = listen(recording, playFrom, stepsEnd);
  const auto& stepOnsets = stepSounding.onsets;
  // Each onset belongs to the step nearest its place on the grid from the first; a sound split by
  // a dropout counts once. A stream that stops for a refill after an underrun plays everything
  // after it late by the gap: every later onset moves by it.
  std::vector<std::pair<std::int64_t, std::int64_t>> steps;  // (step, onset)
  for (const std::int64_t onset : stepOnsets) {
    const std::int64_t k = std::llround(static_cast<double>(onset - stepOnsets[0]) / kStepFrames);
    if (steps.empty() || k > steps.back().first) steps.push_back({k, onset});
  }
  const std::size_t n = steps.size();
  if (std::getenv("RYTMORA_BENCH_SHIFTS")) {
    for (std::size_t i = 0; i < std::min<std::size_t>(n, 4); ++i)
      std::printf("  onset %zu: step %lld at %lld frames after Play\n", i,
                  static_cast<long long>(steps[i].first),
                  static_cast<long long>(steps[i].second - playFrom));
  }
  double slopePpm = 0;
  std::size_t onGrid = 0;
  double onGridPpm = 0;
  double maxIdeal = 0;
  double p99Ideal = 0;
  std::size_t exact = 0;
  std::size_t shifts = 0;
  std::size_t pairs = 0;
  if (n >= 3) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [k, onset] : steps) {
      const double x = static_cast<double>(k);
      const double y = static_cast<double>(onset - steps[0].second);
      sx += x;
      sy += y;
      sxx += x * x;
      sxy += x * y;
    }
    const double dn = static_cast<double>(n);
    const double slope = (dn * sxy - sx * sy) / (dn * sxx - sx * sx);
    slopePpm = (slope / kStepFrames - 1) * 1e6;
    std::vector<double> dev;
    for (std::size_t i = 0; i < n; ++i) {
      const double ideal =
          static_cast<double>(steps[0].second) + static_cast<double>(steps[i].first * kStepFrames);
      dev.push_back(std::abs(static_cast<double>(steps[i].second) - ideal));
      if (i > 0 && steps[i].first == steps[i - 1].first + 1) {
        ++pairs;
        const std::int64_t gap = steps[i].second - steps[i - 1].second;
        if (gap == kStepFrames) {
          ++exact;
        } else if (std::abs(gap - kStepFrames) > 1) {
          ++shifts;
          if (std::getenv("RYTMORA_BENCH_SHIFTS"))
            std::printf("  step %lld: %+lld frames\n", static_cast<long long>(steps[i].first),
                        static_cast<long long>(gap - kStepFrames));
        }
      }
    }
    maxIdeal = percentile(dev, 1.0);
    p99Ideal = percentile(dev, 0.99);
    // The grid most onsets share, from wherever it starts: an onset no dropout touched lies on
    // it, and the tempo over those alone is the step clock's, free of the dropouts' damage.
    std::map<std::int64_t, std::size_t> phases;  // onset less its step's place on the grid
    for (const auto& [k, onset] : steps) ++phases[onset - k * kStepFrames];
    std::int64_t phase = 0;
    for (const auto& [p, count] : phases) {
      const auto near = [&](std::int64_t q) {
        const auto it = phases.find(q);
        return it == phases.end() ? std::size_t{0} : it->second;
      };
      const std::size_t around = near(p - 1) + count + near(p + 1);
      if (around > onGrid) {
        onGrid = around;
        phase = p;
      }
    }
    double gx = 0, gy = 0, gxx = 0, gxy = 0;
    for (const auto& [k, onset] : steps) {
      if (std::abs(onset - k * kStepFrames - phase) > 1) continue;
      const double x = static_cast<double>(k);
      const double y = static_cast<double>(onset - phase);
      gx += x;
      gy += y;
      gxx += x * x;
      gxy += x * y;
    }
    const double gn = static_cast<double>(onGrid);
    if (onGrid >= 3)
      onGridPpm = ((gn * gxy - gx * gy) / (gn * gxx - gx * gx) / kStepFrames - 1) * 1e6;
  }
  const double expectedSteps = played * 1000 / 150;
  // The sink's clock against the monotonic clock, from the recorder's arrivals over the run.
  double sinkPpm = 0;
  if (arrivals.size() > 100) {
    const auto& a = arrivals[arrivals.size() / 10];
    const auto& b = arrivals[arrivals.size() - 1];
    sinkPpm = (static_cast<double>(b.endFrame - a.endFrame) / kRate / (b.at - a.at) - 1) * 1e6;
  }

  std::printf("device period %d frames (%.2f ms), after the play %d frames\n", period, periodMs,
              periodAfterPlay);
  std::printf(
      "idle CPU %.0f-%.0f s after start: program %.2f %%, server %.2f %%, sum %.2f %% of a core\n",
      idleFrom, idleEnd, idleProgram, idleServer, idleProgram + idleServer);
  std::printf(
      "pads while running (%zu): median %.1f ms, p99 %.1f ms, max %.1f ms = %.2f periods; "
      "after idle (%zu): max %.1f ms (+%.1f ms); %d without sound\n",
      running.size(), percentile(running, 0.5), percentile(running, 0.99), percentile(running, 1.0),
      percentile(running, 1.0) / periodMs, afterIdle.size(), percentile(afterIdle, 1.0),
      percentile(afterIdle, 1.0) - percentile(running, 0.5), missing);
  std::printf(
      "steps over %.1f s: %zu onsets (%.0f expected), tempo error %+.1f ppm in sink frames, "
      "onsets off the ideal grid: max %.0f frames, p99 %.0f frames; intervals exactly %lld frames: "
      "%zu of %zu; moved by more than a frame: %zu\n",
      played, n, expectedSteps, slopePpm, maxIdeal, p99Ideal, static_cast<long long>(kStepFrames),
      exact, pairs, shifts);
  std::printf(
      "dropouts (a sound cut off by silence and resumed): %lld while playing, "
      "%.1f ms in all; %lld among the pads\n",
      static_cast<long long>(stepSounding.dropouts),
      1000.0 * static_cast<double>(stepSounding.droppedFrames) / kRate,
      static_cast<long long>(padSounding.dropouts));
  std::printf(
      "onsets within a frame of one grid of %lld frames: %zu of %zu (the others cut or "
      "moved by dropouts); tempo error over those: %+.2f ppm\n",
      static_cast<long long>(kStepFrames), onGrid, n, onGridPpm);
  std::printf("sink clock against the monotonic clock: %+.0f ppm\n", sinkPpm);
  std::printf("window thread held up while playing:");
  for (const Stall& st : stalls) {
    if (st.done) std::printf(" %.1f s at %.0f s;", st.seconds, st.at);
  }
  std::printf(" steps expected %.0f, onsets %zu\n", expectedSteps, n);

  // Play from silence: the first onset after each press against the grid of the onsets after it,
  // and how long after the press it sounded, less the ticks before the first step.
  const double leadMs =
      std::chrono::duration<double, std::milli>(engine->schedulingLatency()).count();
  std::vector<double> firstOff, firstAfter;
  int silentMissing = 0;
  for (std::size_t i = 0; i < silentPlays.size(); ++i) {
    const std::int64_t to = i + 1 < silentPlays.size() ? silentPlays[i + 1].from : stepsEnd;
    const std::int64_t end =
        i + 1 < silentPlays.size() ? to : static_cast<std::int64_t>(recording.size() / 2);
    const auto onsets = listen(recording, silentPlays[i].from, end).onsets;
    if (onsets.size() < 3) {
      ++silentMissing;
      continue;
    }
    std::vector<double> phases;
    for (std::size_t k = 1; k < onsets.size(); ++k)
      phases.push_back(static_cast<double>(onsets[k] - static_cast<std::int64_t>(k) * kStepFrames));
    const double phase = percentile(phases, 0.5);
    firstOff.push_back(std::abs(static_cast<double>(onsets[0]) - phase));
    firstAfter.push_back((soundedAt(arrivals, onsets[0]) - silentPlays[i].at) * 1000 -
                         silentPlays[i].ticksToStep);
  }
  std::printf(
      "Play after silence (%zu presses, %d without three onsets): first onset off the grid of the "
      "next ones: max %.0f frames; Play to the first sound less the ticks before the first step: "
      "median %.1f ms, max %.1f ms (lead %.1f ms + a period %.1f ms = %.1f ms)\n",
      silentPlays.size(), silentMissing, percentile(firstOff, 1.0), percentile(firstAfter, 0.5),
      percentile(firstAfter, 1.0), leadMs, periodMs, leadMs + periodMs);
  std::printf(
      "a real-time thread waking every 5 ms while playing: late by more than 5 ms %zu times "
      "in %zu, by more than the queue (%.1f ms) %zu times; p99 %.1f ms, worst %.1f ms\n",
      static_cast<std::size_t>(
          std::count_if(wakeLate.begin(), wakeLate.end(), [](double ms) { return ms > 5; })),
      wakeLate.size(), periodMs,
      static_cast<std::size_t>(std::count_if(wakeLate.begin(), wakeLate.end(),
                                             [&](double ms) { return ms > periodMs; })),
      percentile(wakeLate, 0.99), percentile(wakeLate, 1.0));
  std::printf("playing CPU: program %.2f %%, server %.2f %%, sum %.2f %% of a core\n",
              (play1.program - play0.program) / played * 100,
              (play1.server - play0.server) / played * 100,
              (play1.program - play0.program + play1.server - play0.server) / played * 100);
  std::fflush(stdout);
  return 0;
}
