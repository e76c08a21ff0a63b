// A JACK client of the tests' own: records the two audio ports it is given (float32 stereo, raw)
// and every MIDI event that reaches its MIDI input with its absolute frame time, and sends MIDI
// events it reads on standard input ("<hex bytes> [...]" per event, one line a cycle, or
// "wait <frames>"), writing the absolute frame each was sent on. Recording starts at the first
// cycle; <prefix>.start holds that cycle's frame time, so frame i of <prefix>.raw is frame
// start + i of the server. Cycles the server skipped (xruns) are recorded as silence and listed
// in <prefix>.gaps, two lines each: the first frame skipped and the first after the skip.
// The two jobs run as two clients (role "record" and role "send"), so that the graph runs from
// the sender through the program to the recorder in one cycle: one client doing both would close
// a loop, and JACK would hand one of its connections over a cycle late.
// The sender also becomes the transport's timebase master ("master <bpm> [<ticks per beat>]"),
// rolls it ("play", "stop"), moves it ("locate <frame>") and loops it ("loop <start> <end> <n>":
// back to frame start before a cycle would play frame end, n times, then stopped there). The
// recorder writes each change of the transport it sees to <prefix>.transport, a line
// "<server frame of the cycle> <rolling 0/1> <transport frame>".
// Usage: jack_recorder record|send <client name> <prefix>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <jack/transport.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Out {
  std::uint32_t bytes = 0;
  std::uint8_t data[64] = {};
  std::uint32_t delay = 0;  // cycles to wait before it
};

jack_client_t* client = nullptr;
jack_port_t* inLeft = nullptr;
jack_port_t* inRight = nullptr;
jack_port_t* midiIn = nullptr;
jack_port_t* midiOut = nullptr;
jack_ringbuffer_t* audio = nullptr;
jack_ringbuffer_t* events = nullptr;  // text lines "frame hex..." of what came in
jack_ringbuffer_t* sent = nullptr;    // text lines of what went out
jack_ringbuffer_t* gaps = nullptr;    // the first frame of each skip and the first after it
jack_ringbuffer_t* moves = nullptr;   // text lines of the transport's changes
jack_ringbuffer_t* toSend = nullptr;  // Out records
std::atomic<bool> started{false};
std::atomic<std::uint32_t> startFrame{0};
std::atomic<bool> serverGone{false};
std::atomic<long> overruns{0};
std::atomic<std::uint32_t> gapFrames{0};
volatile std::sig_atomic_t stop = 0;
bool recording = true;
std::uint32_t waitCycles = 0;

void putLine(jack_ringbuffer_t* rb, std::uint32_t frame, const std::uint8_t* data, std::size_t n) {
  char line[512];
  int len = std::snprintf(line, sizeof line, "%u", frame);
  for (std::size_t i = 0; i < n && len < static_cast<int>(sizeof line) - 4; ++i) {
    len += std::snprintf(line + len, sizeof line - static_cast<std::size_t>(len), " %02x", data[i]);
  }
  line[len++] = '\n';
  if (jack_ringbuffer_write_space(rb) >= static_cast<std::size_t>(len)) {
    jack_ringbuffer_write(rb, line, static_cast<std::size_t>(len));
  } else {
    overruns.fetch_add(1);
  }
}

int send(jack_nframes_t frames, std::uint32_t now);

std::atomic<double> masterBpm{120};
std::atomic<double> masterTicks{1920};
// The loop the sender keeps: back to loopStart before a cycle plays loopEnd, loopsLeft times.
std::atomic<std::uint32_t> loopStart{0};
std::atomic<std::uint32_t> loopEnd{0};
std::atomic<int> loopsLeft{-1};

void putMove(std::uint32_t now, bool rolling, std::uint32_t frame) {
  char line[64];
  const int len = std::snprintf(line, sizeof line, "%u %d %u\n", now, rolling ? 1 : 0, frame);
  if (jack_ringbuffer_write_space(moves) >= static_cast<std::size_t>(len)) {
    jack_ringbuffer_write(moves, line, static_cast<std::size_t>(len));
  }
}

// Each cycle whose transport is not where the last one left it (a start, a stop, a locate).
void noteTransport(std::uint32_t now, jack_nframes_t frames) {
  static bool first = true;
  static bool wasRolling = false;
  static jack_nframes_t expected = 0;
  jack_position_t pos;
  const bool rolling = jack_transport_query(client, &pos) == JackTransportRolling;
  if (first || rolling != wasRolling || pos.frame != expected) putMove(now, rolling, pos.frame);
  first = false;
  wasRolling = rolling;
  expected = rolling ? pos.frame + frames : pos.frame;
}

