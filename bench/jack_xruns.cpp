// MIDI in and the MIDI clock through JACK when cycles are skipped (xruns). A private jackd (dummy
// driver) runs; the program's window model and engine run in a child process of their own (the
// transport playing an empty beat at 120 BPM, so the clock runs and only notes sound); this
// process holds the measuring clients:
//   - "xsend" sends a note (closed hi-hat) about every quarter second, stamped with JACK's own
//     frame time: jack_last_frame_time() plus the event's offset in the cycle;
//   - "xrec" takes the program's master and MIDI out, finds each sound's first frame and each
//     clock pulse on JACK's frames, and lists the cycles it saw skipped.
// Phases of RYTMORA_BENCH_SECONDS (15 by default) each: nothing disturbed; the server stopped
// (SIGSTOP of jackd) for 1 to 4 periods every 0.3 to 0.7 s, so every client loses those cycles;
// the program alone stopped the same way (its own cycles come late or are left out).
// Per phase: note to sound in frames (a note sounds on its own frame when its first frame is
// the note's frame, or one later, since a sample's first value may be 0), split into notes with a
// skip in the half second before them and notes without; the clock's pulses against their grid of
// 1000 frames (a pulse due in a skipped cycle comes on the first frame after it).
// Usage: bench_jack_xruns [period] (64, 256, ...; RYTMORA_BENCH_SYNC=1 runs jackd synchronous).
#include <jack/jack.h>
#include <jack/midiport.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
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
constexpr std::int64_t kNoteEvery = 12011;  // frames; prime, so notes fall on every offset
constexpr std::int64_t kQuiet = 2400;       // silent frames before a sound counts as a new one
constexpr std::int64_t kPulse = 1000;       // frames a clock pulse at 120 BPM
constexpr std::size_t kMax = 1 << 16;
constexpr std::uint8_t kNote = 42;

// A list the process callback appends to without locking; read after the phase.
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
  std::vector<std::int64_t> since(std::size_t from) const {
    const std::size_t n = count.load(std::memory_order_acquire);
    return {at.begin() + static_cast<std::ptrdiff_t>(std::min(from, n)),
            at.begin() + static_cast<std::ptrdiff_t>(n)};
  }
};

struct Probe {
  jack_client_t* rec = nullptr;
  jack_client_t* send = nullptr;
  jack_port_t* master = nullptr;
  jack_port_t* clockIn = nullptr;
  jack_port_t* noteOut = nullptr;
  // Recorder.
  Frames onsets, pulses, skipStarts, skipEnds;
  std::int64_t silentRun = kQuiet;
  std::int64_t expected = -1;
  // Sender.
  std::atomic<bool> sending{false};
  std::int64_t nextNote = -1;
  Frames notes;
  std::int64_t sendExpected = -1;
  Frames sendSkipEnds;
  // Microseconds the sender sleeps in its next cycle (a client before the program, late).
  std::atomic<int> lateBy{0};
};

// Frame times are 32-bit; a run of minutes never wraps them from a fresh server.
int recProcess(jack_nframes_t n, void* arg) {
  auto* p = static_cast<Probe*>(arg);
  const std::int64_t first = jack_last_frame_time(p->rec);
  if (p->expected >= 0 && first != p->expected) {
    p->skipStarts.add(p->expected);
    p->skipEnds.add(first);
  }
  p->expected = first + n;
  const auto* x = static_cast<const float*>(jack_port_get_buffer(p->master, n));
  for (jack_nframes_t k = 0; k < n; ++k) {
    if (x[k] > 1e-5f || x[k] < -1e-5f) {
      if (p->silentRun >= kQuiet) p->onsets.add(first + k);
      p->silentRun = 0;
    } else {
      ++p->silentRun;
    }
  }
  void* in = jack_port_get_buffer(p->clockIn, n);
  for (std::uint32_t i = 0; i < jack_midi_get_event_count(in); ++i) {
    jack_midi_event_t e;
    if (jack_midi_event_get(&e, in, i) == 0 && e.size == 1 && e.buffer[0] == 0xF8)
      p->pulses.add(first + e.time);
  }
  return 0;
}

