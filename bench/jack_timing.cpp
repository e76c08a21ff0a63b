// Time through JACK: the program's window model, timer and mixer play into a private jackd (dummy
// driver, started here), and two JACK clients of this benchmark's own record what the program
// sends and send it MIDI. Figures are in JACK's frames, to the frame.
//
//   1. idle: the program connected and stopped for 5 s: CPU of this process and of jackd;
//   2. notes: a note every 40 periods at a moving place in the period, with the beat stopped:
//      from the note's frame to the first sounding frame of the master (p50, p99, worst);
//   3. steps: all eight channels on every step at 200 BPM (150 ms a step, 7200 frames) for
//      RYTMORA_BENCH_SECONDS (60 by default), each channel on its own port: every onset against
//      its channel's grid, and the MIDI clock's pulses against the steps' frames (jitter) and
//      against their own grid of 600 frames; CPU while playing, as a ratio to the idle phase.
// Only this program is measured. jackd runs without realtime (as in the tests; RYTMORA_BENCH_SYNC
// set runs it synchronous, -S, where a note reaches the program in its own cycle).
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/window/Edit.h"
#include "app/window/HeadlessPlatform.h"
#include "sound/AudioEngine.h"
#include "sound/JackBackend.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 48000;
constexpr int kPeriod = 256;
constexpr std::size_t kMaxOnsets = 1 << 20;

double cpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Onsets found in the process callback: a frame that sounds after at least `quiet` silent ones.
struct OnsetList {
  std::vector<std::int64_t> frames = std::vector<std::int64_t>(kMaxOnsets);
  std::atomic<std::size_t> count{0};
  std::int64_t silentRun = 1 << 30;
  void feed(const float* x, std::uint32_t n, std::int64_t first, std::int64_t quiet) {
    for (std::uint32_t k = 0; k < n; ++k) {
      if (std::fabs(x[k]) > 1e-5f) {
        if (silentRun >= quiet) {
          const std::size_t i = count.load(std::memory_order_relaxed);
          if (i < frames.size()) {
            frames[i] = first + k;
            count.store(i + 1, std::memory_order_release);
          }
        }
        silentRun = 0;
      } else {
        ++silentRun;
      }
    }
  }
  std::vector<std::int64_t> take() const {
    return {frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(count.load())};
  }
};

struct Probe {
  jack_client_t* client = nullptr;
  jack_port_t* master = nullptr;
  std::array<jack_port_t*, 8> channels{};
  jack_port_t* midiIn = nullptr;
  jack_port_t* midiOut = nullptr;
  OnsetList masterOnsets;
  std::array<OnsetList, 8> channelOnsets;
  std::vector<std::int64_t> pulses = std::vector<std::int64_t>(kMaxOnsets);
  std::atomic<std::size_t> pulseCount{0};
  // Sending: a note every `noteEvery` cycles while on.
  std::atomic<bool> sending{false};
  // The first frame after each cycle the server skipped: a pulse due in the skip comes there.
  std::vector<std::int64_t> afterSkips = std::vector<std::int64_t>(kMaxOnsets);
  std::atomic<std::size_t> skipCount{0};
  std::int64_t expected = -1;
  std::vector<std::int64_t> sent = std::vector<std::int64_t>(kMaxOnsets);
  std::atomic<std::size_t> sentCount{0};
  int cycle = 0;
};

int probeProcess(jack_nframes_t n, void* arg) {
  auto* p = static_cast<Probe*>(arg);
  const std::int64_t first = jack_last_frame_time(p->client);
  if (p->expected >= 0 && first > p->expected) {
    const std::size_t k = p->skipCount.load(std::memory_order_relaxed);
    if (k < p->afterSkips.size()) {
      p->afterSkips[k] = first;
      p->skipCount.store(k + 1, std::memory_order_release);
    }
  }
  p->expected = first + n;
  p->masterOnsets.feed(static_cast<const float*>(jack_port_get_buffer(p->master, n)), n, first,
                       kRate / 50);
  for (std::size_t c = 0; c < p->channels.size(); ++c) {
    p->channelOnsets[c].feed(static_cast<const float*>(jack_port_get_buffer(p->channels[c], n)), n,
                             first, kRate / 50);
  }
  void* in = jack_port_get_buffer(p->midiIn, n);
  for (std::uint32_t i = 0; i < jack_midi_get_event_count(in); ++i) {
    jack_midi_event_t e;
    if (jack_midi_event_get(&e, in, i) != 0 || e.size != 1 || e.buffer[0] != 0xF8) continue;
    const std::size_t k = p->pulseCount.load(std::memory_order_relaxed);
    if (k < p->pulses.size()) {
      p->pulses[k] = first + e.time;
      p->pulseCount.store(k + 1, std::memory_order_release);
    }
  }
  return 0;
}

