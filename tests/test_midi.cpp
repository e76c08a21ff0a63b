// MIDI: the parser against what senders really do, the clock's pulses on the step grid, notes that
// start a pad's voice on their own frame with their velocity, and MIDI learn with its settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/midi/AudioMidiSettings.h"
#include "sound/AudioEngine.h"
#include "sound/FrameTimeline.h"
#include "sound/JackBackend.h"
#include "sound/MidiBytes.h"
#include "sound/Mixer.h"
#include "sound/StepPlayer.h"
#include "support/EditFixture.h"

namespace ry::test {
namespace {

// --- The parser -------------------------------------------------------------------------------

struct ParseCase {
  const char* what;
  std::vector<std::vector<std::uint8_t>> events;  // fed one after another
  std::vector<MidiMessage> expected;
};

class Parsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parsing, GivesWholeMessagesOnly) {
  MidiParser parser;
  std::vector<MidiMessage> got;
  for (const auto& e : GetParam().events) {
    parser.feed(e.data(), e.size(), [&](const MidiMessage& m) { got.push_back(m); });
  }
  EXPECT_EQ(got, GetParam().expected) << GetParam().what;
}

std::vector<std::uint8_t> sysex(std::size_t n) {
  std::vector<std::uint8_t> bytes(n, 0x55);
  bytes.front() = 0xF0;
  bytes.back() = 0xF7;
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Senders, Parsing,
    ::testing::Values(
        ParseCase{"a note", {{0x99, 38, 100}}, {{0x99, 38, 100}}},
        ParseCase{"running status in one event",
                  {{0x99, 38, 100, 36, 90}},
                  {{0x99, 38, 100}, {0x99, 36, 90}}},
        ParseCase{"running status across events",
                  {{0x99, 38, 100}, {36, 90}},
                  {{0x99, 38, 100}, {0x99, 36, 90}}},
        ParseCase{"a message split across events", {{0x99}, {38}, {100}}, {{0x99, 38, 100}}},
        ParseCase{"data before any status", {{40, 40, 40}}, {}},
        ParseCase{"a truncated message cut by a new status",
                  {{0x99, 38}, {0x99, 42, 96}},
                  {{0x99, 42, 96}}},
        ParseCase{
            "real time inside a message", {{0x99, 38, 0xF8, 100}}, {{0xF8, 0, 0}, {0x99, 38, 100}}},
        ParseCase{"SysEx skipped whole, running status ended", {sysex(4096), {38, 100}}, {}},
        ParseCase{
            "after SysEx a new status works", {sysex(300), {0x99, 38, 100}}, {{0x99, 38, 100}}},
        ParseCase{"Song Position is skipped", {{0xF2, 0, 0, 0x99, 1, 2}}, {{0x99, 1, 2}}},
        ParseCase{
            "one data byte for a program change", {{0xC9, 5, 6}}, {{0xC9, 5, 0}, {0xC9, 6, 0}}},
        ParseCase{"note-on with velocity 0 comes through (it is a note-off)",
                  {{0x90, 60, 0}},
                  {{0x90, 60, 0}}}));

TEST(MidiMessageKinds, VelocityZeroIsNoNoteOn) {
  EXPECT_TRUE((MidiMessage{0x99, 38, 1}).noteOn());
  EXPECT_FALSE((MidiMessage{0x99, 38, 0}).noteOn());
  EXPECT_FALSE((MidiMessage{0x89, 38, 64}).noteOn());
  EXPECT_EQ((MidiMessage{0x99, 38, 1}).channel(), 9);
}

// --- The clock --------------------------------------------------------------------------------

// Lanes that only record where steps sound.
class StepFrames final : public ChannelLanes {
 public:
  void newVoice(int, int) noexcept override {}
  void setVoice(int, StereoGain, std::uint64_t) noexcept override {}
  void playAt(int, std::int64_t frame, const LaneHit&) noexcept override {
    if (frames.empty() || frames.back() != frame) frames.push_back(frame);
  }
  void silence(int) noexcept override {}
  std::vector<std::int64_t> frames;
};

std::uint64_t unitStep(int, int) {
  return 1;
}

std::unique_ptr<PlaySnapshot> snapshot(PlaySnapshot::Kind kind, int stepTicks, std::int64_t tag) {
  auto s = std::make_unique<PlaySnapshot>();
  s->kind = kind;
  s->run = 1;
  s->tag = tag;
  PlayChannel& ch = s->state.channels[0];
  ch.active = kTrue;
  ch.stepOn.fill(1);
  ch.voice.exists = true;
  ch.voice.kit = 0;
  s->state.stepTicks = static_cast<std::int16_t>(stepTicks);
  s->state.tickCount = s->state.stepTicks - 1;  // the first tick fires step 0
  return s;
}

struct ClockRun {
  std::vector<std::int64_t> steps;
  std::vector<MidiOutEvent> events;
};

// Plays a run through the player buffer by buffer, as the JACK output does: marks of each render
// go to the clock, which writes what falls in that buffer. A kEdit at `changeAt` ticks sets the
// tempo to `laterTicks`; Stop comes at `stopAt` frames.
ClockRun playClock(int rate, int stepTicks, int buffer, std::int64_t stopAt,
                   std::int64_t changeAt = -1, int laterTicks = 0) {
  StepPlayer player(rate, &unitStep);
  FixedRateTimeline timeline(rate, AudioClock::time_point{});
  StepFrames lanes;
  MidiClock clock(rate);
  ClockRun run;
  player.publish(snapshot(PlaySnapshot::Kind::kStart, stepTicks, 0));
  if (changeAt >= 0) {
    auto edit = snapshot(PlaySnapshot::Kind::kEdit, laterTicks, changeAt);
    edit->state.tickCount = 0;
    player.publish(std::move(edit));
  }
  bool stopped = false;
  for (std::int64_t f = 0; f < stopAt + 4 * buffer; f += buffer) {
    if (!stopped && f >= stopAt) {
      player.publish(snapshot(PlaySnapshot::Kind::kStop, stepTicks, 0));
      stopped = true;
    }
    player.beginBuffer(f, timeline, lanes);
    for (std::int64_t pos = f; pos < f + buffer;) {
      player.runUntil(pos, lanes);
      pos = std::min(f + buffer, player.nextWorkFrame());
    }
    BeatMark marks[StepPlayer::kMaxMarks];
    const std::size_t n = player.takeMarks(marks, StepPlayer::kMaxMarks);
    for (std::size_t i = 0; i < n; ++i) clock.take(marks[i]);
    MidiOutEvent out[64];
    std::size_t got = 0;
    while ((got = clock.emitUntil(f + buffer, out, 64)) > 0) {
      for (std::size_t i = 0; i < got; ++i) {
        EXPECT_GE(out[i].frame, f) << "written in a buffer after its frame";
        EXPECT_LT(out[i].frame, f + buffer);
        run.events.push_back(out[i]);
      }
    }
  }
  run.steps = lanes.frames;
  return run;
}

std::vector<std::int64_t> pulsesOf(const ClockRun& run) {
  std::vector<std::int64_t> pulses;
  for (const MidiOutEvent& e : run.events)
    if (e.bytes[0] == 0xF8) pulses.push_back(e.frame);
  return pulses;
}

struct ClockCase {
  int rate;
  int stepTicks;
  int buffer;
};

class ClockOnTheGrid : public ::testing::TestWithParam<ClockCase> {};

// Twelve pulses a step, pulse 0 on the step's own frame, every pulse within half a frame of its
// ideal time counted from the first step, so no drift whatever the tempo or rate; Start with Song
// Position 0 on the first pulse, Stop at the end, every message in frame order.
TEST_P(ClockOnTheGrid, PulsesFallOnTheStepsFrames) {
  const ClockCase c = GetParam();
  const ClockRun run = playClock(c.rate, c.stepTicks, c.buffer, 10 * c.rate);
  const std::vector<std::int64_t> pulses = pulsesOf(run);
  ASSERT_GE(run.steps.size(), 20u);
  ASSERT_GE(pulses.size(), 12 * (run.steps.size() - 1));
  for (std::size_t i = 0; i < run.steps.size(); ++i) {
    ASSERT_EQ(pulses[12 * i], run.steps[i]) << "step " << i;
  }
  const double perPulse = static_cast<double>(c.stepTicks) * c.rate / 12000.0;
  for (std::size_t k = 0; k < pulses.size(); ++k) {
    const double ideal = static_cast<double>(pulses[0]) + static_cast<double>(k) * perPulse;
    ASSERT_LE(std::fabs(static_cast<double>(pulses[k]) - ideal), 0.5 + 1e-9) << "pulse " << k;
  }
  ASSERT_GE(run.events.size(), 3u);
  EXPECT_EQ(run.events[0].bytes[0], 0xF2);  // Song Position 0
  EXPECT_EQ(run.events[0].bytes[1], 0);
  EXPECT_EQ(run.events[1].bytes[0], 0xFA);
  EXPECT_EQ(run.events[1].frame, pulses[0]);
  EXPECT_EQ(run.events.back().bytes[0], 0xFC);
  EXPECT_GE(run.events.back().frame, pulses.back());
  for (std::size_t i = 1; i < run.events.size(); ++i)
    EXPECT_LE(run.events[i - 1].frame, run.events[i].frame);
}

INSTANTIATE_TEST_SUITE_P(Tempos, ClockOnTheGrid,
                         ::testing::Values(ClockCase{48000, 250, 256}, ClockCase{48000, 137, 64},
                                           ClockCase{44100, 250, 256}, ClockCase{44100, 137, 1024},
                                           ClockCase{96000, 150, 128}));

// A tempo change in the middle of a run: every step still gets exactly twelve pulses, the first on
// its own frame.
TEST(ClockTempoChange, EveryStepKeepsTwelvePulses) {
  for (const int later : {100, 400}) {
    const ClockRun run = playClock(48000, 250, 256, 5 * 48000, 1100, later);
    const std::vector<std::int64_t> pulses = pulsesOf(run);
    ASSERT_GE(run.steps.size(), 10u);
    ASSERT_GE(pulses.size(), 12 * (run.steps.size() - 1) + 1);
    for (std::size_t i = 0; i < run.steps.size(); ++i) {
      EXPECT_EQ(pulses[12 * i], run.steps[i]) << "step " << i << " at tempo " << later;
    }
  }
}

// --- Notes on the output ----------------------------------------------------------------------

class NotesOnTheOutput : public EditFixture {
 protected:
  // Renders one buffer with `note` started at `offset`; the frames rendered.
  std::vector<float> playNote(int note, float velocity, int offset) {
    Mixer& mixer = *engine->mixer();
    std::vector<float> out(2 * 8192);
    engine->renderOffline(out.data(), 256);  // let earlier commands through
    std::fill(out.begin(), out.end(), 0.0f);
    const std::int64_t first = mixer.framesRendered();
    last = mixer.playNoteAt(note, velocity, first + offset);
    engine->renderOffline(out.data(), 8192);
    return out;
  }
  static int firstSound(const std::vector<float>& out) {
    for (std::size_t i = 0; i < out.size(); ++i)
      if (out[i] != 0.0f) return static_cast<int>(i / 2);
    return -1;
  }
  static float peak(const std::vector<float>& out) {
    float p = 0;
    for (const float v : out) p = std::max(p, std::fabs(v));
    return p;
  }
  bool last = false;
};

// A note of the General MIDI drum map starts its kit sound's pad voice on the note's own frame;
// velocity scales the level; a note outside the map plays nothing.
TEST_F(NotesOnTheOutput, StartOnTheirFrameWithTheirVelocity) {
  const std::vector<float> full = playNote(38, 1.0f, 100);
  ASSERT_TRUE(last);
  const int at = firstSound(full);
  ASSERT_GE(at, 100);
  EXPECT_LE(at, 103) << "the snare starts within its own first frames";
  engine->renderOffline(std::vector<float>(2 * 48000).data(), 48000);  // let it end
  const std::vector<float> half = playNote(38, 0.5f, 200);
  EXPECT_EQ(firstSound(half), at + 100);
  EXPECT_NEAR(peak(half) / peak(full), 0.5, 1e-4);
  const std::vector<float> none = playNote(1, 1.0f, 0);
  EXPECT_FALSE(last);
  EXPECT_EQ(firstSound(none), -1);
}

// --- MIDI learn -------------------------------------------------------------------------------

class Learning : public EditFixture {};

TEST_F(Learning, LearnedMessagesActAsTheControlsWouldAndAreKept) {
  MidiControl& midi = edit->midi;
  channelWithSteps(1, {0});  // Play is enabled once there is something to play
  midi.learn(0);
  midi.handle({0xB0, 20, 127});  // controller 20 on channel 1
  ASSERT_TRUE(midi.binding(0));
  EXPECT_EQ(MidiControl::bindingText(midi.binding(0)), "controller 20 on channel 1");
  EXPECT_EQ(edit->playButton.caption(), "Play") << "learning does not act";
  midi.handle({0xB0, 20, 127});
  EXPECT_EQ(edit->playButton.caption(), "Stop");
  midi.handle({0xB0, 20, 0});  // the button's release
  EXPECT_EQ(edit->playButton.caption(), "Stop");
  midi.handle({0xB0, 20, 100});
  EXPECT_EQ(edit->playButton.caption(), "Play");

  midi.learn(18);  // channel 1's switch, on a note
  midi.handle({0x99, 60, 90});
  const int before = edit->channelSwitch[0].value();
  midi.handle({0x99, 60, 90});
  EXPECT_NE(edit->channelSwitch[0].value(), before);
  midi.handle({0x89, 60, 0});  // note-offs do nothing
  EXPECT_NE(edit->channelSwitch[0].value(), before);

  midi.learn(17);  // the tempo
  midi.handle({0xB3, 7, 0});
  midi.handle({0xB3, 7, 127});
  EXPECT_EQ(edit->tempoSlider.value(), edit->tempoSlider.max());
  midi.handle({0xB3, 7, 0});
  EXPECT_EQ(edit->tempoSlider.value(), edit->tempoSlider.min());

  // Learning a message for another target takes it from the first.
  midi.learn(5);
  midi.handle({0xB0, 20, 127});
  EXPECT_FALSE(midi.binding(0));
  EXPECT_TRUE(midi.binding(5));

  // A fresh window reads the same from the settings.
  MidiControl again(*edit);
  again.start();
  for (int t = 0; t < MidiControl::kTargets; ++t) EXPECT_EQ(again.binding(t), midi.binding(t)) << t;
}

TEST_F(Learning, ALearnedNotePlaysNoPadAndTheMapIsEditable) {
  MidiControl& midi = edit->midi;
  std::vector<float> out(2 * 256);
  engine->renderOffline(out.data(), 256);  // the pads' voices reach the mixer
  EXPECT_EQ(midi.kitForNote(38), 4) << "the first snare, on a pad";
  EXPECT_TRUE(engine->mixer()->playNoteAt(38, 1.0f, 0));
  EXPECT_EQ(midi.kitForNote(1), -1);
  midi.learn(0);
  midi.handle({0x99, 38, 64});
  EXPECT_EQ(midi.kitForNote(38), -1);
  EXPECT_FALSE(engine->mixer()->playNoteAt(38, 1.0f, 0));
  midi.forget(0);
  EXPECT_TRUE(engine->mixer()->playNoteAt(38, 1.0f, 0));

  EXPECT_TRUE(midi.setNoteFor(4, 70));
  EXPECT_EQ(midi.kitForNote(70), 4);
  EXPECT_FALSE(midi.setNoteFor(4, 128));
  EXPECT_FALSE(midi.setNoteFor(21, 10));
  EXPECT_EQ(midi.noteFor(4), 70);
}

TEST_F(Learning, BadSettingsKeepTheDefaults) {
  for (const char* bad : {"note 0 36", "cc 17 1", "note 1 128", "nonsense", "note 1"}) {
    platform.settings["Rytmora/MIDI/Learn0"] = bad;
    platform.settings["Rytmora/MIDI/Note4"] = "300";
    MidiControl midi(*edit);
    midi.start();
    EXPECT_FALSE(midi.binding(0)) << bad;
    EXPECT_EQ(midi.noteFor(4), 38);
  }
}

}  // namespace
}  // namespace ry::test

