// Notes come from the step clock's ticks themselves: a channel sounds at a step when the tick
// that fires it plays its voice, exactly where playback sounds it.
#include "export/MidiExport.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>

#include "export/ExportRun.h"
#include "files/AtomicFile.h"
#include "sequencer/StepSequence.h"
#include "sound/KitSet.h"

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

int kitDrumNote(const KitSet* kit, int k) {
  if (kit) {
    const KitSound* sound = kitSoundAt(*kit, k);
    if (sound && sound->midiNote >= 0 && sound->midiNote <= 127) return sound->midiNote;
  }
  return gmDrumNote(k);
}

int velocityForVolume(int hundredthsOfDb) {
  const double v = 127.0 * std::pow(10.0, std::min(hundredthsOfDb, 0) / 4000.0);
  return std::clamp(static_cast<int>(std::lround(v)), 1, 127);
}

int velocityForVolume(int hundredthsOfDb, int velocity) {
  // On the General MIDI curve levels multiply as velocities do, so the channel's volume scales the
  // hit's velocity: a normal hit at full volume is 100, an accent 127.
  const double v = std::pow(10.0, std::min(hundredthsOfDb, 0) / 4000.0) * std::max(velocity, 1);
  return std::clamp(static_cast<int>(std::lround(v)), 1, 127);
}

namespace {

// A note's place after its step's tick: the groove's delay, counted in the same 240ths of a step
// as the file's ticks.
static_assert(kGrooveTicksPerStep == kMidiTicksPerStep);
std::int64_t noteDelay(const GrooveHit& hit) {
  return hit.delay;
}

// A channel event waiting for its turn: note-offs before note-ons at one tick.
struct TimedEvent {
  std::int64_t tick;
  int order;
  std::uint8_t status, key, value;
  bool operator<(const TimedEvent& o) const {
    return tick != o.tick ? tick < o.tick : order < o.order;
  }
};

// What one step of the export plays.
struct MidiStep {
  std::int64_t index = 0;
  std::array<PlayVoice, kChannels> voices;  // as the step finds them
  std::uint32_t sounded = 0;                // a bit per channel
  std::array<GrooveHit, kChannels> hits{};  // how each sounds: its delay and velocity
  int microsecondsPerQuarter = 0;           // the tempo after the step's tick
};

// Plays the export's steps with the step clock's ticks, as renderMix does, and hands each to
// `onStep` until it returns false. Returns the number of steps the export has.
template <class OnStep>
std::int64_t playSteps(const BeatSource& beat, const ExportChoices& choices, OnStep&& onStep) {
  ExportRun run = planExport(beat, choices.source, choices.loops);
  PlayState& state = run.beat.state;
  const SongSlots song(run.beat.song);
  MidiStep step;
  for (std::int64_t k = 0; k < run.steps; ++k) {
    if (run.songModeUntil >= 0 && k >= run.songModeUntil) state.songMode = false;
    sequence::count(state, sequence::countingTicksAhead(state));
    // The voices as the step finds them: a recall in its tick gives the channels new ones.
    for (int c = 0; c < kChannels; ++c) step.voices[c] = state.channels[c].voice;
    const TickOutcome out = sequence::tick(state, song, k);
    step.index = k;
    step.sounded = out.sounded;
    step.hits = out.hits;
    // The time to the next step is the tempo after this step's tick (a recall may change it).
    step.microsecondsPerQuarter = state.stepTicks * 2 * 1000;
    if (!onStep(step, run.steps)) break;
  }
  return run.steps;
}

}  // namespace

MidiSong collectMidi(const BeatSource& beat, const ExportChoices& choices,
                     const ExportProgress& progress) {
  MidiSong midi;
  const std::int64_t steps = playSteps(beat, choices, [&](const MidiStep& step, std::int64_t all) {
    const std::int64_t tick = step.index * kMidiTicksPerStep;
    for (int c = 0; c < kChannels; ++c) {
      if ((step.sounded & (1u << c)) == 0) continue;
      const int note = kitDrumNote(choices.kit.get(), step.voices[c].kit);
      if (note == 0) continue;
      midi.notes.push_back({c, tick + noteDelay(step.hits[c]), note,
                            velocityForVolume(step.voices[c].volume, step.hits[c].velocity)});
    }
    if (midi.tempos.empty() ||
        midi.tempos.back().microsecondsPerQuarter != step.microsecondsPerQuarter) {
      midi.tempos.push_back({tick, step.microsecondsPerQuarter});
    }
    return !progress || progress(static_cast<double>(step.index + 1) / static_cast<double>(all));
  });
  midi.endTick = steps * kMidiTicksPerStep;
  // Swing and humanize move notes past later steps' notes.
  std::stable_sort(midi.notes.begin(), midi.notes.end(),
                   [](const MidiNote& a, const MidiNote& b) { return a.tick < b.tick; });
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

namespace {

// One track written as it is played: its events come in time order (within a step a channel's
// note ends before the next step), so each goes out at once and the chunk's length is filled in
// at the end. Nothing of the song is held in memory, however long it is.
class TrackStream {
 public:
  explicit TrackStream(std::FILE* file) : file_(file) {
    lengthAt_ = std::ftell(file_);
    const std::uint8_t head[8] = {'M', 'T', 'r', 'k', 0, 0, 0, 0};
    ok_ = lengthAt_ >= 0 && std::fwrite(head, 1, sizeof head, file_) == sizeof head;
    lengthAt_ += 4;
  }

  void event(std::int64_t tick, std::initializer_list<std::uint8_t> bytes) {
    putVarLen(buffer_, static_cast<std::uint64_t>(tick - now_));
    buffer_.insert(buffer_.end(), bytes);
    now_ = tick;
    if (buffer_.size() >= kFlushBytes) flush();
  }

  void text(const std::string& text) {
    event(0, {0xFF, 0x03});
    putVarLen(buffer_, text.size());
    buffer_.insert(buffer_.end(), text.begin(), text.end());
  }

  bool finish(std::int64_t endTick) {
    putVarLen(buffer_, static_cast<std::uint64_t>(std::max<std::int64_t>(0, endTick - now_)));
    buffer_.insert(buffer_.end(), {0xFF, 0x2F, 0x00});
    flush();
    std::vector<std::uint8_t> length;
    put32(length, static_cast<std::uint32_t>(written_));
    ok_ = ok_ && std::fseek(file_, lengthAt_, SEEK_SET) == 0 &&
          std::fwrite(length.data(), 1, length.size(), file_) == length.size() &&
          std::fseek(file_, 0, SEEK_END) == 0;
    return ok_;
  }

 private:
  static constexpr std::size_t kFlushBytes = 1 << 16;

  void flush() {
    ok_ = ok_ && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) == buffer_.size();
    written_ += buffer_.size();
    buffer_.clear();
  }

  std::FILE* file_;
  long lengthAt_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t written_ = 0;
  std::int64_t now_ = 0;
  bool ok_ = true;
};

}  // namespace

