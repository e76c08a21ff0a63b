// Notes come from the step clock's ticks themselves: a channel sounds at a step when the tick
// that fires it plays its voice, exactly where playback sounds it.
#include "export/MidiExport.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "export/ExportRun.h"
#include "files/AtomicFile.h"
#include "sequencer/StepSequence.h"

namespace ry {

namespace {
// Kit order: four kicks, four snares, closed and open hi-hat, high and low bongo, cowbell, crash,
// reversed crash, reversed ride, ride, tambourine, toms high to low.
constexpr int kGmNotes[21] = {36, 36, 36, 36, 38, 38, 38, 38, 42, 46, 60,
                              61, 56, 49, 57, 59, 51, 54, 50, 47, 43};

void put16(std::vector<std::uint8_t>& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void putVarLen(std::vector<std::uint8_t>& out, std::uint64_t v) {
  std::uint8_t bytes[10];
  int n = 0;
  bytes[n++] = static_cast<std::uint8_t>(v & 0x7F);
  while ((v >>= 7) != 0) bytes[n++] = static_cast<std::uint8_t>(0x80 | (v & 0x7F));
  while (n > 0) out.push_back(bytes[--n]);
}

struct Event {
  std::int64_t tick;
  int order;  // at one tick: meta events, then note-offs, then note-ons
  std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> trackChunk(std::vector<Event> events, std::int64_t endTick) {
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  });
  std::vector<std::uint8_t> body;
  std::int64_t now = 0;
  for (const Event& e : events) {
    putVarLen(body, static_cast<std::uint64_t>(e.tick - now));
    body.insert(body.end(), e.bytes.begin(), e.bytes.end());
    now = e.tick;
  }
  putVarLen(body, static_cast<std::uint64_t>(std::max<std::int64_t>(0, endTick - now)));
  body.insert(body.end(), {0xFF, 0x2F, 0x00});
  std::vector<std::uint8_t> chunk{'M', 'T', 'r', 'k'};
  put32(chunk, static_cast<std::uint32_t>(body.size()));
  chunk.insert(chunk.end(), body.begin(), body.end());
  return chunk;
}

Event textEvent(int type, const std::string& text) {
  Event e{0, 0, {0xFF, static_cast<std::uint8_t>(type)}};
  putVarLen(e.bytes, text.size());
  e.bytes.insert(e.bytes.end(), text.begin(), text.end());
  return e;
}
}  // namespace

int gmDrumNote(int k) {
  return k >= 0 && k < 21 ? kGmNotes[k] : 0;
}

int velocityForVolume(int hundredthsOfDb) {
  const double v = 127.0 * std::pow(10.0, std::min(hundredthsOfDb, 0) / 4000.0);
  return std::clamp(static_cast<int>(std::lround(v)), 1, 127);
}

MidiSong collectMidi(const BeatSource& beat, const ExportChoices& choices,
                     const ExportProgress& progress) {
  ExportRun run = planExport(beat, choices.source, choices.loops);
  PlayState& state = run.beat.state;
  const SongSlots song(run.beat.song);
  MidiSong midi;
  for (std::int64_t k = 0; k < run.steps; ++k) {
    if (run.songModeUntil >= 0 && k >= run.songModeUntil) state.songMode = false;
    sequence::count(state, sequence::countingTicksAhead(state));
    // The voices as the step finds them: a recall in its tick gives the channels new ones.
    std::array<PlayVoice, kChannels> voices;
    for (int c = 0; c < kChannels; ++c) voices[c] = state.channels[c].voice;
    const TickOutcome out = sequence::tick(state, song);
    const std::int64_t tick = k * kMidiTicksPerStep;
    for (int c = 0; c < kChannels; ++c) {
      if ((out.sounded & (1u << c)) == 0) continue;
      const int note = gmDrumNote(voices[c].kit);
      if (note == 0) continue;
      midi.notes.push_back({c, tick, note, velocityForVolume(voices[c].volume)});
    }
    // The time to the next step is the tempo after this step's tick (a recall may change it).
    const int tempo = state.stepTicks * 2 * 1000;
    if (midi.tempos.empty() || midi.tempos.back().microsecondsPerQuarter != tempo) {
      midi.tempos.push_back({tick, tempo});
    }
    if (progress && !progress(static_cast<double>(k + 1) / static_cast<double>(run.steps))) break;
  }
  midi.endTick = run.steps * kMidiTicksPerStep;
  return midi;
}

std::vector<std::uint8_t> encodeMidiFile(const MidiSong& song) {
  std::vector<std::uint8_t> file{'M', 'T', 'h', 'd'};
  put32(file, 6);
  put16(file, 1);  // type 1: tracks played together
  put16(file, 1 + kChannels);
  put16(file, kMidiTicksPerQuarter);

  std::vector<Event> conductor{textEvent(0x03, "Rytmora"),
                               {0, 0, {0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08}}};  // 4/4
  for (const MidiTempo& t : song.tempos) {
    const auto us = static_cast<std::uint32_t>(t.microsecondsPerQuarter);
    conductor.push_back({t.tick,
                         1,
                         {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(us >> 16),
                          static_cast<std::uint8_t>(us >> 8), static_cast<std::uint8_t>(us)}});
  }
  const auto chunk = trackChunk(conductor, song.endTick);
  file.insert(file.end(), chunk.begin(), chunk.end());

  constexpr std::uint8_t kNoteOn = 0x99;  // MIDI channel 10, the drum channel
  constexpr std::uint8_t kNoteOff = 0x89;
  for (int c = 0; c < kChannels; ++c) {
    std::vector<Event> events{textEvent(0x03, "Channel " + std::to_string(c + 1))};
    for (const MidiNote& n : song.notes) {
      if (n.track != c) continue;
      const auto note = static_cast<std::uint8_t>(n.note);
      events.push_back({n.tick, 2, {kNoteOn, note, static_cast<std::uint8_t>(n.velocity)}});
      events.push_back({n.tick + kMidiNoteTicks, 1, {kNoteOff, note, 0x40}});
    }
    const auto track = trackChunk(std::move(events), song.endTick);
    file.insert(file.end(), track.begin(), track.end());
  }
  return file;
}

bool exportMidi(const BeatSource& beat, const ExportChoices& choices, const std::string& path,
                std::string* error, const ExportProgress& progress) {
  bool cancelled = false;
  const MidiSong song = collectMidi(beat, choices, [&](double done) {
    if (progress && !progress(done)) cancelled = true;
    return !cancelled;
  });
  if (cancelled) {
    if (error) error->clear();
    return false;
  }
  return writeFileAtomically(path, encodeMidiFile(song), error);
}

}  // namespace ry
