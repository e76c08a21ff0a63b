// The groove: its rules for one hit (accent, chance, swing, humanize, seed), the Groove commands
// with undo, slots and the grid's marks, and its lines beside pattern and song files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "app/beat/BeatPublisher.h"
#include "app/groove/GrooveCommands.h"
#include "cli/CommandLine.h"
#include "export/MidiExport.h"
#include "export/PatternMix.h"
#include "files/BeatExtras.h"
#include "files/RecoveryFile.h"
#include "sequencer/Groove.h"
#include "sequencer/StepSequence.h"
#include "support/EditFixture.h"
#include "support/TempDir.h"

namespace ry::test {
namespace {

// --- The rules of one hit ---

struct HitCase {
  const char* name;
  void (*set)(ChannelGroove&);
  int step;
  int stepTicks;
  GrooveHit expected;
};

const HitCase kHitCases[] = {
    {"plain", [](ChannelGroove&) {}, 3, 250, {true, 0, 100, false}},
    {"ghost", [](ChannelGroove& g) { g.accent[3] = 1; }, 3, 250, {true, 0, 32, true}},
    {"soft", [](ChannelGroove& g) { g.accent[3] = 2; }, 3, 250, {true, 0, 56, true}},
    {"medium", [](ChannelGroove& g) { g.accent[3] = 3; }, 3, 250, {true, 0, 80, true}},
    {"accent", [](ChannelGroove& g) { g.accent[3] = 4; }, 3, 250, {true, 0, 127, true}},
    {"accent elsewhere", [](ChannelGroove& g) { g.accent[4] = 1; }, 3, 250, {true, 0, 100, true}},
    {"eighths swing, odd step",
     [](ChannelGroove& g) { g.swing = 75; },
     3,
     250,
     {true, 120, 100, true}},
    {"eighths swing, even step",
     [](ChannelGroove& g) { g.swing = 75; },
     4,
     250,
     {true, 0, 100, true}},
    {"eighths straight", [](ChannelGroove& g) { g.swing = 50; }, 3, 250, {true, 0, 100, false}},
    {"eighths swing rounds to the tick",
     [](ChannelGroove& g) { g.swing = 58; },
     1,
     250,
     {true, 38, 100, true}},
    {"quarters swing on the third of four",
     [](ChannelGroove& g) {
       g.swing = 75;
       g.swingUnit = SwingUnit::kQuarters;
     },
     6,
     250,
     {true, 240, 100, true}},
    {"quarters swing leaves odd steps",
     [](ChannelGroove& g) {
       g.swing = 75;
       g.swingUnit = SwingUnit::kQuarters;
     },
     3,
     250,
     {true, 0, 100, true}},
    {"never", [](ChannelGroove& g) { g.probability[3] = 0; }, 3, 250, {false, 0, 100, true}},
    {"swing and accent",
     [](ChannelGroove& g) {
       g.swing = 60;
       g.accent[5] = 2;
     },
     5,
     250,
     {true, 48, 56, true}},
};

class GrooveHitRules : public ::testing::TestWithParam<HitCase> {};

TEST_P(GrooveHitRules, OneHit) {
  const HitCase& tc = GetParam();
  Groove g;
  tc.set(g.channels[2]);
  for (std::int64_t runStep : {0, 7, 1000}) {
    EXPECT_EQ(grooveHit(g, runStep, 2, tc.step, tc.stepTicks), tc.expected)
        << tc.name << ", run step " << runStep;
  }
  // Another channel's groove is its own.
  EXPECT_EQ(grooveHit(g, 0, 1, tc.step, tc.stepTicks), GrooveHit{}) << tc.name;
}

INSTANTIATE_TEST_SUITE_P(Groove, GrooveHitRules, ::testing::ValuesIn(kHitCases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// The random parts: the same (seed, run step, channel) always draws the same, in range; other
// run steps and seeds draw otherwise, in about the proportions asked.
TEST(GrooveDraws, ChanceHumanizeAndSeedAreRepeatableAndInRange) {
  Groove g;
  ChannelGroove& ch = g.channels[5];
  ch.probability.fill(30);
  ch.humanizeMs = 10;        // at 250 ms steps: up to 10 ticks either way
  ch.humanizeVelocity = 20;  // 100 * (1 +- 0.2)
  int sounded = 0;
  std::set<int> delays, velocities;
  for (std::int64_t k = 0; k < 4000; ++k) {
    const GrooveHit hit = grooveHit(g, k, 5, static_cast<int>(k % 32), 250);
    EXPECT_EQ(hit, grooveHit(g, k, 5, static_cast<int>(k % 32), 250));
    sounded += hit.sounds ? 1 : 0;
    EXPECT_GE(hit.delay, k == 0 ? 0 : -10);
    EXPECT_LE(hit.delay, 10);
    EXPECT_GE(hit.velocity, 80);
    EXPECT_LE(hit.velocity, 120);
    delays.insert(hit.delay);
    velocities.insert(hit.velocity);
  }
  EXPECT_NEAR(sounded / 4000.0, 0.30, 0.03);
  EXPECT_EQ(delays.size(), 21u) << "every delay from -10 to 10 ticks is drawn";
  EXPECT_GE(velocities.size(), 20u);

  Groove other = g;
  other.seed = 2;
  int differ = 0;
  for (std::int64_t k = 0; k < 200; ++k)
    differ += grooveHit(g, k, 5, 0, 250) == grooveHit(other, k, 5, 0, 250) ? 0 : 1;
  EXPECT_GT(differ, 100) << "another seed, other draws";
  // Channels draw apart: the same groove on two channels does not hit alike.
  g.channels[6] = ch;
  differ = 0;
  for (std::int64_t k = 0; k < 200; ++k)
    differ += grooveHit(g, k, 5, 0, 250) == grooveHit(g, k, 6, 0, 250) ? 0 : 1;
  EXPECT_GT(differ, 100);
}

TEST(GrooveLevels, VelocityGainAndDelayFrames) {
  EXPECT_EQ(velocityGain(100), 1.0f);
  EXPECT_FLOAT_EQ(velocityGain(64), static_cast<float>(0.64 * 0.64));
  EXPECT_FLOAT_EQ(velocityGain(127), static_cast<float>(1.27 * 1.27));
  const struct {
    int delay, stepTicks, rate;
    std::int64_t frames;
  } cases[] = {{0, 250, 48000, 0},  {120, 250, 48000, 6000}, {240, 250, 44100, 11025},
               {1, 250, 48000, 50}, {79, 150, 44100, 2177},  {-120, 250, 48000, -6000}};
  for (const auto& c : cases)
    EXPECT_EQ(delayFrames(c.delay, c.stepTicks, c.rate), c.frames) << c.delay << " " << c.rate;
}

// The sequence rules: a step the chance leaves out is not sounded, and a recall carries the slot's
// groove (the hits of the pass's last step are still the old groove's).
TEST(GrooveSequence, ChanceLeavesOutAndRecallCarriesTheGroove) {
  PlayState st;
  PlayChannel& ch = st.channels[0];
  ch.active = kTrue;
  ch.voice.exists = true;
  ch.voice.kit = 0;
  ch.stepOn.fill(1);
  st.groove.channels[0].probability[0] = 0;
  st.groove.channels[0].accent[1] = 2;
  st.stepTicks = 1;
  TickOutcome out = sequence::tick(st, {}, 0);
  EXPECT_TRUE(out.stepFired);
  EXPECT_EQ(out.sounded, 0) << "a 0 % step never sounds";
  out = sequence::tick(st, {}, 1);
  EXPECT_EQ(out.sounded, 1);
  EXPECT_EQ(out.hits[0].velocity, 56);

  Groove slotGroove;
  slotGroove.channels[0].swing = 70;
  st.slotBank[3].recallable = true;
  st.slotBank[3].groove = slotGroove;
  st.slotBank[3].checked[0] = 1;
  sequence::pressSlot(st, 3);
  EXPECT_EQ(st.groove, slotGroove);
  // A store takes the editor's groove.
  st.groove.channels[1].accent[0] = 4;
  sequence::pressSlot(st, 4);
  EXPECT_EQ(st.slotBank[4].groove, st.groove);
}

// Render Pattern's 8-bit mix: a swung step starts late by its share of the step, an accented
// one is scaled, a 0 % step is left out; without a groove the mix is as before.
TEST(GroovePatternMix, SwingAccentAndChanceInTheEightBitMix) {
  const std::vector<std::uint8_t> sound(100, 228);  // a flat +100
  const KitSampleProvider samples = [&](int) { return std::span<const std::uint8_t>(sound); };
  PatternMixInput input;
  input.stepTicks = 100;  // 2200 samples a step
  input.channels[0].switchedOn = true;
  input.channels[0].kit = 0;
  input.channels[0].stepOn[0] = 1;
  input.channels[0].stepOn[1] = 1;
  input.channels[0].stepOn[2] = 1;
  const auto mixed = [&](const PatternMixInput& in) {
    PatternMix mix(in, samples);
    for (int s = 0; s < kSteps; ++s) mix.mixStep(s, [](int) { return true; });
    return mix.buffer();
  };
  const std::vector<std::uint8_t> plain = mixed(input);
  EXPECT_EQ(plain[0], 228);
  EXPECT_EQ(plain[2200], 228);

  input.groove.channels[0].swing = 75;     // step 1: 1100 samples late
  input.groove.channels[0].accent[0] = 2;  // step 0 at (56/100)^2 of +100: +31
  input.groove.channels[0].probability[2] = 0;
  const std::vector<std::uint8_t> grooved = mixed(input);
  EXPECT_EQ(grooved[0], 128 + 31);
  EXPECT_EQ(grooved[2200], 128) << "step 1 is not there yet";
  EXPECT_EQ(grooved[2200 + 1100], 228);
  EXPECT_EQ(grooved[4400], 128) << "step 2 left out";
}

// --- Through the window ---

class GrooveWindowTest : public EditFixture {
 protected:
  GrooveCommands& grooves() { return edit->grooves; }
  struct Folder {
    std::filesystem::path root = freshTestFolder("rytmora-groove");
    std::string path(const std::string& name) const { return (root / name).string(); }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(root, ec);
    }
  };
};

TEST_F(GrooveWindowTest, MenuItemOpensTheWindowWithItsShortcut) {
  EXPECT_EQ(edit->grooveItem.caption(), "Groove...");
  EXPECT_EQ(edit->grooveItem.shortcuts, std::vector<std::string>{"Ctrl+G"});
  const auto& items = edit->editMenu.items();
  EXPECT_NE(std::find(items.begin(), items.end(), &edit->grooveItem), items.end());
  edit->grooveItem.click();
  EXPECT_EQ(platform.grooveWindowsShown, 1);
}

// Each command is one undo step that undo and redo take back and do again, and the player hears
// the groove (it is in the published beat).
TEST_F(GrooveWindowTest, EachCommandIsOneUndoStep) {
  const struct {
    const char* name;
    std::function<void(GrooveCommands&)> run;
  } commands[] = {
      {"Accent", [](GrooveCommands& g) { g.setAccent(2, 5, 3); }},
      {"Chance", [](GrooveCommands& g) { g.setProbability(2, 5, 40); }},
      {"Swing", [](GrooveCommands& g) { g.setSwing(2, 60, SwingUnit::kQuarters); }},
      {"Humanize", [](GrooveCommands& g) { g.setHumanize(2, 12, 30); }},
      {"Groove Seed", [](GrooveCommands& g) { g.setSeed(99); }},
      {"Accent every 4 steps", [](GrooveCommands& g) { g.accentEvery(2, 4); }},
  };
  for (const auto& command : commands) {
    const Groove before = edit->editorGroove;
    command.run(grooves());
    const Groove after = edit->editorGroove;
    EXPECT_NE(after, before) << command.name;
    EXPECT_EQ(playStateOf(*edit).groove, after) << command.name;
    EXPECT_EQ(edit->history.undoName(), command.name);
    edit->history.undo();
    EXPECT_EQ(edit->editorGroove, before) << command.name;
    edit->history.redo();
    EXPECT_EQ(edit->editorGroove, after) << command.name;
  }
  // Values beyond the ranges are held to them.
  grooves().setSwing(0, 200, SwingUnit::kEighths);
  EXPECT_EQ(edit->editorGroove.channels[0].swing, kMaxSwing);
  grooves().setAccent(0, 0, 9);
  EXPECT_EQ(edit->editorGroove.channels[0].accent[0], kAccentLevels);
}

TEST_F(GrooveWindowTest, AccentEveryFourStepsMarksTheBeatsOfAWholeLine) {
  grooves().accentEvery(3, 4);
  for (int j = 0; j < kSteps; ++j)
    EXPECT_EQ(edit->editorGroove.channels[3].accent[j], j % 4 == 0 ? 4 : 0) << "step " << j;
  grooves().clearChannel(3);
  EXPECT_TRUE(edit->editorGroove.plain());
}

// A store carries the editor's groove into the slot, a recall brings it back, and undo of the
// store takes the slot's groove back too.
TEST_F(GrooveWindowTest, SlotsStoreAndRecallTheGroove) {
  channelWithSteps(0, {0, 4});
  grooves().setSwing(0, 66, SwingUnit::kEighths);
  edit->storeButton.click();
  edit->slotButton[0].click();
  const Groove stored = edit->editorGroove;
  EXPECT_EQ(edit->slotGrooves[0], stored);
  EXPECT_EQ(playStateOf(*edit).slotBank[0].groove, stored);
  grooves().setAccent(0, 4, 1);
  EXPECT_NE(edit->editorGroove, stored);
  edit->slotButton[0].click();  // recall
  EXPECT_EQ(edit->editorGroove, stored);
  // Another slot stored without a groove recalls none.
  grooves().clearChannel(0);
  edit->storeButton.click();
  edit->slotButton[1].click();
  edit->slotButton[0].click();
  EXPECT_EQ(edit->editorGroove, stored);
  edit->slotButton[1].click();
  EXPECT_TRUE(edit->editorGroove.plain());
  edit->history.undo();  // the recall of A 2 taken back: A 1's groove again
  EXPECT_EQ(edit->editorGroove, stored);
}

// Accents show on the grid only where set; a row without accents draws exactly as before.
TEST_F(GrooveWindowTest, GridShowsAccentsOnlyWhereSet) {
  channelWithSteps(1, {0, 1, 2});
  const auto plainOps = edit->gridRow[1].drawing();
  grooves().setAccent(1, 5, 3);  // on a step that is not set: nothing to show
  EXPECT_EQ(edit->gridRow[1].drawing(), plainOps);
  grooves().setAccent(1, 1, 1);
  EXPECT_NE(edit->gridRow[1].drawing(), plainOps);
  grooves().setAccent(1, 1, 0);
  EXPECT_EQ(edit->gridRow[1].drawing(), plainOps) << "no accent left: the row as without";
  grooves().setAccent(1, 2, 4);
  const auto accented = edit->gridRow[1].drawing();
  edit->history.undo();
  EXPECT_EQ(edit->gridRow[1].drawing(), plainOps);
  edit->history.redo();
  EXPECT_EQ(edit->gridRow[1].drawing(), accented);
}

// --- Beside the files ---

Groove sampleGroove() {
  Groove g;
  g.seed = 4242;
  g.channels[0].swing = 75;
  g.channels[2].swing = 65;
  g.channels[2].swingUnit = SwingUnit::kQuarters;
  g.channels[3].humanizeMs = 7;
  g.channels[3].humanizeVelocity = 15;
  for (int j = 0; j < kSteps; ++j) g.channels[7].accent[j] = static_cast<std::uint8_t>(j % 5);
  g.channels[7].probability[9] = 0;
  g.channels[7].probability[10] = 55;
  return g;
}

TEST(GrooveLines, RoundTripAndNothingForAPlainGroove) {
  EXPECT_TRUE(grooveLines(Groove{}).empty());
  const Groove g = sampleGroove();
  const std::vector<std::string> lines = grooveLines(g);
  const GrooveParse back = parseGrooveLines(lines, 0, lines.size());
  ASSERT_TRUE(back.groove) << back.error;
  EXPECT_EQ(*back.groove, g);
}

TEST(GrooveLines, BadLinesAreRefusedWithTheReason) {
  const struct {
    const char* line;
    const char* reason;
  } cases[] = {
      {"swing 1 80 8ths", "swing is 0 to 75"},
      {"swing 1 50 32nds", "8ths or 4ths"},
      {"swing 1 50 16ths", "8ths or 4ths"},
      {"swing 9 50 8ths", "no channel"},
      {"swing 0 50 8ths", "no channel"},
      {"humanize 2 31 0", "humanize"},
      {"humanize 2 5 51", "humanize"},
      {"accents 1 0000", "32 digits"},
      {"accents 1 00000000000000000000000000000005", "32 digits"},
      {"chances 1 100", "32 numbers"},
      {"chances 1 101 100 100 100 100 100 100 100 100 100 100 100 100 100 100 100 100 100 100 100 "
       "100 100 100 100 100 100 100 100 100 100 100 100",
       "0 to 100"},
      {"seed -1", "seed"},
      {"seed 99999999999", "seed"},
      {"tempo 1 5", "unknown"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> lines{"seed 3", c.line};
    const GrooveParse parsed = parseGrooveLines(lines, 0, lines.size());
    EXPECT_FALSE(parsed.groove) << c.line;
    EXPECT_NE(parsed.error.find(c.reason), std::string::npos) << c.line << ": " << parsed.error;
  }
}

TEST_F(GrooveWindowTest, PatternFileKeepsItsGrooveBesideIt) {
  Folder dir;
  channelWithSteps(0, {0, 2});
  edit->editorGroove = sampleGroove();
  ASSERT_TRUE(edit->files.writePattern(dir.path("p.drm")));
  ASSERT_TRUE(std::filesystem::exists(dir.path("p.drm.rytmora")));
  edit->editorGroove = {};
  ASSERT_TRUE(edit->files.readPattern(dir.path("p.drm")));
  EXPECT_EQ(edit->editorGroove, sampleGroove());
  EXPECT_EQ(edit->slotGrooves[0], sampleGroove()) << "the slot the pattern was stored into";
  EXPECT_TRUE(platform.messages.empty());

  // Saved again without a groove: the extras go, and opening gives no groove.
  edit->editorGroove = {};
  ASSERT_TRUE(edit->files.writePattern(dir.path("p.drm")));
  EXPECT_FALSE(std::filesystem::exists(dir.path("p.drm.rytmora")));
  edit->editorGroove = sampleGroove();
  ASSERT_TRUE(edit->files.readPattern(dir.path("p.drm")));
  EXPECT_TRUE(edit->editorGroove.plain());
}

TEST_F(GrooveWindowTest, SongFileKeepsEachSlotsGroove) {
  Folder dir;
  channelWithSteps(0, {0});
  edit->editorGroove = sampleGroove();
  edit->storeButton.click();
  edit->slotButton[2].click();
  edit->editorGroove = {};
  edit->editorGroove.channels[1].swing = 60;
  edit->storeButton.click();
  edit->slotButton[5].click();
  const auto slots = edit->slotGrooves;
  ASSERT_TRUE(edit->files.writeSong(dir.path("s.sng")));
  edit->slotGrooves = {};
  ASSERT_TRUE(edit->files.readSong(dir.path("s.sng")));
  EXPECT_EQ(edit->slotGrooves[2], slots[2]);
  EXPECT_EQ(edit->slotGrooves[5], slots[5]);
  EXPECT_TRUE(edit->slotGrooves[0].plain());
  EXPECT_TRUE(platform.messages.empty());
}

// A damaged groove is one clear message; the file opens without it and nothing else is lost.
TEST_F(GrooveWindowTest, DamagedGrooveIsReportedAndTheFileOpensWithoutIt) {
  Folder dir;
  channelWithSteps(0, {0, 3});
  edit->editorGroove = sampleGroove();
  ASSERT_TRUE(edit->files.writePattern(dir.path("p.drm")));
  {
    std::ofstream out(dir.path("p.drm.rytmora"), std::ios::trunc);
    BeatExtras extras;
    extras.put({"groove", {"seed 1", "swing 1 99 8ths"}});
    out << encodeBeatExtras(extras);
  }
  const std::string extrasBefore = [&] {
    std::ifstream in(dir.path("p.drm.rytmora"));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  ASSERT_TRUE(edit->files.readPattern(dir.path("p.drm")));
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_NE(platform.messages[0].find("groove"), std::string::npos) << platform.messages[0];
  EXPECT_NE(platform.messages[0].find("swing 1 99 8ths"), std::string::npos);
  EXPECT_TRUE(edit->editorGroove.plain());
  EXPECT_EQ(edit->channels[0].stepOn[3], 1) << "the pattern itself opened";
  std::ifstream in(dir.path("p.drm.rytmora"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), extrasBefore)
      << "the file on disk is left as it was";

  // A song's grooves with a slot named twice.
  platform.messages.clear();
  edit->storeButton.click();
  edit->slotButton[1].click();
  ASSERT_TRUE(edit->files.writeSong(dir.path("s.sng")));
  {
    std::ofstream out(dir.path("s.sng.rytmora"), std::ios::trunc);
    BeatExtras extras;
    extras.put({"groove", {"slot 2", "swing 1 10 8ths", "slot 2", "seed 4"}});
    out << encodeBeatExtras(extras);
  }
  edit->slotGrooves[1].channels[0].swing = 55;
  ASSERT_TRUE(edit->files.readSong(dir.path("s.sng")));
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_NE(platform.messages[0].find("comes twice"), std::string::npos) << platform.messages[0];
  EXPECT_TRUE(edit->slotGrooves[1].plain());
}

// The command line renders a pattern with the groove saved beside it: the same notes as the
// window's own export of it.
TEST_F(GrooveWindowTest, CommandLineRenderHearsTheGrooveBesideThePattern) {
  Folder dir;
  channelWithSteps(2, {0, 1, 2, 3});
  edit->grooves.setSwing(2, 75, SwingUnit::kEighths);
  edit->grooves.accentEvery(2, 2);
  ASSERT_TRUE(edit->files.writePattern(dir.path("p.drm")));
  edit->slotButton[0].click();  // stored, as the render does on opening it
  ExportChoices choices;
  const std::vector<std::uint8_t> fromWindow = encodeMidiFile(collectMidi(beatOf(*edit), choices));

  RenderRequest request;
  request.input = dir.path("p.drm");
  request.output = dir.path("p.mid");
  request.midi = true;
  std::ostringstream err;
  ASSERT_EQ(runRender(request, err, false), 0) << err.str();
  std::ifstream in(dir.path("p.mid"), std::ios::binary);
  const std::vector<std::uint8_t> rendered{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(rendered, fromWindow);
  const MidiSong song = collectMidi(beatOf(*edit), choices);
  ASSERT_EQ(song.notes.size(), 4u);
  EXPECT_EQ(song.notes[1].tick, 240 + 120) << "swung";
}

// The recovery copy brings the grooves back; a session without one writes its copy as before.
TEST_F(GrooveWindowTest, RecoveryCopyKeepsTheGrooves) {
  channelWithSteps(0, {0});
  const std::vector<std::uint8_t> plainCopy = encodeRecoveryFile(takeSnapshot(*edit));
  const std::string text(plainCopy.begin(), plainCopy.end());
  EXPECT_EQ(text.find("groove"), std::string::npos);

  edit->editorGroove = sampleGroove();
  edit->storeButton.click();
  edit->slotButton[3].click();
  edit->editorGroove.channels[4].swing = 62;
  const EditorSnapshot snapshot = takeSnapshot(*edit);
  const Parsed<EditorSnapshot> back = decodeRecoveryFile(encodeRecoveryFile(snapshot));
  ASSERT_TRUE(back.value) << back.error;
  EXPECT_EQ(back.value->groove, snapshot.groove);
  ASSERT_TRUE(back.value->slotGrooves);
  EXPECT_EQ(*back.value->slotGrooves, *snapshot.slotGrooves);
  EXPECT_EQ((*back.value->slotGrooves)[3], sampleGroove());
}

}  // namespace
}  // namespace ry::test
