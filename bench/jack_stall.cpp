// The JACK server stopped (SIGSTOP) and let go on (SIGCONT), while playing and while idle: a
// private jackd (dummy driver) with the program's window model and engine in this process and a
// recording client of its own. For each stop of 1, 5 and 20 s (RYTMORA_BENCH_STALLS, seconds
// apart by spaces) and each of RYTMORA_BENCH_RUNS runs (1 by default):
//   - when the output notice came after SIGSTOP, and whether it was still shown at SIGCONT;
//   - playing (channel 1 on every step at 120 BPM): how long after SIGCONT the first sound came
//     and the notice went;
//   - idle: Pad 1 clicked right after SIGCONT: how long until it sounded.
// Usage: bench_jack_stall
#include <jack/jack.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// The recorder: the steady time of the latest sound's first frame (after 20 ms of silence).
struct Recorder {
  jack_client_t* client = nullptr;
  jack_port_t* in = nullptr;
  std::int64_t silentRun = 1 << 30;
  std::atomic<std::int64_t> lastOnsetNs{0};
};

int recProcess(jack_nframes_t n, void* arg) {
  auto* r = static_cast<Recorder*>(arg);
  const auto* x = static_cast<const float*>(jack_port_get_buffer(r->in, n));
  for (jack_nframes_t k = 0; k < n; ++k) {
    if (x[k] > 1e-4f || x[k] < -1e-4f) {
      if (r->silentRun >= 960) {
        r->lastOnsetNs.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
      }
      r->silentRun = 0;
    } else {
      ++r->silentRun;
    }
  }
  return 0;
}

double secondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// Runs the window's timer until `until`, or until `done` says so; returns whether `done` did.
template <typename Done>
bool runWindow(ry::Edit& edit, Clock::time_point until, Done done) {
  while (Clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (edit.stepTimer.enabled()) edit.stepTimer.poll();
  }
  return done();
}

}  // namespace

int main() {
  const std::string server = "rytmora-stall-" + std::to_string(getpid());
  setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
  setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
  setenv("RYTMORA_AUDIO", "jack", 1);
  char home[] = "/tmp/rytmora-stall-XXXXXX";
  if (!mkdtemp(home)) return 1;
  setenv("XDG_STATE_HOME", home, 1);
  setenv("XDG_CONFIG_HOME", home, 1);
  std::vector<double> stalls;
  std::istringstream list(std::getenv("RYTMORA_BENCH_STALLS") ? std::getenv("RYTMORA_BENCH_STALLS")
                                                              : "1 5 20");
  for (double s; list >> s;) stalls.push_back(s);
  const int runs =
      std::getenv("RYTMORA_BENCH_RUNS") ? std::atoi(std::getenv("RYTMORA_BENCH_RUNS")) : 1;
  const pid_t jackd = fork();
  if (jackd == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    execlp("jackd", "jackd", "--no-realtime", "-n", server.c_str(), "-d", "dummy", "-r", "48000",
           "-p", "256", nullptr);
    _exit(127);
  }
  Recorder rec;
  for (int tries = 0; tries < 100 && !rec.client; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    rec.client = jack_client_open("srec", JackNoStartServer, nullptr);
  }
  if (!rec.client) {
    std::printf("jack stall: jackd did not start\n");
    kill(jackd, SIGTERM);
    return 1;
  }
  rec.in = jack_port_register(rec.client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  jack_set_process_callback(rec.client, recProcess, &rec);
  jack_activate(rec.client);
  ry::JackChoices choices;
  auto engine = ry::AudioEngine::openDevice(std::nullopt, &choices);
  if (!engine->jack()) {
    kill(jackd, SIGTERM);
    return 1;
  }
  ry::HeadlessPlatform desktop;
  auto window = std::make_unique<ry::Edit>(desktop, *engine);
  ry::Edit& edit = *window;
  edit.shell.startUp();
  jack_connect(rec.client, "rytmora:master_left", "srec:in");
  edit.tempoSlider.setValue(500 - 250);
  edit.channelSwitch[0].setValue(1);
  for (int s = 0; s < 32; ++s)
    edit.grid.toggleStep(0, static_cast<std::int16_t>(150 * s + 75), static_cast<std::int16_t>(s));
  const auto lost = [&] { return engine->outputStatus().lost; };
  int passed = 0, total = 0;
  for (const double seconds : stalls) {
    for (int run = 1; run <= runs; ++run) {
      for (const bool playing : {true, false}) {
        if (playing) edit.playButton.click();
        runWindow(edit, Clock::now() + std::chrono::seconds(2), [] { return false; });
        const auto stopped = Clock::now();
        kill(jackd, SIGSTOP);
        const bool shown = runWindow(edit, stopped + std::chrono::seconds(3), lost);
        const double noticeAfter = secondsSince(stopped);
        runWindow(edit,
                  stopped + std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double>(seconds)),
                  [] { return false; });
        const bool shownAtCont = lost();
        const std::int64_t before = rec.lastOnsetNs.load();
        const auto resumed = Clock::now();
        kill(jackd, SIGCONT);
        if (!playing) edit.padButton[0].click();
        const bool sounded = runWindow(edit, resumed + std::chrono::seconds(5),
                                       [&] { return rec.lastOnsetNs.load() != before; });
        const double soundBack =
            sounded ? std::chrono::duration<double>(
                          Clock::time_point(Clock::duration(rec.lastOnsetNs.load())) - resumed)
                          .count()
                    : -1;
        const bool gone =
            runWindow(edit, resumed + std::chrono::seconds(5), [&] { return !lost(); });
        const double noticeGone = secondsSince(resumed);
        const bool ok = shown && shownAtCont && sounded && soundBack <= 2.0 && gone;
        passed += ok;
        ++total;
        std::printf(
            "%s, server stopped %.0f s, run %d: notice %s%.2f s after SIGSTOP%s; sound %s%.2f s "
            "after SIGCONT; notice gone %.2f s after SIGCONT: %s\n",
            playing ? "playing" : "idle (Pad 1 after SIGCONT)", seconds, run,
            shown ? "" : "NOT shown, waited ", noticeAfter,
            shownAtCont ? "" : " but gone before SIGCONT", sounded ? "back " : "NOT back in ",
            sounded ? soundBack : 5.0, gone ? noticeGone : -1.0, ok ? "ok" : "FAILED");
        std::fflush(stdout);
        if (playing) edit.playButton.click();
      }
    }
  }
  std::printf("%d of %d stops ok\n", passed, total);
  jack_client_close(rec.client);
  window.reset();
  engine.reset();
  kill(jackd, SIGTERM);
  waitpid(jackd, nullptr, 0);
  return 0;
}