int sendProcess(jack_nframes_t n, void* arg) {
  auto* p = static_cast<Probe*>(arg);
  const std::int64_t first = jack_last_frame_time(p->send);
  if (p->sendExpected >= 0 && first != p->sendExpected) p->sendSkipEnds.add(first);
  p->sendExpected = first + n;
  if (const int late = p->lateBy.exchange(0, std::memory_order_relaxed))
    std::this_thread::sleep_for(std::chrono::microseconds(late));
  void* out = jack_port_get_buffer(p->noteOut, n);
  jack_midi_clear_buffer(out);
  if (!p->sending.load(std::memory_order_relaxed)) {
    p->nextNote = -1;
    return 0;
  }
  if (p->nextNote < 0) p->nextNote = first + n;
  if (first + n <= p->nextNote) return 0;
  // A note due in a cycle this client did not run goes on this cycle's first frame.
  const auto offset = static_cast<jack_nframes_t>(std::max<std::int64_t>(p->nextNote - first, 0));
  const std::uint8_t on[3] = {0x99, kNote, 127};
  if (jack_midi_event_write(out, offset, on, 3) == 0) p->notes.add(first + offset);
  p->nextNote += kNoteEvery;
  return 0;
}

// --- The program's side (a child process): the window model on the JACK engine.

[[noreturn]] void runProgram(int commands) {
  ry::JackChoices choices;
  auto engine = ry::AudioEngine::openDevice(std::nullopt, &choices);
  std::fprintf(stderr, "program: %s\n", engine->statusLine().c_str());
  if (!engine->jack()) _exit(2);
  ry::HeadlessPlatform desktop;
  auto window = std::make_unique<ry::Edit>(desktop, *engine);
  ry::Edit& edit = *window;
  edit.shell.startUp();
  edit.tempoSlider.setValue(500 - 250);  // 250 ms a step: 120 BPM, a clock pulse every 1000 frames
  for (;;) {
    pollfd fd{commands, POLLIN, 0};
    int wait = 100;
    if (edit.stepTimer.enabled()) {
      wait = static_cast<int>(std::clamp<std::int64_t>(
          std::chrono::ceil<std::chrono::milliseconds>(edit.stepTimer.untilNextWork()).count(), 0,
          100));
    }
    if (poll(&fd, 1, wait) > 0) {
      char c = 0;
      if (read(commands, &c, 1) != 1 || c == 'q') break;
      if (c == 'p') edit.playButton.click();
    }
    if (edit.stepTimer.enabled()) edit.stepTimer.poll();
  }
  std::fprintf(stderr, "program: %lld xruns reported, %lld skipped frames caught up\n",
               static_cast<long long>(engine->jack()->xruns()),
               static_cast<long long>(engine->jack()->framesSkipped()));
  window.reset();
  engine.reset();
  _exit(0);
}

// --- Figures.

struct Spread {
  std::map<std::int64_t, int> counts;
  void add(std::int64_t v) { ++counts[v]; }
  std::string text() const {
    std::string s;
    for (const auto& [v, n] : counts) s += " " + std::to_string(v) + "x" + std::to_string(n);
    return s.empty() ? " none" : s;
  }
};

struct Phase {
  std::size_t onsets, pulses, skips, notes, sendSkips;
};

Phase marks(const Probe& p) {
  return {p.onsets.count.load(), p.pulses.count.load(), p.skipStarts.count.load(),
          p.notes.count.load(), p.sendSkipEnds.count.load()};
}

bool inSkip(std::int64_t f, const std::vector<std::int64_t>& starts,
            const std::vector<std::int64_t>& ends) {
  for (std::size_t i = 0; i < starts.size(); ++i)
    if (starts[i] <= f && f < ends[i]) return true;
  return false;
}

bool skipBefore(std::int64_t f, std::int64_t within, const std::vector<std::int64_t>& ends) {
  for (const std::int64_t e : ends)
    if (e <= f + 1 && f - e < within) return true;
  return false;
}