// The sender's loop: a locate asked for in a cycle is taken two cycles later (the cycle after the
// asking one still plays on), so it is asked for three cycles before the one that would play the
// end frame.
void keepLoop(jack_nframes_t frames) {
  if (loopsLeft.load(std::memory_order_relaxed) < 0) return;
  jack_position_t pos;
  if (jack_transport_query(client, &pos) != JackTransportRolling) return;
  // Once per pass: the transport stays a cycle or two where it was before the locate is seen.
  static bool armed = true;
  if (pos.frame + 3 * frames <= loopEnd.load(std::memory_order_relaxed)) {
    armed = true;
    return;
  }
  if (!armed) return;
  armed = false;
  if (loopsLeft.fetch_sub(1) > 0) {
    jack_transport_locate(client, loopStart.load(std::memory_order_relaxed));
  } else {
    jack_transport_stop(client);
    loopsLeft.store(-1);
  }
}

// The timebase master's position: bars, beats and ticks at the tempo asked for, in 4/4.
void timebase(jack_transport_state_t, jack_nframes_t, jack_position_t* pos, int, void*) {
  const double bpm = masterBpm.load();
  const double beats = static_cast<double>(pos->frame) * bpm / 60.0 / pos->frame_rate;
  pos->valid = JackPositionBBT;
  pos->beats_per_bar = 4;
  pos->beat_type = 4;
  const double ticks = masterTicks.load();
  pos->ticks_per_beat = ticks;
  pos->beats_per_minute = bpm;
  pos->bar = static_cast<std::int32_t>(beats / 4) + 1;
  pos->beat = static_cast<std::int32_t>(beats) % 4 + 1;
  pos->tick = static_cast<std::int32_t>(
      (beats - static_cast<double>(static_cast<std::int64_t>(beats))) * ticks);
  pos->bar_start_tick = 0;
}

int process(jack_nframes_t frames, void*) {
  const std::uint32_t now = jack_last_frame_time(client);
  if (!started.load(std::memory_order_relaxed)) {
    startFrame.store(now);
    started.store(true, std::memory_order_release);
  }
  if (!recording) {
    keepLoop(frames);
    return send(frames, now);
  }
  noteTransport(now, frames);
  // Cycles the server skipped (xruns) are written as silence, so that frame i of the file stays
  // frame start + i of the server.
  static std::uint32_t expected = now;
  std::uint32_t gap = now - expected;
  expected = now + frames;
  if (gap > 0 && gap < 10 * 48000u) {
    gapFrames.fetch_add(gap);
    const std::uint8_t none = 0;
    putLine(gaps, now - gap, &none, 0);
    putLine(gaps, now, &none, 0);
    const float zero[2] = {0.0f, 0.0f};
    for (; gap > 0 && jack_ringbuffer_write_space(audio) >= sizeof zero; --gap) {
      jack_ringbuffer_write(audio, reinterpret_cast<const char*>(zero), sizeof zero);
    }
  }
  const auto* left = static_cast<const float*>(jack_port_get_buffer(inLeft, frames));
  const auto* right = static_cast<const float*>(jack_port_get_buffer(inRight, frames));
  if (jack_ringbuffer_write_space(audio) >= frames * 2 * sizeof(float)) {
    for (jack_nframes_t k = 0; k < frames; ++k) {
      const float pair[2] = {left[k], right[k]};
      jack_ringbuffer_write(audio, reinterpret_cast<const char*>(pair), sizeof pair);
    }
  } else {
    overruns.fetch_add(1);
  }
  void* in = jack_port_get_buffer(midiIn, frames);
  const std::uint32_t count = jack_midi_get_event_count(in);
  for (std::uint32_t i = 0; i < count; ++i) {
    jack_midi_event_t e;
    if (jack_midi_event_get(&e, in, i) == 0) putLine(events, now + e.time, e.buffer, e.size);
  }
  return 0;
}

int send(jack_nframes_t frames, std::uint32_t now) {
  void* out = jack_port_get_buffer(midiOut, frames);
  jack_midi_clear_buffer(out);
  if (waitCycles > 0) {
    --waitCycles;
    return 0;
  }
  // One event a cycle, at a frame inside the cycle that moves with each, so that notes fall on
  // every part of a period.
  static std::uint32_t offset = 0;
  Out o;
  if (jack_ringbuffer_read_space(toSend) >= sizeof o) {
    jack_ringbuffer_read(toSend, reinterpret_cast<char*>(&o), sizeof o);
    if (o.delay > 0) {
      waitCycles = o.delay;
      return 0;
    }
    offset = (offset + 37) % frames;
    if (jack_midi_event_write(out, offset, o.data, o.bytes) == 0) {
      putLine(sent, now + offset, o.data, o.bytes);
    } else {
      const std::uint8_t none = 0;
      putLine(sent, now + offset, &none, 0);  // refused (too big for the port's buffer)
    }
  }
  return 0;
}

void onShutdown(void*) {
  serverGone.store(true);
}