double percentile(std::vector<std::int64_t> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return static_cast<double>(
      v[std::min(v.size() - 1, static_cast<std::size_t>(q * (v.size() - 1) + 0.5))]);
}

// Runs the window's timer the way the Qt driver does, until `until`.
void runWindow(ry::Edit& edit, Clock::time_point until) {
  while (Clock::now() < until) {
    if (!edit.stepTimer.enabled()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    const auto sleep = std::min<Clock::duration>(
        std::chrono::ceil<std::chrono::milliseconds>(edit.stepTimer.untilNextWork()),
        std::chrono::milliseconds(100));
    std::this_thread::sleep_for(sleep);
    edit.stepTimer.poll();
  }
}

}  // namespace

int main() {
  const double playSeconds =
      std::getenv("RYTMORA_BENCH_SECONDS") ? std::atof(std::getenv("RYTMORA_BENCH_SECONDS")) : 60.0;
  const std::string server = "rytmora-bench-" + std::to_string(getpid());
  setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
  setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
  setenv("RYTMORA_AUDIO", "jack", 1);
  const bool sync = std::getenv("RYTMORA_BENCH_SYNC") != nullptr;
  const pid_t jackd = fork();
  if (jackd == 0) {
    const std::string period = std::to_string(kPeriod);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    if (sync) {
      execlp("jackd", "jackd", "--no-realtime", "-S", "-n", server.c_str(), "-d", "dummy", "-r",
             "48000", "-p", period.c_str(), nullptr);
    } else {
      execlp("jackd", "jackd", "--no-realtime", "-n", server.c_str(), "-d", "dummy", "-r", "48000",
             "-p", period.c_str(), nullptr);
    }
    _exit(127);
  }
  Probe probe;
  for (int tries = 0; tries < 100 && !probe.client; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    probe.client = jack_client_open("probe", JackNoStartServer, nullptr);
  }
  if (!probe.client) {
    std::printf("jack timing: jackd did not start\n");
    kill(jackd, SIGTERM);
    return 1;
  }
  probe.master =
      jack_port_register(probe.client, "master", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  for (std::size_t c = 0; c < 8; ++c) {
    probe.channels[c] = jack_port_register(probe.client, ("ch" + std::to_string(c + 1)).c_str(),
                                           JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  }
  probe.midiIn =
      jack_port_register(probe.client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  jack_set_process_callback(probe.client, probeProcess, &probe);
  jack_activate(probe.client);
  // The sender is a client of its own, so the graph runs sender, program, probe in one cycle.
  jack_client_t* sender = jack_client_open("sender", JackNoStartServer, nullptr);
  probe.midiOut =
      jack_port_register(sender, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  jack_set_process_callback(
      sender,
      [](jack_nframes_t n, void* arg) {
        auto* p = static_cast<Probe*>(arg);
        void* out = jack_port_get_buffer(p->midiOut, n);
        jack_midi_clear_buffer(out);
        if (!p->sending.load(std::memory_order_relaxed) || ++p->cycle % 40 != 0) return 0;
        const auto offset = static_cast<jack_nframes_t>((p->cycle / 40 * 37) % n);
        const std::uint8_t note[3] = {0x99, 42, 127};
        if (jack_midi_event_write(out, offset, note, 3) == 0) {
          const std::size_t k = p->sentCount.load(std::memory_order_relaxed);
          p->sent[k] = jack_last_frame_time(p->client) + offset;
          p->sentCount.store(k + 1, std::memory_order_release);
        }
        return 0;
      },
      &probe);
  jack_activate(sender);

  ry::JackChoices choices;
  choices.channelPorts = true;
  auto engine = ry::AudioEngine::openDevice(std::nullopt, &choices);
  std::printf("%s\n", engine->statusLine().c_str());
  if (!engine->jack()) {
    kill(jackd, SIGTERM);
    return 1;
  }
  ry::HeadlessPlatform desktop;
  auto window = std::make_unique<ry::Edit>(desktop, *engine);
  ry::Edit& edit = *window;
  edit.shell.startUp();
  jack_connect(probe.client, "rytmora:master_left", "probe:master");
  for (int c = 0; c < 8; ++c) {
    jack_connect(probe.client, ("rytmora:channel" + std::to_string(c + 1) + "_left").c_str(),
                 ("probe:ch" + std::to_string(c + 1)).c_str());
  }
  jack_connect(probe.client, "rytmora:midi_out", "probe:midi_in");
  jack_connect(probe.client, "sender:midi_out", "rytmora:midi_in");

  // 1. Idle.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double idleSelf0 = cpuSeconds(getpid()), idleJack0 = cpuSeconds(jackd);
  runWindow(edit, Clock::now() + std::chrono::seconds(5));
  const double idleSelf = (cpuSeconds(getpid()) - idleSelf0) / 5,
               idleJack = (cpuSeconds(jackd) - idleJack0) / 5;

  // 2. Notes.
  probe.sending = true;
  runWindow(edit, Clock::now() + std::chrono::seconds(20));
  probe.sending = false;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::vector<std::int64_t> sent(
      probe.sent.begin(), probe.sent.begin() + static_cast<std::ptrdiff_t>(probe.sentCount.load()));
  const std::vector<std::int64_t> heard = probe.masterOnsets.take();
  std::vector<std::int64_t> latency;
  std::size_t missed = 0;
  for (const std::int64_t s : sent) {
    const auto at = std::lower_bound(heard.begin(), heard.end(), s);
    if (at == heard.end() || *at - s > 4 * kPeriod) {
      ++missed;
    } else {
      latency.push_back(*at - s);
    }
  }
  std::printf(
      "notes: %zu sent, %zu sounded; note frame to first sounding frame: p50 %.0f, p99 %.0f, "
      "worst %.0f frames (period %d)\n",
      sent.size(), latency.size(), percentile(latency, 0.5), percentile(latency, 0.99),
      latency.empty() ? 0.0
                      : static_cast<double>(*std::max_element(latency.begin(), latency.end())),
      kPeriod);
  if (missed) std::printf("notes: %zu without a sound within 4 periods\n", missed);

  // 3. Steps: eight channels on every step at 200 BPM.
  for (int c = 0; c < 8; ++c) {
    edit.channelSwitch[c].setValue(1);
    for (int s = 0; s < 32; ++s)
      edit.grid.toggleStep(c, static_cast<std::int16_t>(150 * s + 75),
                           static_cast<std::int16_t>(s));
  }
  edit.tempoSlider.setValue(500 - 150);
  std::array<std::size_t, 8> bases{};
  for (int c = 0; c < 8; ++c) bases[c] = probe.channelOnsets[c].count.load();
  const std::size_t pulseBase = probe.pulseCount.load();
  const double self0 = cpuSeconds(getpid()), jack0 = cpuSeconds(jackd);
  edit.playButton.click();
  runWindow(edit, Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(playSeconds)));
  const double self = (cpuSeconds(getpid()) - self0) / playSeconds,
               jackCpu = (cpuSeconds(jackd) - jack0) / playSeconds;
  edit.playButton.click();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::vector<std::int64_t> skips(
      probe.afterSkips.begin(),
      probe.afterSkips.begin() + static_cast<std::ptrdiff_t>(probe.skipCount.load()));
  const std::int64_t cycleBase = probe.expected;  // the first frame of some cycle
  const auto cycleStart = [&](std::int64_t f) { return (f - cycleBase) % kPeriod == 0; };
  // Each channel's onsets against its own grid (the phase most of them share): on it, or cut by a
  // skipped cycle (heard from the first frame of the next), or elsewhere.
  std::int64_t onsets = 0, onGrid = 0, cut = 0, firstStep = -1;
  std::map<std::int64_t, int> elsewhere;  // channel * 10000 + place in the step
  for (int c = 0; c < 8; ++c) {
    const auto all = probe.channelOnsets[c].take();
    const std::vector<std::int64_t> mine(all.begin() + static_cast<std::ptrdiff_t>(bases[c]),
                                         all.end());
    std::map<std::int64_t, int> phases;
    for (const std::int64_t f : mine) ++phases[f % 7200];
    std::int64_t phase = 0;
    int best = 0;
    for (const auto& [p, n] : phases) {
      if (n > best) best = n, phase = p;
    }
    for (const std::int64_t f : mine) {
      ++onsets;
      if (f % 7200 == phase) {
        ++onGrid;
        if (c == 0 && firstStep < 0) firstStep = f;
      } else if (cycleStart(f)) {
        ++cut;
      } else {
        ++elsewhere[c * 10000 + ((f - phase) % 7200 + 7200) % 7200];
      }
    }
  }
  const std::vector<std::int64_t> pulses(
      probe.pulses.begin() + static_cast<std::ptrdiff_t>(pulseBase),
      probe.pulses.begin() + static_cast<std::ptrdiff_t>(probe.pulseCount.load()));
  // The pulses against their own grid of 600 frames (the phase most share): a pulse due in a cycle
  // the server skipped comes on the first frame after it (late); one the probe's own skipped cycle
  // took is missing.
  std::map<std::int64_t, int> pulsePhases;
  for (const std::int64_t p : pulses) ++pulsePhases[p % 600];
  std::int64_t pulsePhase = 0;
  int most = 0;
  for (const auto& [p, n] : pulsePhases) {
    if (n > most) most = n, pulsePhase = p;
  }
  std::int64_t jitter = 0;
  std::size_t late = 0;
  for (const std::int64_t p : pulses) {
    const std::int64_t r = ((p - pulsePhase) % 600 + 600) % 600;
    const std::int64_t off = std::min(r, 600 - r);
    if (off != 0 && cycleStart(p)) {
      ++late;
    } else {
      jitter = std::max(jitter, off);
    }
  }
  const std::int64_t span = pulses.empty() ? 0 : (pulses.back() - pulses.front()) / 600 + 1;
  std::printf(
      "steps: %.0f s at 200 BPM, 8 channels every step: %lld onsets, %lld on their channel's grid "
      "of 7200 frames, %lld cut by a skipped cycle, %lld elsewhere\n",
      playSeconds, static_cast<long long>(onsets), static_cast<long long>(onGrid),
      static_cast<long long>(cut), static_cast<long long>(onsets - onGrid - cut));
  std::printf(
      "clock: %zu pulses of %lld in the run's span, %zu late (due in a skipped cycle, sent on the "
      "first frame after it); the others' worst distance from their grid of 600 frames: %lld; "
      "channel 1's onsets %lld frames after a pulse\n",
      pulses.size(), static_cast<long long>(span), late, static_cast<long long>(jitter),
      static_cast<long long>(firstStep < 0 ? -1 : ((firstStep - pulsePhase) % 600 + 600) % 600));
  if (!elsewhere.empty()) {
    std::printf("onsets elsewhere (channel: frames after the step's onset x times):");
    for (const auto& [k, n] : elsewhere)
      std::printf(" %lld: %lld x%d", static_cast<long long>(k / 10000 + 1),
                  static_cast<long long>(k % 10000), n);
    std::printf("\n");
  }
  std::printf("xruns: %lld, frames caught up %lld; cycles the probe saw skipped %zu\n",
              static_cast<long long>(engine->jack()->xruns()),
              static_cast<long long>(engine->jack()->framesSkipped()), skips.size());
  std::printf(
      "cpu (share of one core): idle: this process %.4f, jackd %.4f; playing: this process %.4f, "
      "jackd %.4f; playing / idle: %.2f and %.2f\n",
      idleSelf, idleJack, self, jackCpu, idleSelf > 0 ? self / idleSelf : 0.0,
      idleJack > 0 ? jackCpu / idleJack : 0.0);
  jack_client_close(sender);
  jack_client_close(probe.client);
  window.reset();
  engine.reset();
  kill(jackd, SIGTERM);
  waitpid(jackd, nullptr, 0);
  return 0;
}
