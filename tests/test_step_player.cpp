// The beat on the sound side: the step player sounds every step on its frame whatever the window
// thread does, and what it plays is what the window's own handlers decide.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "app/beat/BeatPublisher.h"
#include "sequencer/StepSequence.h"
#include "sound/FrameTimeline.h"
#include "sound/StepPlayer.h"
#include "support/EditFixture.h"

namespace ry::test {
namespace {

constexpr int kFramesPerMs = 48;

// --- The rules on plain data follow the window's handlers ------------------------------------

// A song of random patterns in random slots, some entries naming slots that were cleared (playing
// those stores the editor there), then played to its end by the window and, beside it, by the
// plain-data rules from the state the window published: after every tick both must stand in the
// same state and have sounded the same channels.
class SameRules : public EditFixture, public ::testing::WithParamInterface<unsigned> {
 protected:
  void randomPattern(std::mt19937& rng) {
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    edit->grid.clearGrid();
    for (int c = 0; c < kChannels; ++c) {
      edit->soundChooser[c].setListIndex(pick(0, 9) == 0 ? -1 : pick(0, kKitSize - 1));
      if (edit->channelSwitch[c].enabled()) edit->channelSwitch[c].setValue(pick(0, 2) > 0);
      edit->volumeSlider[c].setValue(pick(-3000, 0));
      edit->panSlider[c].setValue(pick(-10000, 10000));
      edit->pitchSlider[c].setValue(pick(0, 3) == 0 ? 7500 : pick(100, 10000));
      for (int s = 0; s < kSteps; ++s) {
        if (pick(0, 3) == 0) edit->grid.toggleStep(c, static_cast<std::int16_t>(150 * s + 75), s);
      }
    }
    edit->tempoSlider.setValue(pick(200, 350));  // short steps keep the test quick
  }
};

TEST_P(SameRules, AWholeSongTickByTick) {
  std::mt19937 rng(GetParam());
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int s = 0; s < 4; ++s) {
    randomPattern(rng);
    edit->storeButton.click();
    edit->slotButton[s].click();
  }
  for (int n = 0; n < 6; ++n) {
    edit->slotButton[pick(0, 5)].click();  // slots 4 and 5 are empty: they store
    edit->addButton.click();
    if (pick(0, 4) == 0) edit->clearPatternButton.click();
  }
  randomPattern(rng);
  edit->playModeOption[1].userClick();

  BeatSource pure = beatOf(*edit);
  edit->playButton.click();
  sequence::rewind(pure.state, pure.song);
  auto same = [&](const char* when) {
    const PlayState window = playStateOf(*edit);
    EXPECT_TRUE(window.sameContent(pure.state)) << when;
    EXPECT_EQ(window.tickCount, pure.state.tickCount) << when;
    EXPECT_EQ(window.stepIndex, pure.state.stepIndex) << when;
    EXPECT_EQ(window.songPosition, pure.state.songPosition) << when;
    for (int c = 0; c < kChannels; ++c)
      EXPECT_EQ(window.channels[c].voice, pure.state.channels[c].voice)
          << when << ", channel " << c;
  };
  same("after Play");