void drain(jack_ringbuffer_t* rb, std::FILE* f) {
  char chunk[65536];
  std::size_t n;
  while ((n = jack_ringbuffer_read(rb, chunk, sizeof chunk)) > 0) std::fwrite(chunk, 1, n, f);
  std::fflush(f);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string role = argc == 4 ? argv[1] : "";
  if (role != "record" && role != "send") {
    std::fprintf(stderr, "usage: jack_recorder record|send <client name> <prefix>\n");
    return 2;
  }
  recording = role == "record";
  const std::string prefix = argv[3];
  jack_status_t status{};
  client = jack_client_open(argv[2], JackNoStartServer, &status);
  if (!client) {
    std::fprintf(stderr, "jack_recorder: no JACK server (status 0x%x)\n", status);
    return 1;
  }
  audio = jack_ringbuffer_create(16 << 20);
  events = jack_ringbuffer_create(4 << 20);
  sent = jack_ringbuffer_create(1 << 20);
  gaps = jack_ringbuffer_create(1 << 20);
  moves = jack_ringbuffer_create(1 << 16);
  toSend = jack_ringbuffer_create(sizeof(Out) * 4096);
  if (recording) {
    inLeft = jack_port_register(client, "in_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    inRight = jack_port_register(client, "in_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    midiIn = jack_port_register(client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  } else {
    midiOut = jack_port_register(client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  }
  jack_set_process_callback(client, process, nullptr);
  jack_on_shutdown(client, onShutdown, nullptr);
  std::signal(SIGTERM, [](int) { stop = 1; });
  std::signal(SIGINT, [](int) { stop = 1; });
  std::FILE* raw = std::fopen((prefix + ".raw").c_str(), "wb");
  std::FILE* midi = std::fopen((prefix + ".midi").c_str(), "w");
  std::FILE* sentFile = std::fopen((prefix + ".sent").c_str(), "w");
  std::FILE* gapFile = std::fopen((prefix + ".gaps").c_str(), "w");
  std::FILE* moveFile = std::fopen((prefix + ".transport").c_str(), "w");
  if (!raw || !midi || !sentFile || !gapFile || !moveFile || jack_activate(client) != 0) {
    std::fprintf(stderr, "jack_recorder: cannot start\n");
    return 1;
  }
  // Standard input: events to send, read on a thread of its own.
  std::thread reader([] {
    std::string line;
    while (std::getline(std::cin, line)) {
      std::istringstream in(line);
      Out o;
      std::string word;
      if (line.rfind("wait ", 0) == 0) {
        in >> word >> o.delay;
        o.delay = std::max<std::uint32_t>(o.delay, 1);
      } else if (line.rfind("master ", 0) == 0) {
        // The transport's timebase master at this tempo; "play" and "stop" roll it.
        double bpm = 0;
        double ticks = 1920;
        in >> word >> bpm;
        if (!(in >> ticks)) ticks = 1920;
        masterBpm.store(bpm);
        masterTicks.store(ticks);
        jack_set_timebase_callback(client, 0, timebase, nullptr);
        continue;
      } else if (line == "play") {
        jack_transport_start(client);
        continue;
      } else if (line == "stop") {
        jack_transport_stop(client);
        continue;
      } else if (line.rfind("locate ", 0) == 0) {
        std::uint32_t frame = 0;
        in >> word >> frame;
        jack_transport_locate(client, frame);
        continue;
      } else if (line.rfind("loop ", 0) == 0) {
        std::uint32_t start = 0, end = 0;
        int times = 0;
        in >> word >> start >> end >> times;
        loopStart.store(start);
        loopEnd.store(end);
        loopsLeft.store(times);
        continue;
      } else {
        unsigned value;
        while (in >> std::hex >> value && o.bytes < sizeof o.data)
          o.data[o.bytes++] = static_cast<std::uint8_t>(value);
        if (o.bytes == 0) continue;
      }
      while (jack_ringbuffer_write_space(toSend) < sizeof o)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      jack_ringbuffer_write(toSend, reinterpret_cast<const char*>(&o), sizeof o);
    }
  });
  reader.detach();
  bool wroteStart = false;
  while (!stop && !serverGone.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!wroteStart && started.load(std::memory_order_acquire)) {
      std::FILE* f = std::fopen((prefix + ".start").c_str(), "w");
      if (f) {
        std::fprintf(f, "%u\n", startFrame.load());
        std::fclose(f);
      }
      wroteStart = true;
    }
    drain(audio, raw);
    drain(events, midi);
    drain(sent, sentFile);
    drain(gaps, gapFile);
    drain(moves, moveFile);
  }
  if (!serverGone.load()) jack_client_close(client);
  drain(audio, raw);
  drain(events, midi);
  drain(sent, sentFile);
  drain(gaps, gapFile);
  drain(moves, moveFile);
  std::fclose(moveFile);
  std::fclose(gapFile);
  std::fclose(raw);
  std::fclose(midi);
  std::fclose(sentFile);
  if (gapFrames.load() > 0)
    std::fprintf(stderr, "jack_recorder: %u frames skipped by xruns\n", gapFrames.load());
  if (overruns.load() > 0) std::fprintf(stderr, "jack_recorder: %ld overruns\n", overruns.load());
  return 0;
}