bool exportMidi(const BeatSource& beat, const ExportChoices& choices, const std::string& path,
                std::string* error, const ExportProgress& progress) {
  if (error) error->clear();
  const std::string temporary = temporaryNameBeside(path);
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  // The tempo track and the eight channel tracks each play the song once more: the steps cost far
  // less than keeping every note of a long song until the file is written.
  constexpr int kPasses = 1 + kChannels;
  bool cancelled = false;
  int pass = 0;
  const auto report = [&](const MidiStep& step, std::int64_t all) {
    const double done =
        (pass + static_cast<double>(step.index + 1) / static_cast<double>(all)) / kPasses;
    if (progress && !progress(done)) cancelled = true;
    return !cancelled;
  };
  std::vector<std::uint8_t> header{'M', 'T', 'h', 'd'};
  put32(header, 6);
  put16(header, 1);  // type 1: tracks played together
  put16(header, 1 + kChannels);
  put16(header, kMidiTicksPerQuarter);
  bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();

  TrackStream conductor(file);
  conductor.text("Rytmora");
  conductor.event(0, {0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08});  // 4/4
  int tempo = 0;
  const std::int64_t steps = playSteps(beat, choices, [&](const MidiStep& step, std::int64_t all) {
    if (step.microsecondsPerQuarter != tempo) {
      tempo = step.microsecondsPerQuarter;
      const auto us = static_cast<std::uint32_t>(tempo);
      conductor.event(step.index * kMidiTicksPerStep,
                      {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(us >> 16),
                       static_cast<std::uint8_t>(us >> 8), static_cast<std::uint8_t>(us)});
    }
    return report(step, all);
  });
  const std::int64_t endTick = steps * kMidiTicksPerStep;
  ok = conductor.finish(endTick) && ok;

  constexpr std::uint8_t kNoteOn = 0x99;  // MIDI channel 10, the drum channel
  constexpr std::uint8_t kNoteOff = 0x89;
  for (int c = 0; c < kChannels && ok && !cancelled; ++c) {
    ++pass;
    TrackStream track(file);
    track.text("Channel " + std::to_string(c + 1));
    // A swung or humanized note can fall after a later step's: events wait here until no later
    // step can come before them (a humanized note starts less than a step before its own tick).
    std::vector<TimedEvent> later;
    const auto sendUntil = [&](std::int64_t before) {
      std::stable_sort(later.begin(), later.end());
      std::size_t n = 0;
      for (; n < later.size() && later[n].tick < before; ++n) {
        track.event(later[n].tick, {later[n].status, later[n].key, later[n].value});
      }
      later.erase(later.begin(), later.begin() + static_cast<std::ptrdiff_t>(n));
    };
    playSteps(beat, choices, [&](const MidiStep& step, std::int64_t all) {
      const std::int64_t stepTick = step.index * kMidiTicksPerStep;
      sendUntil(stepTick - kMidiTicksPerStep);
      const int note = kitDrumNote(choices.kit.get(), step.voices[c].kit);
      if ((step.sounded & (1u << c)) != 0 && note != 0) {
        const std::int64_t tick = stepTick + noteDelay(step.hits[c]);
        const auto key = static_cast<std::uint8_t>(note);
        const auto velocity = static_cast<std::uint8_t>(
            velocityForVolume(step.voices[c].volume, step.hits[c].velocity));
        later.push_back({tick, 1, kNoteOn, key, velocity});
        later.push_back({tick + kMidiNoteTicks, 0, kNoteOff, key, 0x40});
      }
      return report(step, all);
    });
    sendUntil(std::numeric_limits<std::int64_t>::max());
    ok = track.finish(endTick) && ok;
  }
  ok = std::fclose(file) == 0 && ok;
  if (cancelled || !ok) {
    std::remove(temporary.c_str());
    if (!cancelled && error) *error = "the file could not be written";
    return false;
  }
  return replaceWithFile(path, temporary, error);
}

}  // namespace ry
