// Where sounds land through a real sound server around a dropout and around a stream that starts
// again after silence, in the frames of the server's sink (its monitor recorded with parec). Run
// it inside a private server: scripts/bench-servers starts one of each kind. It needs PULSE_SERVER
// and SOUND_SINK, and SOUND_SERVER_PIDS to stop the server.
//
//   bench_server_dropouts [dropouts|reopen]   (both when not given)
//   dropouts: clicks on a grid of 100 ms (4800 frames) while something stops now and then
//     (RYTMORA_BENCH_STALLS, a list of kind:ms; by default every kind):
//       audio    the program's output thread, inside its render (it woke late)
//       thread   the same thread from outside, traced (ptrace)
//       process  the whole program (SIGSTOP)
//       server   the server process that speaks PulseAudio's protocol (pulseaudio, pipewire-pulse)
//       world    every process of the server and the program at once, as when the machine stops
//       graph    PipeWire's graph thread alone (its sink's clock), traced; nothing on PulseAudio
//     and every click after a stall must stay on the grid of the clicks before it: the figures
//     are each stretch's distance from that grid, the clicks the stall held up left out.
//   reopen: the output left to stop its stream for silence, then a pad press (an untimed click)
//     or a Play (ten clicks on the grid from the press on, as the step clock places them): where
//     the first click lies against the grid of the later ones, how late the first sounds against
//     a press while running (RYTMORA_BENCH_ROUNDS rounds, 3 by default; the output stays stopped
//     RYTMORA_BENCH_REST_MS before each press after idle, 1500 by default). With
//     RYTMORA_BENCH_LATE_RECORDER set no recorder listens while idle (a null sink nobody listens
//     to renders up to two seconds ahead, and PulseAudio takes back only a little of it when a
//     stream comes); one starts 300 ms before each press.
// RYTMORA_BENCH_SHIFTS=1 lists every click that moved, and each press's clicks;
// RYTMORA_BENCH_KEEP=FILE keeps the dropouts' recording (raw float32 stereo).
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sound/AudioEngine.h"
#include "sound/Mixer.h"
#include "sound/SoundDevice.h"
#include "sound/Voice.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kRate = 48000;
constexpr std::int64_t kGridFrames = kRate / 10;
constexpr float kOnsetThreshold = 1e-3f;
constexpr std::int64_t kSilentFrames = kRate / 50;