// Returns how many notes and pulses were off what they must be.
int report(const char* name, const Probe& p, const Phase& from, int period) {
  const auto onsets = p.onsets.since(from.onsets);
  const auto pulses = p.pulses.since(from.pulses);
  const auto starts = p.skipStarts.since(from.skips);
  const auto ends = p.skipEnds.since(from.skips);
  const auto notes = p.notes.since(from.notes);
  Spread clean, afterSkip;
  int wrong = 0, unseen = 0, missing = 0;
  for (const std::int64_t note : notes) {
    const auto at = std::lower_bound(onsets.begin(), onsets.end(), note);
    // The recorder did not hear the note's frame: it cannot tell when it sounded.
    if (inSkip(note, starts, ends) || inSkip(note + 1, starts, ends)) {
      ++unseen;
      continue;
    }
    if (at == onsets.end() || *at - note > 8 * kRate / 10) {
      ++missing;
      continue;
    }
    const std::int64_t late = *at - note;
    const bool skipped = skipBefore(note, kRate / 2, ends);
    (skipped ? afterSkip : clean).add(late);
    // On its frame (or one later, a sample's first value may be 0).
    if (late > 1) ++wrong;
  }
  // Pulses: the phase most share is the grid; a pulse off it must sit on the first frame after a
  // skip the recorder saw.
  std::map<std::int64_t, int> phases;
  for (const std::int64_t f : pulses) ++phases[f % kPulse];
  std::int64_t grid = 0;
  int most = 0;
  for (const auto& [ph, n] : phases)
    if (n > most) most = n, grid = ph;
  // A cycle the recorder itself read late (its frames jump back right after it) stamps what it
  // got a period or more ahead: no fault of the program's.
  const auto readLate = [&](std::int64_t f) {
    for (std::size_t i = 0; i < starts.size(); ++i)
      if (ends[i] < starts[i] && starts[i] - period <= f && f < starts[i]) return true;
    return false;
  };
  Spread spacing, offGrid;
  int late = 0, badPulses = 0, recLate = 0;
  for (std::size_t i = 0; i < pulses.size(); ++i) {
    if (i > 0) spacing.add(pulses[i] - pulses[i - 1]);
    const std::int64_t off = ((pulses[i] - grid) % kPulse + kPulse) % kPulse;
    if (off == 0) continue;
    if (std::find(ends.begin(), ends.end(), pulses[i]) != ends.end()) {
      ++late;
    } else if (readLate(pulses[i])) {
      ++recLate;
    } else {
      offGrid.add(off);
      ++badPulses;
    }
  }
  // Grid places in cycles the recorder did not hear, whose pulse it cannot have seen.
  std::int64_t unheard = 0;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    if (ends[i] <= starts[i]) continue;
    const std::int64_t firstPlace = grid + (starts[i] - grid + kPulse - 1) / kPulse * kPulse;
    for (std::int64_t g = firstPlace; g < ends[i]; g += kPulse) {
      if (std::find(pulses.begin(), pulses.end(), ends[i]) == pulses.end()) ++unheard;
    }
  }
  const std::int64_t span = pulses.empty() ? 0 : (pulses.back() - pulses.front()) / kPulse + 1;
  std::printf("%s (period %d): %zu skips seen by the recorder, %zu by the sender\n", name, period,
              starts.size(), p.sendSkipEnds.count.load() - from.sendSkips);
  std::printf("  notes: %zu sent; note to sound in frames, no skip in the 0.5 s before:%s\n",
              notes.size(), clean.text().c_str());
  std::printf("         after a skip:%s\n", afterSkip.text().c_str());
  std::printf("         %d late, %d without a sound, %d in cycles the recorder did not hear\n",
              wrong, missing, unseen);
  std::printf(
      "  clock: %zu pulses for %lld grid places (%lld in cycles the recorder did not hear); %d "
      "late "
      "onto a skip's first frame; %d in cycles the recorder read late; %d off the grid "
      "elsewhere:%s\n",
      pulses.size(), static_cast<long long>(span), static_cast<long long>(unheard), late, recLate,
      badPulses, offGrid.text().c_str());
  if (std::getenv("RYTMORA_BENCH_SPACING"))
    std::printf("         spacing in frames:%s\n", spacing.text().c_str());
  return wrong + missing + badPulses +
         static_cast<int>(
             std::max<std::int64_t>(0, span - unheard - static_cast<std::int64_t>(pulses.size())));
}