  int passes = 0;
  for (int t = 0; edit->playButton.caption() == "Stop" && t < 40 * kSteps * 250; ++t) {
    std::array<int, kChannels> plays{};
    for (int c = 0; c < kChannels; ++c) plays[c] = edit->channelVoices[c]->playCalls();
    const TickOutcome out = sequence::tick(pure.state, pure.song);
    // Plays are counted on the voices the tick finds: a recall replaces them after.
    std::array<std::shared_ptr<Voice>, kChannels> voices = edit->channelVoices;
    ticks(1);
    for (int c = 0; c < kChannels; ++c) {
      const bool played = voices[c]->playCalls() != plays[c];
      ASSERT_EQ(played, (out.sounded & (1u << c)) != 0) << "tick " << t << ", channel " << c;
    }
    passes += out.passEnded;
    ASSERT_EQ(out.songEnded, edit->playButton.caption() == "Play") << "tick " << t;
    if (out.passEnded) same(("pass " + std::to_string(passes)).c_str());
    if (HasFailure()) return;
  }
  EXPECT_EQ(passes, edit->songList.listCount());
  same("at the end");
}

INSTANTIATE_TEST_SUITE_P(Seeds, SameRules, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

// --- A window that is late delays no step ---------------------------------------------------

// Renders what is heard while the window's ticks come on time, late or not at all.
struct WindowPace {
  const char* name;
  int lateMs;        // the window runs its ticks this long after their time
  int stallEveryMs;  // ... and every so often stops for stallMs, then catches up at once
  int stallMs;
  bool ticks = true;   // false: the window never runs a tick after Play
  bool timer = false;  // the window's own step timer delivers the ticks, on the output's time
};

class Held : public EditFixture, public ::testing::WithParamInterface<WindowPace> {
 protected:
  // Two slots in a song: a kick and hi-hats at 120 BPM, then a snare line at 200 BPM with the
  // channels' sounds and sliders changed, so the recall between them matters.
  void SetUp() override {
    EditFixture::SetUp();
    channelWithSteps(1, {0, 4, 8, 12, 16, 20, 24, 28});
    channelWithSteps(2, {2, 6, 10, 14, 18, 22, 26, 30});
    if (grooved_) {
      // The hi-hats swung late over the next step, accents, chances and humanize on the kick.
      edit->grooves.setSwing(2, 75, SwingUnit::kQuarters);
      edit->grooves.accentEvery(1, 8);
      edit->grooves.setHumanize(1, 20, 40);
      for (int j = 0; j < kSteps; ++j) edit->grooves.setProbability(1, j, 70);
    }
    edit->slotButton[0].click();
    edit->addButton.click();
    edit->storeButton.click();
    edit->grid.clearGrid();
    channelWithSteps(3, {0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30});
    edit->soundChooser[1].setListIndex(13);  // a crash, which rings over the end of the pass
    edit->volumeSlider[1].setValue(-600);
    channelWithSteps(1, {31});
    edit->tempoSlider.setValue(350);
    if (grooved_) {
      edit->grooves.clearChannel(1);
      edit->grooves.setSwing(3, 70, SwingUnit::kEighths);
      edit->grooves.setAccent(3, 3, 1);
      edit->grooves.setSeed(9);
    }
    edit->slotButton[1].click();
    edit->addButton.click();
    edit->playModeOption[1].userClick();
  }

  // Plays the song for `ms` milliseconds of output, the window running its ticks as `pace` says.
  std::vector<float> play(const WindowPace& pace, int ms) {
    std::vector<float> heard;
    std::vector<float> buffer(2 * kFramesPerMs);
    edit->playButton.click();
    int windowMs = 0;  // the window's ticks run up to here
    for (int outMs = 0; outMs < ms; ++outMs) {
      engine->renderOffline(buffer.data(), kFramesPerMs);
      heard.insert(heard.end(), buffer.begin(), buffer.end());
      if (!pace.ticks) continue;
      const bool stalled = pace.stallEveryMs > 0 && outMs % pace.stallEveryMs < pace.stallMs;
      if (pace.timer) {
        if (!stalled) edit->stepTimer.poll();
        continue;
      }
      while (!stalled && windowMs < outMs - pace.lateMs && edit->stepTimer.enabled()) {
        ++windowMs;
        ticks(1);
      }
    }
    return heard;
  }

  bool grooved_ = false;
};

// The same song with a groove in both slots: the draws and the swung starts do not depend on
// the window either (a late window's re-run draws nothing of its own).
class HeldWithGroove : public Held {
 protected:
  void SetUp() override {
    grooved_ = true;
    Held::SetUp();
  }
};

TEST_P(Held, WhatIsHeardDoesNotDependOnTheWindow) {
  const int songMs = 250 * 32 + 150 * 32 + 1500;
  const std::vector<float> onTime = play({"on time", 0, 0, 0}, songMs);
  // Start again from the same state in a second window.
  edit.reset();
  SetUp();
  const std::vector<float> heard = play(GetParam(), songMs);
  ASSERT_EQ(heard.size(), onTime.size());
  std::size_t differing = 0;
  std::size_t first = heard.size();
  for (std::size_t i = 0; i < heard.size(); ++i) {
    if (heard[i] == onTime[i]) continue;
    ++differing;
    first = std::min(first, i);
  }
  EXPECT_EQ(differing, 0u) << "from frame " << first / 2;
  double energy = 0;
  for (float v : onTime) energy += double(v) * v;
  EXPECT_GT(energy, 1.0) << "the song sounded";
  EXPECT_TRUE(platform.logLines.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Window, Held,
    ::testing::Values(WindowPace{"Late137ms", 137, 0, 0}, WindowPace{"Held100ms", 0, 700, 100},
                      WindowPace{"Held500ms", 0, 1900, 500}, WindowPace{"Held2s", 0, 4000, 2000},
                      WindowPace{"NeverTicks", 0, 0, 0, false},
                      WindowPace{"TimerOnTime", 0, 0, 0, true, true},
                      WindowPace{"TimerHeld2s", 0, 4000, 2000, true, true},
                      WindowPace{"TimerHeld3sOverTheSongChange", 0, 6500, 3000, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(HeldWithGroove, WhatIsHeardDoesNotDependOnTheWindow) {
  const int songMs = 250 * 32 + 150 * 32 + 1500;
  const std::vector<float> onTime = play({"on time", 0, 0, 0}, songMs);
  edit.reset();
  SetUp();
  const std::vector<float> heard = play(GetParam(), songMs);
  ASSERT_EQ(heard.size(), onTime.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < heard.size(); ++i) differing += heard[i] != onTime[i] ? 1 : 0;
  EXPECT_EQ(differing, 0u);
  double energy = 0;
  for (float v : onTime) energy += double(v) * v;
  EXPECT_GT(energy, 1.0) << "the song sounded";
}

INSTANTIATE_TEST_SUITE_P(
    Window, HeldWithGroove,
    ::testing::Values(WindowPace{"Late137ms", 137, 0, 0}, WindowPace{"Held500ms", 0, 1900, 500},
                      WindowPace{"NeverTicks", 0, 0, 0, false},
                      WindowPace{"TimerHeld3sOverTheSongChange", 0, 6500, 3000, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// An edit made before a step's tick is what that step plays, one made after it is not, though the
// output renders that step's frame only 30 ms after its tick.
struct EditMoment {
  const char* name;
  int ticksBefore;  // window ticks run before the edit; step 1 falls on tick 500
  bool heard;
};

class EditTiming : public EditFixture, public ::testing::WithParamInterface<EditMoment> {};

TEST_P(EditTiming, AStepPlaysWhatWasSetBeforeItsTick) {
  const EditMoment& m = GetParam();
  edit->channelSwitch[2].setValue(1);
  channelWithSteps(1, {0});
  edit->playButton.click();
  std::vector<float> heard;
  std::vector<float> buffer(2 * kFramesPerMs);
  auto run = [&](int ms) {
    for (int i = 0; i < ms; ++i) {
      ticks(1);
      engine->renderOffline(buffer.data(), kFramesPerMs);
      heard.insert(heard.end(), buffer.begin(), buffer.end());
    }
  };
  run(m.ticksBefore);
  edit->gridRow[2].userMouseDown(1, 150 * 1 + 10, 10);
  edit->gridRow[2].userMouseUp(1, 150 * 1 + 10, 10);
  ASSERT_EQ(edit->channels[2].stepOn[1], 1);
  run(800 - m.ticksBefore);
  // Step 1 is due at 500 ms and heard 30 ms later; the hi-hat on channel 2 alone sounds there.
  const std::size_t at = 2 * (500 + 30) * kFramesPerMs;
  double energy = 0;
  for (std::size_t i = at; i < at + 2 * 100 * kFramesPerMs; ++i)
    energy += double(heard[i]) * heard[i];
  EXPECT_EQ(energy > 0, m.heard) << energy;
}

INSTANTIATE_TEST_SUITE_P(Moments, EditTiming,
                         ::testing::Values(EditMoment{"JustBefore", 499, true},
                                           EditMoment{"JustAfter", 500, false},
                                           EditMoment{"TwentyAfter", 520, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The player on its own ------------------------------------------------------------------

// Records what the player asks of the lanes.
class Lanes final : public ChannelLanes {
 public:
  void newVoice(int c, int) noexcept override { events.push_back({'n', c, frameNow}); }
  void setVoice(int, StereoGain, std::uint64_t) noexcept override {}
  void playAt(int c, std::int64_t frame, const LaneHit&) noexcept override {
    events.push_back({'p', c, frame});
  }
  void silence(int c) noexcept override { events.push_back({'s', c, frameNow}); }
  struct Event {
    char kind;
    int channel;
    std::int64_t frame;
  };
  std::vector<Event> plays() const {
    std::vector<Event> out;
    for (const Event& e : events)
      if (e.kind == 'p') out.push_back(e);
    return out;
  }
  std::vector<Event> events;
  std::int64_t frameNow = 0;
};

std::uint64_t unitStep(int, int) {
  return 1;
}

// Renders [from, to) as the mixer does: buffer by buffer, the player's ticks on their frames.
void renderSpan(StepPlayer& player, Lanes& lanes, const FrameTimeline& timeline, std::int64_t from,
                std::int64_t to, int buffer) {
  for (std::int64_t f = from; f < to; f += buffer) {
    player.beginBuffer(f, timeline, lanes);
    for (std::int64_t pos = f; pos < f + buffer;) {
      lanes.frameNow = pos;
      player.runUntil(pos, lanes);
      pos = std::min(f + buffer, player.nextWorkFrame());
    }
  }
}

std::unique_ptr<PlaySnapshot> startOneChannel(std::int64_t tickZeroMs) {
  auto s = std::make_unique<PlaySnapshot>();
  s->kind = PlaySnapshot::Kind::kStart;
  s->run = 1;
  s->tickZero = AudioClock::time_point{} + std::chrono::milliseconds(tickZeroMs);
  PlayChannel& ch = s->state.channels[0];
  ch.active = kTrue;
  ch.stepOn.fill(1);
  ch.voice.exists = true;
  ch.voice.kit = 0;
  s->state.tickCount = s->state.stepTicks - 1;  // the first tick fires step 0
  return s;
}

// An output that starts after the first step was due (a stream opening on Play) moves the whole
// run: the first step sounds on the first frame rendered and every later one on its grid, and the
// window learns by how much to follow.
TEST(StepPlayerAlone, AnOutputThatStartsLateMovesTheWholeRun) {
  struct Case {
    std::int64_t firstBuffer;  // the first frame rendered after Play
    std::int64_t firstStep;
  };
  // Tick 1 is due at 1 ms: frame 48.
  for (const Case c : {Case{0, 48}, Case{48, 48}, Case{5000, 5000}, Case{57600, 57600}}) {
    StepPlayer player(48000, &unitStep);
    FixedRateTimeline timeline(48000, AudioClock::time_point{});
    Lanes lanes;
    player.publish(startOneChannel(0));
    renderSpan(player, lanes, timeline, c.firstBuffer, c.firstBuffer + 48000 * 3, 256);
    const auto plays = lanes.plays();
    ASSERT_GE(plays.size(), 10u);
    for (std::size_t i = 0; i < plays.size(); ++i)
      EXPECT_EQ(plays[i].frame, c.firstStep + static_cast<std::int64_t>(i) * 250 * 48) << i;
    EXPECT_EQ(player.startDelayNs(1), (c.firstStep - 48) * 1'000'000'000LL / 48000);
    EXPECT_EQ(player.startDelayNs(2), 0) << "another run";
  }
}

// A window that publishes more than the queue holds while the output is closed for idleness never
// waits: edits replace each other, and Play gets through at once when the output opens, with no
// further call from the window (which may be held up by then).
TEST(StepPlayerAlone, PublishingNeverWaitsAndPlayGetsThrough) {
  StepPlayer player(48000, &unitStep);
  FixedRateTimeline timeline(48000, AudioClock::time_point{});
  Lanes lanes;
  for (int i = 0; i < 1000; ++i) {
    auto edit = std::make_unique<PlaySnapshot>();
    edit->state.tempoSlider = i;
    player.publish(std::move(edit));
  }
  player.publish(startOneChannel(0));
  renderSpan(player, lanes, timeline, 0, 256, 256);
  EXPECT_TRUE(player.playing());
  renderSpan(player, lanes, timeline, 256, 96000, 256);
  ASSERT_FALSE(lanes.plays().empty());
  EXPECT_EQ(lanes.plays()[0].frame, 48);
  auto stop = std::make_unique<PlaySnapshot>();
  stop->kind = PlaySnapshot::Kind::kStop;
  stop->run = 1;
  player.publish(std::move(stop));
  renderSpan(player, lanes, timeline, 96000, 96256, 256);
  EXPECT_FALSE(player.playing());
  EXPECT_EQ(lanes.events.back().kind, 's');
}

}  // namespace
}  // namespace ry::test