double seconds(Clock::time_point t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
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
      (void)setpriority(PRIO_PROCESS, 0, -15);
      const std::string device = sink + ".monitor";
      execlp("parec", "parec", "-d", device.c_str(), "--raw", "--format=float32le", "--rate=48000",
             "--channels=2", "--latency-msec=20", static_cast<char*>(nullptr));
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
    std::vector<char> bytes(1 << 16);
    std::size_t carry = 0;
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

// The first frame above the threshold after kSilentFrames at or below it.
std::vector<std::int64_t> onsetsIn(const std::vector<float>& stereo, std::int64_t from) {
  std::vector<std::int64_t> onsets;
  const auto frames = static_cast<std::int64_t>(stereo.size() / 2);
  std::int64_t silent = kSilentFrames;
  for (std::int64_t i = std::max<std::int64_t>(from, 0); i < frames; ++i) {
    const float level = std::max(std::abs(stereo[2 * i]), std::abs(stereo[2 * i + 1]));
    if (level <= kOnsetThreshold) {
      ++silent;
      continue;
    }
    if (silent >= kSilentFrames) onsets.push_back(i);
    silent = 0;
  }
  return onsets;
}

// When frame `f` of the recording sounded on the monotonic clock: the earliest arrival, less its
// length, of the chunks that end within half a second after it.
double soundedAt(const std::vector<Recorder::Arrival>& arrivals, std::int64_t f) {
  double best = 1e300;
  for (const auto& a : arrivals) {
    if (a.endFrame <= f || a.endFrame - f > kRate / 2) continue;
    best = std::min(best, a.at - static_cast<double>(a.endFrame) / kRate);
  }
  return best + static_cast<double>(f) / kRate;
}

// A click whose first frame is its loudest, so that its onset is the frame it was placed on.
std::shared_ptr<ry::Voice> makeClick(ry::AudioEngine& engine) {
  ry::WaveFormat format;
  format.samplesPerSec = kRate;
  format.avgBytesPerSec = kRate;
  std::vector<std::uint8_t> click(96);
  for (std::size_t i = 0; i < click.size(); ++i) {
    const double level = 100.0 * std::exp(-static_cast<double>(i) / 24.0);
    click[i] = static_cast<std::uint8_t>(128 + (i % 2 == 0 ? 1 : -1) * std::lround(level));
  }
  ry::SoundDevice device(engine.mixer());
  auto voice = device.createVoice(0xE0, click.size(), format);
  voice->write(click);
  return voice;
}

// Stops the audio thread inside its render for the asked time: a thread the machine did not run.
class StallTap final : public ry::OutputTap {
 public:
  void onRendered(std::int64_t, const float*, int) noexcept override {
    tid_.store(static_cast<pid_t>(syscall(SYS_gettid)), std::memory_order_relaxed);
    const int ms = stallMs_.exchange(0);
    if (ms > 0) std::this_thread::sleep_for(milliseconds(ms));
  }
  void stallNext(int ms) { stallMs_.store(ms); }
  // The thread that renders.
  pid_t thread() const { return tid_.load(std::memory_order_relaxed); }

 private:
  std::atomic<int> stallMs_{0};
  std::atomic<pid_t> tid_{0};
};

// Sleeps until device time reaches `t`.
void waitForDeviceTime(const ry::AudioEngine& engine, ry::AudioClock::time_point t) {
  for (;;) {
    const auto left = t - engine.deviceNow();
    if (left <= ry::AudioClock::duration::zero()) return;
    std::this_thread::sleep_for(std::min<ry::AudioClock::duration>(left, milliseconds(2)));
  }
}

// Stops process `pid` for `ms` from a child process, so the stop holds every thread of ours too.
void stopProcessFor(pid_t pid, int ms) {
  const pid_t child = fork();
  if (child == 0) {
    kill(pid, SIGSTOP);
    usleep(static_cast<useconds_t>(ms) * 1000);
    kill(pid, SIGCONT);
    _exit(0);
  }
  (void)child;  // reaped at exit
}

// Stops one thread `tid` (of any process) for `ms`, the others of its process running on, from a
// child process that traces it.
void stopThreadFor(pid_t tid, int ms) {
  const pid_t child = fork();
  if (child == 0) {
    if (ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0 ||
        ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0) {
      std::fprintf(stderr, "cannot stop thread %d: %s\n", tid, std::strerror(errno));
      _exit(1);
    }
    int status = 0;
    if (waitpid(tid, &status, __WALL) != tid)
      std::fprintf(stderr, "thread %d did not stop: %s\n", tid, std::strerror(errno));
    usleep(static_cast<useconds_t>(ms) * 1000);
    ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
    _exit(0);
  }
  (void)child;
}

std::vector<pid_t> serverPids() {
  std::vector<pid_t> pids;
  std::istringstream in(std::getenv("SOUND_SERVER_PIDS") ? std::getenv("SOUND_SERVER_PIDS") : "");
  for (pid_t p = 0; in >> p;) pids.push_back(p);
  return pids;
}

std::string commandOf(const std::string& procPath) {
  std::ifstream in(procPath + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// The server's process by its command's name; 0 when it has none of them.
pid_t serverProcess(std::initializer_list<const char*> names) {
  for (const pid_t p : serverPids())
    for (const char* name : names)
      if (commandOf("/proc/" + std::to_string(p)) == name) return p;
  return 0;
}

// A thread of `pid` other than its main one (PipeWire's processes have one more, which runs
// their part of the graph).
pid_t otherThreadOf(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  pid_t found = 0;
  if (DIR* dir = opendir(tasks.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
      if (tid > 0 && tid != pid) found = tid;
    }
    closedir(dir);
  }
  return found;
}

// Everything at once, as when the whole machine stops: the server's processes and the program.
void stopWorldFor(int ms) {
  std::vector<pid_t> pids = serverPids();
  pids.push_back(getpid());
  const pid_t child = fork();
  if (child == 0) {
    for (const pid_t p : pids) kill(p, SIGSTOP);
    usleep(static_cast<useconds_t>(ms) * 1000);
    for (const pid_t p : pids) kill(p, SIGCONT);
    _exit(0);
  }
  (void)child;
}

struct Stall {
  std::string kind;
  int ms = 0;
};

std::vector<Stall> stallsFrom(const char* text) {
  std::vector<Stall> stalls;
  std::istringstream in(text ? text
                             : "audio:50,audio:100,audio:200,thread:150,process:150,server:100,"
                               "world:60,graph:100");
  std::string item;
  while (std::getline(in, item, ',')) {
    const auto colon = item.find(':');
    if (colon == std::string::npos) continue;
    stalls.push_back({item.substr(0, colon), std::atoi(item.c_str() + colon + 1)});
  }
  return stalls;
}

int runDropouts(ry::AudioEngine& engine, Recorder& rec) {
  const auto stalls = stallsFrom(std::getenv("RYTMORA_BENCH_STALLS"));
  const pid_t protocolServer = serverProcess({"pulseaudio", "pipewire-pulse"});
  const pid_t graphServer = serverProcess({"pipewire"});
  StallTap tap;
  engine.setOutputTap(&tap);
  auto click = makeClick(engine);
  engine.holdOutput(true);
  std::this_thread::sleep_for(milliseconds(500));
  constexpr int kClicksBetween = 20;
  const int clicks = kClicksBetween * (static_cast<int>(stalls.size()) + 1);
  const std::int64_t from = rec.frames();
  const auto t0 = engine.deviceNow() + milliseconds(100);
  std::vector<int> stallAt;  // the click after which each stall came
  for (int k = 0; k < clicks; ++k) {
    const auto t = t0 + milliseconds(100) * k;
    waitForDeviceTime(engine, t);
    click->play(t);
    if (k % kClicksBetween == kClicksBetween / 2 &&
        k / kClicksBetween < static_cast<int>(stalls.size())) {
      const Stall& s = stalls[static_cast<std::size_t>(k / kClicksBetween)];
      // Half a grid after this click is placed, so the stall falls between clicks.
      std::this_thread::sleep_for(milliseconds(50));
      if (s.kind == "audio") {
        tap.stallNext(s.ms);
      } else if (s.kind == "process") {
        stopProcessFor(getpid(), s.ms);
      } else if (s.kind == "server" && protocolServer > 0) {
        stopProcessFor(protocolServer, s.ms);
      } else if (s.kind == "world") {
        stopWorldFor(s.ms);
      } else if (s.kind == "thread") {
        stopThreadFor(tap.thread(), s.ms);
      } else if (s.kind == "graph" && graphServer > 0) {
        stopThreadFor(otherThreadOf(graphServer), s.ms);
      }
      stallAt.push_back(k);
    }
  }
  std::this_thread::sleep_for(milliseconds(600));
  engine.holdOutput(false);
  const auto recording = rec.samples();
  engine.setOutputTap(nullptr);
  if (const char* keep = std::getenv("RYTMORA_BENCH_KEEP")) {
    // The recording, raw float32 stereo, for a closer look.
    if (FILE* out = std::fopen(keep, "wb")) {
      std::fwrite(recording.data(), sizeof(float), recording.size(), out);
      std::fclose(out);
    }
  }
  const auto onsets = onsetsIn(recording, from);
  if (onsets.size() < 2) {
    std::printf("dropouts: %zu clicks heard\n", onsets.size());
    return 1;
  }
  // Each click by its place on the grid of the first: k, and its distance from that place.
  std::vector<std::pair<std::int64_t, std::int64_t>> placed;
  for (const std::int64_t onset : onsets) {
    const double rel = static_cast<double>(onset - onsets[0]) / kGridFrames;
    const std::int64_t k = std::llround(rel);
    placed.push_back({k, onset - onsets[0] - k * kGridFrames});
  }
  if (std::getenv("RYTMORA_BENCH_SHIFTS")) {
    std::int64_t last = INT64_MIN;
    for (const auto& [k, off] : placed) {
      if (off != last)
        std::printf("    from click %lld: %+lld frames\n", static_cast<long long>(k),
                    static_cast<long long>(off));
      last = off;
    }
  }
  std::printf("queue %d frames; %zu clicks heard of %d\n", engine.bufferFrames(), onsets.size(),
              clicks);
  const auto settle = [&](std::size_t s) { return s == 0 ? 0 : (stalls[s - 1].ms + 50) / 100 + 1; };
  std::int64_t worstAfter = 0;
  for (std::size_t s = 0; s <= stallAt.size(); ++s) {
    const int lo = s == 0 ? 0 : stallAt[s - 1] + 1;
    const int hi = s == stallAt.size() ? clicks - 1 : stallAt[s];
    std::int64_t min = INT64_MAX, max = INT64_MIN;
    int heard = 0;
    for (const auto& [k, off] : placed) {
      // The clicks the stall held up (a stopped program places them late) and the one it may
      // cut: the segment's settled ones.
      if (k < lo + settle(s) || k > hi) continue;
      ++heard;
      min = std::min(min, off);
      max = std::max(max, off);
    }
    if (s == 0) {
      std::printf("  before any stall: clicks %d-%d: %d heard, off the grid by %lld..%lld frames\n",
                  lo, hi, heard, static_cast<long long>(min), static_cast<long long>(max));
    } else {
      const Stall& st = stalls[s - 1];
      std::printf(
          "  after %s stop of %d ms: clicks %d-%d: %d heard, off the grid by %lld..%lld "
          "frames\n",
          st.kind.c_str(), st.ms, lo + settle(s), hi, heard, static_cast<long long>(min),
          static_cast<long long>(max));
    }
    if (heard > 0) worstAfter = std::max({worstAfter, std::abs(min), std::abs(max)});
  }
  std::printf("worst distance from the grid: %lld frames\n", static_cast<long long>(worstAfter));
  return 0;
}

// One press after the output closed its stream for silence, or while it runs: a pad (an untimed
// click) or a Play (ten clicks on the grid from the press on, as the step clock places them).
struct PressResult {
  bool idle = false;
  bool timed = false;
  int heard = 0;
  double firstMs = 0;             // press (pad) or due time (play) to the first click heard
  double secondMs = 0;            // the same for the second click of a play
  std::int64_t firstOffGrid = 0;  // the first click against the grid of the later ones, frames
  std::int64_t laterSpread = 0;   // the later ones' worst distance from their grid
};

PressResult press(ry::AudioEngine& engine, ry::Voice& click, Recorder& rec, bool timed) {
  PressResult r;
  r.idle = !engine.streaming();
  r.timed = timed;
  const std::int64_t from = std::max<std::int64_t>(0, rec.frames() - kRate / 10);
  const double pressed = seconds(Clock::now());
  std::vector<double> due;
  if (!timed) {
    click.play();
    due.push_back(pressed);
    std::this_thread::sleep_for(milliseconds(600));
  } else {
    engine.holdOutput(true);
    const auto t0 = engine.deviceNow();
    const double lead = std::chrono::duration<double>(engine.schedulingLatency()).count();
    for (int k = 0; k < 10; ++k) {
      const auto t = t0 + milliseconds(100) * k;
      waitForDeviceTime(engine, t);
      click.play(t);
      due.push_back(pressed + lead + 0.1 * k);
    }
    std::this_thread::sleep_for(milliseconds(600));
    engine.holdOutput(false);
  }
  // The recorder runs behind the sink by its latency; give it time to catch up.
  std::this_thread::sleep_for(milliseconds(300));
  const auto recording = rec.samples();
  const auto arrivals = rec.arrivals();
  std::vector<std::int64_t> own;
  for (const std::int64_t o : onsetsIn(recording, from)) {
    if (std::getenv("RYTMORA_BENCH_SHIFTS"))
      std::printf("    onset at frame %lld, %.1f ms after the press\n", static_cast<long long>(o),
                  (soundedAt(arrivals, o) - pressed) * 1000);
    if (soundedAt(arrivals, o) >= pressed - 0.005) own.push_back(o);
  }
  r.heard = static_cast<int>(own.size());
  if (own.empty()) return r;
  r.firstMs = (soundedAt(arrivals, own[0]) - due[0]) * 1000;
  if (!timed || own.size() < 3) return r;
  r.secondMs = (soundedAt(arrivals, own[1]) - due[1]) * 1000;
  const std::int64_t base = own[1] - kGridFrames;
  r.firstOffGrid = own[0] - base;
  // Each later click against its nearest place on that grid: a click a dropout swallowed leaves
  // the others where they were.
  for (std::size_t k = 2; k < own.size(); ++k) {
    const std::int64_t d = own[k] - own[1];
    const std::int64_t off = d - std::llround(static_cast<double>(d) / kGridFrames) * kGridFrames;
    r.laterSpread = std::max(r.laterSpread, std::abs(off));
  }
  return r;
}

void print(const PressResult& r) {
  if (!r.timed) {
    std::printf("  pad%s: %s", r.idle ? " after idle" : "", r.heard ? "" : "no sound\n");
    if (r.heard) std::printf("heard %.1f ms after the press\n", r.firstMs);
    return;
  }
  std::printf(
      "  play%s: %d clicks; first %+lld frames off the grid of the later ones (within "
      "%lld); first heard %.1f ms after its due time, the second %.1f ms\n",
      r.idle ? " after idle" : "", r.heard, static_cast<long long>(r.firstOffGrid),
      static_cast<long long>(r.laterSpread), r.firstMs, r.secondMs);
}

// RYTMORA_BENCH_LATE_RECORDER=1: no recorder while idle (a null sink nobody listens to renders
// far ahead, as one with a sleeping listener would); one starts 300 ms before each press.
int runReopen(ry::AudioEngine& engine, const std::string& sink) {
  auto click = makeClick(engine);
  const int rounds =
      std::getenv("RYTMORA_BENCH_ROUNDS") ? std::atoi(std::getenv("RYTMORA_BENCH_ROUNDS")) : 3;
  const bool lateRecorder = std::getenv("RYTMORA_BENCH_LATE_RECORDER") != nullptr;
  // How long the output stays stopped before a press after idle.
  const int restMs =
      std::getenv("RYTMORA_BENCH_REST_MS") ? std::atoi(std::getenv("RYTMORA_BENCH_REST_MS")) : 1500;
  std::unique_ptr<Recorder> rec;
  auto listen = [&] {
    if (rec && !lateRecorder) return;
    if (rec) rec->stop();
    rec = std::make_unique<Recorder>();
    rec->start(sink);
    std::this_thread::sleep_for(milliseconds(lateRecorder ? 300 : 2500));
  };
  auto waitIdle = [&] {
    if (lateRecorder && rec) {
      rec->stop();
      rec.reset();
    }
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (engine.streaming() && Clock::now() < deadline)
      std::this_thread::sleep_for(milliseconds(20));
    std::this_thread::sleep_for(milliseconds(restMs));
    listen();
  };
  std::vector<PressResult> results;
  for (int r = 0; r < rounds; ++r) {
    waitIdle();
    results.push_back(press(engine, *click, *rec, false));
    for (int i = 0; i < 3; ++i) results.push_back(press(engine, *click, *rec, false));
    waitIdle();
    results.push_back(press(engine, *click, *rec, true));
    results.push_back(press(engine, *click, *rec, true));
  }
  if (rec) rec->stop();
  std::printf("queue %d frames, timed lead %.1f ms\n", engine.bufferFrames(),
              std::chrono::duration<double, std::milli>(engine.schedulingLatency()).count());
  std::vector<double> padIdle, padRunning;
  for (const auto& r : results) {
    print(r);
    if (!r.timed && r.heard) (r.idle ? padIdle : padRunning).push_back(r.firstMs);
  }
  auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  auto worst = [](const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
  };
  std::printf(
      "pad press to sound: while running median %.1f ms (worst %.1f); after idle median "
      "%.1f ms (worst %.1f)\n",
      median(padRunning), worst(padRunning), median(padIdle), worst(padIdle));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* sink = std::getenv("SOUND_SINK");
  const std::string mode = argc > 1 ? argv[1] : "both";
  if (!std::getenv("PULSE_SERVER") || !sink ||
      (mode != "dropouts" && mode != "reopen" && mode != "both")) {
    std::printf(
        "usage: bench_server_dropouts [dropouts|reopen] (with PULSE_SERVER and SOUND_SINK; run "
        "it through scripts/bench-servers)\n");
    return 1;
  }
  auto engine = ry::AudioEngine::openDevice();
  std::printf("%s\n", engine->statusLine().c_str());
  if (!engine->hasDevice() || engine->deviceRate() != kRate) {
    std::printf("needs a 48000 Hz device\n");
    return 1;
  }
  int result = 0;
  if (mode != "reopen") {
    std::printf("-- dropouts\n");
    Recorder rec;
    if (!rec.start(sink)) return 1;
    // A null sink without a listener renders far ahead; the recorder keeps it close to now.
    std::this_thread::sleep_for(milliseconds(2500));
    result = runDropouts(*engine, rec);
    rec.stop();
  }
  if (mode != "dropouts") {
    std::printf("-- reopen\n");
    result = std::max(result, runReopen(*engine, sink));
  }
  std::fflush(stdout);
  return result;
}
