// The JACK output through a real jackd (dummy driver, started here) while cycles go wrong: a
// client before the program in the graph is late now and then, so the program's callback runs
// after the next cycle has begun and reads that cycle's frame time. The MIDI clock the program
// sends must stay on its grid of JACK's frames: every pulse on it, or on the first frame after
// cycles the server skipped. Skipped when no jackd is installed.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/window/Edit.h"
#include "app/window/HeadlessPlatform.h"
#include "sound/AudioEngine.h"
#include "sound/JackBackend.h"
#include "support/TempDir.h"

namespace ry {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPeriod = 256;
constexpr std::int64_t kPulse = 1000;  // frames a clock pulse at 120 BPM, 48 kHz
constexpr std::size_t kMax = 1 << 14;

struct Frames {
  std::vector<std::int64_t> at = std::vector<std::int64_t>(kMax);
  std::atomic<std::size_t> count{0};
  void add(std::int64_t f) {
    const std::size_t i = count.load(std::memory_order_relaxed);
    if (i < at.size()) {
      at[i] = f;
      count.store(i + 1, std::memory_order_release);
    }
  }
  std::vector<std::int64_t> all() const {
    return {at.begin(), at.begin() + static_cast<std::ptrdiff_t>(count.load())};
  }
};

// "late" sits before the program (its MIDI out feeds the program's MIDI in) and sleeps through
// one and a half periods every 20th cycle; "rec" sits after it and writes down, on the frames
// it reads from JACK, each clock pulse and each cycle it did not see follow the one before.
struct Clients {
  jack_client_t* late = nullptr;
  jack_client_t* rec = nullptr;
  jack_port_t* lateOut = nullptr;
  jack_port_t* clockIn = nullptr;
  int cycle = 0;
  std::int64_t expected = -1;
  Frames pulses, jumpFrom, jumpTo;
};

int lateProcess(jack_nframes_t n, void* arg) {
  auto* c = static_cast<Clients*>(arg);
  jack_midi_clear_buffer(jack_port_get_buffer(c->lateOut, n));
  if (++c->cycle % 20 == 0)
    std::this_thread::sleep_for(std::chrono::microseconds(1'000'000LL * 3 * kPeriod / 2 / 48000));
  return 0;
}

int recProcess(jack_nframes_t n, void* arg) {
  auto* c = static_cast<Clients*>(arg);
  const std::int64_t first = jack_last_frame_time(c->rec);
  if (c->expected >= 0 && first != c->expected) {
    c->jumpFrom.add(c->expected);
    c->jumpTo.add(first);
  }
  c->expected = first + n;
  void* in = jack_port_get_buffer(c->clockIn, n);
  for (std::uint32_t i = 0; i < jack_midi_get_event_count(in); ++i) {
    jack_midi_event_t e;
    if (jack_midi_event_get(&e, in, i) == 0 && e.size == 1 && e.buffer[0] == 0xF8)
      c->pulses.add(first + e.time);
  }
  return 0;
}

bool jackdInstalled() {
  return std::system("command -v jackd >/dev/null 2>&1") == 0;
}

TEST(JackXruns, ClockStaysOnJacksGridWhenCallbacksRunLate) {
  if (!jackdInstalled()) GTEST_SKIP() << "no jackd installed";
  const auto home = test::freshTestFolder("rytmora-jack-xruns");
  const std::string server = "rytmora-test-xruns-" + std::to_string(getpid());
  setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
  setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
  setenv("RYTMORA_AUDIO", "jack", 1);
  setenv("XDG_STATE_HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  const pid_t jackd = fork();
  if (jackd == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    const std::string period = std::to_string(kPeriod);
    execlp("jackd", "jackd", "--no-realtime", "-n", server.c_str(), "-d", "dummy", "-r", "48000",
           "-p", period.c_str(), nullptr);
    _exit(127);
  }
  struct StopServer {
    pid_t pid;
    ~StopServer() {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  } stopServer{jackd};
  Clients c;
  for (int tries = 0; tries < 100 && !c.rec; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    c.rec = jack_client_open("rec", JackNoStartServer, nullptr);
  }
  ASSERT_NE(c.rec, nullptr) << "jackd did not start";
  c.clockIn = jack_port_register(c.rec, "clock", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  jack_set_process_callback(c.rec, recProcess, &c);
  c.late = jack_client_open("late", JackNoStartServer, nullptr);
  ASSERT_NE(c.late, nullptr);
  c.lateOut = jack_port_register(c.late, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  jack_set_process_callback(c.late, lateProcess, &c);

  JackChoices choices;
  auto engine = AudioEngine::openDevice(std::nullopt, &choices);
  ASSERT_NE(engine->jack(), nullptr) << engine->statusLine();
  HeadlessPlatform desktop;
  auto window = std::make_unique<Edit>(desktop, *engine);
  Edit& edit = *window;
  edit.shell.startUp();
  edit.tempoSlider.setValue(500 - 250);  // 120 BPM: a pulse every 1000 frames
  ASSERT_EQ(jack_activate(c.rec), 0);
  ASSERT_EQ(jack_activate(c.late), 0);
  ASSERT_EQ(jack_connect(c.rec, "late:out", "rytmora:midi_in"), 0);
  ASSERT_EQ(jack_connect(c.rec, "rytmora:midi_out", "rec:clock"), 0);

  edit.playButton.click();
  const auto until = Clock::now() + std::chrono::seconds(6);
  while (Clock::now() < until) {
    std::this_thread::sleep_for(std::min<Clock::duration>(
        std::chrono::ceil<std::chrono::milliseconds>(edit.stepTimer.untilNextWork()),
        std::chrono::milliseconds(20)));
    edit.stepTimer.poll();
  }
  edit.playButton.click();
  jack_deactivate(c.late);
  jack_deactivate(c.rec);
  const auto pulses = c.pulses.all();
  const auto from = c.jumpFrom.all();
  const auto to = c.jumpTo.all();
  jack_client_close(c.late);
  jack_client_close(c.rec);
  window.reset();
  engine.reset();

  ASSERT_GE(pulses.size(), 200u);
  // The grid is where most pulses lie. A pulse off it is allowed on the first frame after a
  // jump forward of the recorder's frames (due in skipped cycles, sent late), or in a cycle the
  // recorder itself read late (its frames jump back right after it, so it stamped them a period
  // ahead).
  const auto afterSkip = [&](std::int64_t p) {
    return std::find(to.begin(), to.end(), p) != to.end();
  };
  const auto readLate = [&](std::int64_t p) {
    for (std::size_t i = 0; i < from.size(); ++i)
      if (to[i] < from[i] && from[i] - kPeriod <= p && p < from[i]) return true;
    return false;
  };
  std::vector<int> phases(kPulse);
  for (const std::int64_t p : pulses) ++phases[static_cast<std::size_t>(p % kPulse)];
  const auto grid = std::max_element(phases.begin(), phases.end()) - phases.begin();
  std::vector<std::int64_t> off;
  for (const std::int64_t p : pulses) {
    if (p % kPulse != grid && !afterSkip(p) && !readLate(p)) off.push_back(p);
  }
  EXPECT_TRUE(off.empty()) << off.size() << " of " << pulses.size() << " pulses off the grid of "
                           << kPulse << " frames outside skips; the first "
                           << ((off.front() - grid) % kPulse + kPulse) % kPulse
                           << " frames after its place";
  EXPECT_GT(from.size(), 10u) << "the late client made the recorder see too few jumps to judge";
}

// The server stopped (SIGSTOP) for a second and a half, then let go on: the output must say it
// is lost while no cycle comes, and be back once cycles come again.
TEST(JackXruns, StoppedServerShowsTheNoticeUntilItGoesOn) {
  if (!jackdInstalled()) GTEST_SKIP() << "no jackd installed";
  const std::string server = "rytmora-test-stall-" + std::to_string(getpid());
  setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
  setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
  setenv("RYTMORA_AUDIO", "jack", 1);
  const pid_t jackd = fork();
  if (jackd == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    execlp("jackd", "jackd", "--no-realtime", "-n", server.c_str(), "-d", "dummy", "-r", "48000",
           "-p", "256", nullptr);
    _exit(127);
  }
  struct StopServer {
    pid_t pid;
    ~StopServer() {
      kill(pid, SIGCONT);
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  } stopServer{jackd};
  JackChoices choices;
  std::unique_ptr<AudioEngine> engine;
  for (int tries = 0; tries < 100 && !(engine && engine->jack()); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    engine = AudioEngine::openDevice(std::nullopt, &choices);
  }
  ASSERT_TRUE(engine && engine->jack()) << "jackd did not start";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_FALSE(engine->outputStatus().lost) << engine->outputStatus().why;

  kill(jackd, SIGSTOP);
  const auto until = Clock::now() + std::chrono::milliseconds(1500);
  bool shown = false;
  while (Clock::now() < until && !shown) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    shown = engine->outputStatus().lost;
  }
  kill(jackd, SIGCONT);
  EXPECT_TRUE(shown) << "no notice in 1.5 s while the server was stopped";
  EXPECT_NE(engine->outputStatus().why.find("does not answer"), std::string::npos)
      << engine->outputStatus().why;
  const auto back = Clock::now() + std::chrono::seconds(2);
  while (Clock::now() < back && engine->outputStatus().lost)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(engine->outputStatus().lost) << "still lost 2 s after the server went on";
}

}  // namespace
}  // namespace ry