// Stops `pid` (or, for 0, makes the sender late in its callback) for 1 to 4 periods every 0.3 to
// 0.7 s until `until`.
void disturb(Probe& probe, pid_t pid, int period, Clock::time_point until, std::mt19937& random) {
  std::uniform_int_distribution<int> gap(300, 700);
  std::uniform_real_distribution<double> stall(1.0, 4.0);
  while (Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(gap(random)));
    const auto hold =
        std::chrono::microseconds(static_cast<std::int64_t>(stall(random) * period * 1e6 / kRate));
    if (pid == 0) {
      probe.lateBy = static_cast<int>(hold.count());
      continue;
    }
    kill(pid, SIGSTOP);
    std::this_thread::sleep_for(hold);
    kill(pid, SIGCONT);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int period = argc > 1 ? std::atoi(argv[1]) : 256;
  const double seconds =
      std::getenv("RYTMORA_BENCH_SECONDS") ? std::atof(std::getenv("RYTMORA_BENCH_SECONDS")) : 15.0;
  const std::string server = "rytmora-xruns-" + std::to_string(getpid());
  setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
  setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
  setenv("RYTMORA_AUDIO", "jack", 1);
  char home[] = "/tmp/rytmora-xruns-XXXXXX";
  if (!mkdtemp(home)) return 1;
  setenv("XDG_STATE_HOME", home, 1);
  setenv("XDG_CONFIG_HOME", home, 1);
  setenv("XDG_DATA_HOME", home, 1);
  const bool sync = std::getenv("RYTMORA_BENCH_SYNC") != nullptr;
  const pid_t jackd = fork();
  if (jackd == 0) {
    const std::string p = std::to_string(period);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    std::vector<const char*> args = {"jackd", "--no-realtime"};
    if (sync) args.push_back("-S");
    for (const char* a : {"-n", server.c_str(), "-d", "dummy", "-r", "48000", "-p", p.c_str()})
      args.push_back(a);
    args.push_back(nullptr);
    execvp("jackd", const_cast<char* const*>(args.data()));
    _exit(127);
  }
  Probe probe;
  for (int tries = 0; tries < 100 && !probe.rec; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    probe.rec = jack_client_open("xrec", JackNoStartServer, nullptr);
  }
  if (!probe.rec) {
    std::printf("jack xruns: jackd did not start\n");
    kill(jackd, SIGTERM);
    return 1;
  }
  probe.master =
      jack_port_register(probe.rec, "master", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  probe.clockIn =
      jack_port_register(probe.rec, "clock", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  jack_set_process_callback(probe.rec, recProcess, &probe);
  jack_activate(probe.rec);
  probe.send = jack_client_open("xsend", JackNoStartServer, nullptr);
  probe.noteOut =
      jack_port_register(probe.send, "notes", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  jack_set_process_callback(probe.send, sendProcess, &probe);
  jack_activate(probe.send);

  int pipeFds[2];
  if (pipe(pipeFds) != 0) return 1;
  const pid_t program = fork();
  if (program == 0) {
    close(pipeFds[1]);
    runProgram(pipeFds[0]);
  }
  close(pipeFds[0]);
  bool connected = false;
  for (int tries = 0; tries < 100 && !connected; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    connected = jack_connect(probe.rec, "rytmora:master_left", "xrec:master") == 0 &&
                jack_connect(probe.rec, "rytmora:midi_out", "xrec:clock") == 0 &&
                jack_connect(probe.rec, "xsend:notes", "rytmora:midi_in") == 0;
  }
  if (!connected) {
    std::printf("jack xruns: the program's ports did not appear\n");
    kill(program, SIGKILL);
    kill(jackd, SIGTERM);
    return 1;
  }
  std::printf("jackd %s, period %d frames, %s\n", sync ? "synchronous (-S)" : "asynchronous",
              period, server.c_str());
  std::this_thread::sleep_for(std::chrono::seconds(1));
  (void)!write(pipeFds[1], "p", 1);  // Play: the clock runs
  std::this_thread::sleep_for(std::chrono::seconds(1));
  probe.sending = true;
  std::mt19937 random(7);
  int faults = 0;
  const auto phaseLength =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  struct Run {
    const char* name;
    pid_t stopped;  // -1: none; 0: the sender late
  };
  for (const Run run :
       {Run{"undisturbed", -1}, Run{"a client before the program late now and then", 0},
        Run{"server stopped now and then", jackd}, Run{"program stopped now and then", program}}) {
    const Phase from = marks(probe);
    const auto until = Clock::now() + phaseLength;
    if (run.stopped >= 0) {
      disturb(probe, run.stopped, period, until, random);
    } else {
      std::this_thread::sleep_until(until);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    faults += report(run.name, probe, from, period);
  }
  probe.sending = false;
  if (const char* dump = std::getenv("RYTMORA_BENCH_DUMP")) {
    // Every frame the clients saw, for a closer look: one file per list.
    const auto write = [dump](const char* name, const Frames& list) {
      FILE* f = std::fopen((std::string(dump) + "/" + name).c_str(), "w");
      if (!f) return;
      for (const std::int64_t v : list.since(0))
        std::fprintf(f, "%lld\n", static_cast<long long>(v));
      std::fclose(f);
    };
    write("onsets", probe.onsets);
    write("pulses", probe.pulses);
    write("skip_starts", probe.skipStarts);
    write("skip_ends", probe.skipEnds);
    write("notes", probe.notes);
  }
  (void)!write(pipeFds[1], "q", 1);
  close(pipeFds[1]);
  int status = 0;
  waitpid(program, &status, 0);
  jack_client_close(probe.send);
  jack_client_close(probe.rec);
  kill(jackd, SIGTERM);
  waitpid(jackd, nullptr, 0);
  std::printf("notes late or missing and pulses off their grid: %d\n", faults);
  return 0;
}