namespace ry::test {
namespace {

// Edit > Audio & MIDI: a cancelled dialog keeps everything; a changed output is saved for the next
// start and said so; unreadable settings give the defaults.
TEST_F(Learning, AudioAndMidiKeepsTheOutputChoiceForTheNextStart) {
  edit->audioMidiItem.userClick();
  EXPECT_EQ(platform.audioMidiDialogs, 1);
  EXPECT_EQ(platform.settings.count("Rytmora/AudioMidi/Output"), 0u);

  AudioMidiChoice wanted;
  wanted.useJack = true;
  wanted.jack.connectMaster = true;
  wanted.jack.clockOut = false;
  platform.audioMidiAnswer = wanted;
  const std::size_t messages = platform.messages.size();
  edit->audioMidiItem.userClick();
  EXPECT_EQ(readAudioMidiChoice(platform), wanted);
  EXPECT_EQ(platform.messages.size(), messages + 1);
  edit->audioMidiItem.userClick();  // the same again: nothing to say
  EXPECT_EQ(platform.messages.size(), messages + 1);

  platform.settings["Rytmora/AudioMidi/Output"] = "JACK!";
  platform.settings["Rytmora/AudioMidi/ConnectMaster"] = "yes";
  const AudioMidiChoice read = readAudioMidiChoice(platform);
  EXPECT_FALSE(read.useJack);
  EXPECT_EQ(read.jack.connectMaster, JackChoices{}.connectMaster);
}

}  // namespace
}  // namespace ry::test

namespace ry::test {
namespace {

// JACK asked for with no JACK server running: the usual output opens (SDL's dummy driver here),
// the program has no JACK side, and nothing waits for a server.
TEST(JackOutput, WithoutAServerTheUsualOutputPlays) {
  const char* server = std::getenv("JACK_DEFAULT_SERVER");
  const std::string saved = server ? server : "";
  setenv("JACK_DEFAULT_SERVER", "rytmora-test-no-such-server", 1);
  JackChoices choices;
  const auto started = std::chrono::steady_clock::now();
  const auto engine = AudioEngine::openDevice(std::nullopt, &choices);
  const auto took = std::chrono::steady_clock::now() - started;
  if (server) {
    setenv("JACK_DEFAULT_SERVER", saved.c_str(), 1);
  } else {
    unsetenv("JACK_DEFAULT_SERVER");
  }
  EXPECT_EQ(engine->jack(), nullptr);
  EXPECT_EQ(engine->statusLine().rfind("audio: driver dummy", 0), 0u) << engine->statusLine();
  EXPECT_LT(took, std::chrono::seconds(5));
}

}  // namespace
}  // namespace ry::test
