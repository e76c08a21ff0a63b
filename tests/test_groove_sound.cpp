// The groove as it is heard: every hit of a swung or humanized channel sounds, even one that falls
// while the channel's last hit still rings; a song's recall and its end cut nothing; swing counts
// on the drummer's scale and accents go up as well as down.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <sndfile.h>

#include <filesystem>

#include "app/beat/BeatPublisher.h"
#include "app/groove/GrooveCommands.h"
#include "cli/CommandLine.h"
#include "export/MidiExport.h"
#include "export/MixExport.h"
#include "files/GrooveText.h"
#include "sequencer/Groove.h"
#include "support/EditFixture.h"
#include "support/TempDir.h"

namespace ry::test {
namespace {

constexpr int kRate = 48000;
constexpr int kHat = 8;  // the closed hat's kit place

std::vector<float> mixOf(const BeatSource& beat, ExportSource source = ExportSource::kPattern) {
  ExportChoices choices;
  choices.source = source;
  choices.rate = kRate;
  std::vector<float> out;
  renderMix(beat, choices, [&out](const float* stereo, int frames) {
    out.insert(out.end(), stereo, stereo + 2 * frames);
    return true;
  });
  return out;
}

// The first frame, as an index into the interleaved samples, where either side is not silent.
std::size_t onsetOf(const std::vector<float>& stereo) {
  std::size_t i = 0;
  while (i + 1 < stereo.size() && stereo[i] == 0.0f && stereo[i + 1] == 0.0f) i += 2;
  return i;
}

// Where a hit should sound and how loud, against the sound of one plain hit.
struct ExpectedHit {
  std::int64_t frame;
  float level;
};

// A hit is heard when, once a retriggered sound's fade is over, the mix from its frame on is the
// channel's sound from its beginning at the hit's level, up to the next hit. A hit the channel
// ignored leaves the old sound there instead, a cut one silence.
int hitsHeard(const std::vector<float>& mix, const std::vector<float>& solo,
              const std::vector<ExpectedHit>& hits) {
  const std::int64_t fade = kRate * 3 / 1000;
  int heard = 0;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const std::int64_t from = hits[i].frame + fade;
    std::int64_t to = hits[i].frame + fade + 400;
    if (i + 1 < hits.size()) to = std::min(to, hits[i + 1].frame);
    bool same = to - from >= 32;
    for (std::int64_t f = from; same && f < to; ++f) {
      const auto j = static_cast<std::size_t>(2 * (f - hits[i].frame));
      const auto k = static_cast<std::size_t>(2 * f);
      const float want = j < solo.size() ? hits[i].level * solo[j] : 0.0f;
      const float got = k < mix.size() ? mix[k] : 0.0f;
      same = std::fabs(got - want) <= 1e-5f;
    }
    // The sound must be there at all: a silent stretch matches a silent sound too.
    float loudest = 0;
    for (std::int64_t f = from; f < to; ++f) {
      const auto k = static_cast<std::size_t>(2 * f);
      if (k < mix.size()) loudest = std::max(loudest, std::fabs(mix[k]));
    }
    if (same && loudest > 1e-3f) ++heard;
  }
  return heard;
}

class GrooveSoundTest : public EditFixture {
 protected:
  // The closed hat on every step of channel 0 at `pitch`, at 200 BPM (150 ms a step).
  void hatsEveryStep(int pitch) {
    edit->soundChooser[0].setListIndex(kHat);
    edit->tempoSlider.setValue(350);
    std::vector<int> all;
    edit->channelSwitch[0].setValue(1);
    for (int s = 0; s < kSteps; ++s)
      edit->grid.toggleStep(0, static_cast<std::int16_t>(150 * s + 75), s);
    edit->pitchSlider[0].setValue(pitch);
  }

  // One plain hit of channel 0 as the beat would sound it.
  std::vector<float> soloHit() {
    BeatSource beat = beatOf(*edit);
    beat.state.groove = Groove{};
    for (int s = 1; s < kSteps; ++s) beat.state.channels[0].stepOn[s] = 0;
    return mixOf(beat);
  }

  std::vector<ExpectedHit> expectedHits(const Groove& groove, int steps, int stepTicks) {
    std::vector<ExpectedHit> hits;
    const std::int64_t stepFrames = std::int64_t{stepTicks} * kRate / 1000;
    for (int k = 0; k < steps; ++k) {
      const GrooveHit hit = grooveHit(groove, k, 0, k % kSteps, stepTicks);
      hits.push_back(
          {k * stepFrames + delayFrames(hit.delay, stepTicks, kRate), velocityGain(hit.velocity)});
    }
    return hits;
  }
};

struct HeardCase {
  int swing;
  int humanizeMs;
  int humanizeLevel;
  int pitch;  // 7500: the hat as long as ever; lower: it rings through the next step
};

class EveryHitHeard : public GrooveSoundTest, public ::testing::WithParamInterface<HeardCase> {};

// 200 BPM, the hat on all 32 steps: every hit is heard at any swing and humanize, also when the hat
// is pitched down so far that each hit still rings when the next comes.
TEST_P(EveryHitHeard, InTheMix) {
  const HeardCase& hc = GetParam();
  hatsEveryStep(hc.pitch);
  const std::vector<float> solo = soloHit();
  edit->grooves.setSwing(0, hc.swing, SwingUnit::kEighths);
  edit->grooves.setHumanize(0, hc.humanizeMs, hc.humanizeLevel);
  const std::vector<float> mix = mixOf(beatOf(*edit));
  const auto hits = expectedHits(edit->editorGroove, kSteps, 150);
  EXPECT_EQ(hitsHeard(mix, solo, hits), kSteps)
      << "swing " << hc.swing << ", humanize " << hc.humanizeMs << " ms " << hc.humanizeLevel
      << " %, pitch " << hc.pitch;
}

INSTANTIATE_TEST_SUITE_P(GrooveSound, EveryHitHeard,
                         ::testing::Values(HeardCase{50, 0, 0, 7500}, HeardCase{66, 0, 0, 7500},
                                           HeardCase{75, 0, 0, 7500}, HeardCase{75, 30, 0, 7500},
                                           HeardCase{66, 30, 50, 7500}, HeardCase{58, 10, 20, 7500},
                                           HeardCase{66, 0, 0, 2500}, HeardCase{75, 30, 50, 2500},
                                           HeardCase{50, 20, 0, 2000}));

// Without a groove a channel keeps what it plays to its end, as it always did: steps closer than
// the sound neither restart nor add to it.
TEST_F(GrooveSoundTest, PlainChannelLetsItsSoundRingThroughTheNextStep) {
  hatsEveryStep(2500);  // each hit outlasts its step
  const std::vector<float> solo = soloHit();
  BeatSource beat = beatOf(*edit);
  for (int s = 2; s < kSteps; ++s) beat.state.channels[0].stepOn[s] = 0;
  const std::vector<float> mix = mixOf(beat);
  ASSERT_GE(mix.size(), solo.size());
  for (std::size_t i = 0; i < solo.size(); ++i) ASSERT_EQ(mix[i], solo[i]) << "sample " << i;
}

// A song of A1 and A2, the hat on every step of both: the recall at the end of A1 and the end of
// the song cut nothing (64 of 64 heard), and playback is the export sample for sample, the last
// step's ring included.
TEST_F(GrooveSoundTest, SongKeepsTheLastStepOfEveryPatternInPlaybackAndExport) {
  hatsEveryStep(7500);
  edit->tempoSlider.setValue(250);  // 250 ms a step
  edit->storeButton.click();
  edit->slotButton[0].click();
  edit->storeButton.click();
  edit->slotButton[1].click();
  edit->slotButton[0].click();
  edit->addButton.click();
  edit->slotButton[1].click();
  edit->addButton.click();
  // A recall gives the channel a new voice, told its sliders: the hit as the song plays it.
  edit->slotButton[0].click();
  const std::vector<float> solo = soloHit();
  edit->playModeOption[1].setValue(true);

  const std::vector<float> exported = mixOf(beatOf(*edit), ExportSource::kSong);
  const auto hits = expectedHits(Groove{}, 2 * kSteps, 250);
  EXPECT_EQ(hitsHeard(exported, solo, hits), 2 * kSteps) << "Export Mix";

  edit->playButton.click();
  std::vector<float> played;
  std::vector<float> buffer(2 * kRate / 1000);
  const std::size_t wanted = exported.size() + 2 * std::size_t{kRate};  // and a second's lead
  while (played.size() < wanted) {
    ticks(1);
    engine->renderOffline(buffer.data(), kRate / 1000);
    played.insert(played.end(), buffer.begin(), buffer.end());
  }
  // Playback's first step lies where its first sound starts, less that sound's silent lead.
  const std::size_t onset = onsetOf(played) - onsetOf(exported);
  ASSERT_LT(onset, played.size());
  const std::vector<float> fromOnset(
      played.begin() + static_cast<std::ptrdiff_t>(onset),
      played.begin() + static_cast<std::ptrdiff_t>(onset + exported.size()));
  EXPECT_EQ(hitsHeard(fromOnset, solo, hits), 2 * kSteps) << "playback";
  std::size_t differing = 0;
  for (std::size_t i = 0; i < exported.size(); ++i) differing += fromOnset[i] != exported[i];
  EXPECT_EQ(differing, 0u) << "of " << exported.size() << " samples";
}

// Swing is the swung step's place in its pair: 50 straight, 66 exactly a triplet, 75 dotted; the
// mix and the MIDI file put it there.
struct SwingCase {
  int swing;
  SwingUnit unit;
  int step;
  int delay;  // in 1/240 of a step
};

TEST(GrooveSwingScale, OffBeatAtItsPlaceInThePair) {
  const SwingCase cases[] = {
      {50, SwingUnit::kEighths, 1, 0},    {58, SwingUnit::kEighths, 1, 38},
      {66, SwingUnit::kEighths, 1, 80},   {66, SwingUnit::kEighths, 2, 0},
      {75, SwingUnit::kEighths, 31, 120}, {66, SwingUnit::kQuarters, 2, 160},
      {75, SwingUnit::kQuarters, 6, 240}, {75, SwingUnit::kQuarters, 1, 0},
  };
  for (const SwingCase& sc : cases) {
    Groove g;
    g.channels[0].swing = static_cast<std::uint8_t>(sc.swing);
    g.channels[0].swingUnit = sc.unit;
    EXPECT_EQ(grooveHit(g, 5, 0, sc.step, 150).delay, sc.delay)
        << "swing " << sc.swing << " step " << sc.step;
  }
}

TEST_F(GrooveSoundTest, TripletSwingInAudioAndMidi) {
  hatsEveryStep(7500);
  const std::vector<float> solo = soloHit();
  std::size_t lead = 0;  // the sound's own first frames may be silent
  while (lead < solo.size() && solo[lead] == 0.0f) lead += 2;
  edit->grooves.setSwing(0, 66, SwingUnit::kEighths);
  // Audio: the off-beat's sound starts two thirds into the beat of 2 x 150 ms.
  const std::vector<float> mix = mixOf(beatOf(*edit));
  std::size_t onset = 2 * 7200;
  while (onset < mix.size() && mix[onset] == 0.0f) onset += 2;
  EXPECT_EQ(static_cast<std::int64_t>((onset - lead) / 2), 14400 * 2 / 3)
      << "frame of the off-beat";
  // MIDI: 240 ticks a step, the off-beat at 2/3 of 480.
  const MidiSong song = collectMidi(beatOf(*edit), ExportChoices{});
  ASSERT_GE(song.notes.size(), 2u);
  EXPECT_EQ(song.notes[1].tick, 320);
}

// A normal step plays exactly as without a groove; an accent is louder, the other levels softer,
// and MIDI says 100 and 127.
TEST(GrooveAccents, NormalIsUnchangedAccentsGoBothWays) {
  EXPECT_EQ(velocityGain(kNormalVelocity), 1.0f);
  Groove g;
  EXPECT_EQ(grooveHit(g, 3, 0, 3, 250).velocity, 100);
  float last = 0;
  for (int level : kAccentOrder) {
    g.channels[0].accent[3] = static_cast<std::uint8_t>(level);
    const float gain = velocityGain(grooveHit(g, 3, 0, 3, 250).velocity);
    EXPECT_GT(gain, last) << "level " << level;
    last = gain;
  }
  EXPECT_GT(last, 1.0f) << "the loudest accent rises above a normal hit";
  // Up and down walk the order and stop at its ends.
  EXPECT_EQ(accentStep(0, 1), 4);
  EXPECT_EQ(accentStep(0, -1), 3);
  EXPECT_EQ(accentStep(4, 1), 4);
  EXPECT_EQ(accentStep(1, -1), 1);
  EXPECT_EQ(accentStep(3, 2), 4);
  EXPECT_EQ(velocityForVolume(0, 100), 100);
  EXPECT_EQ(velocityForVolume(0, 127), 127);
}

// Humanize moves hits both ways in time and level around the step's own.
TEST(GrooveHumanize, SpreadsEarlierAndLaterSofterAndLouder) {
  Groove g;
  g.channels[0].humanizeMs = 20;
  g.channels[0].humanizeVelocity = 30;
  int earlier = 0, later = 0, softer = 0, louder = 0;
  const int most = (20 * kGrooveTicksPerStep + 125) / 250;
  for (int k = 1; k < 400; ++k) {
    const GrooveHit hit = grooveHit(g, k, 0, k % kSteps, 250);
    ASSERT_LE(std::abs(hit.delay), most);
    earlier += hit.delay < 0;
    later += hit.delay > 0;
    softer += hit.velocity < kNormalVelocity;
    louder += hit.velocity > kNormalVelocity;
  }
  EXPECT_GT(earlier, 100);
  EXPECT_GT(later, 100);
  EXPECT_GT(softer, 100);
  EXPECT_GT(louder, 100);
  EXPECT_GE(grooveHit(g, 0, 0, 0, 250).delay, 0) << "the run's first step has nothing before it";
}

// Grooves saved before the drummer's scale keep their timing and loudness when read back.
TEST(GrooveLinesScale, OlderLinesAreConverted) {
  const std::vector<std::string> old = {"seed 3", "swing 1 32 8ths", "swing 2 50 4ths",
                                        "accents 1 41204120412041204120412041204120"};
  const GrooveParse parsed = parseGrooveLines(old, 0, old.size());
  ASSERT_TRUE(parsed.groove) << parsed.error;
  const Groove& g = *parsed.groove;
  EXPECT_EQ(g.channels[0].swing, 66);
  EXPECT_EQ(g.channels[1].swing, 75);
  EXPECT_EQ(g.channels[0].accent[0], 0) << "the old loudest level was the normal one";
  EXPECT_EQ(g.channels[0].accent[1], 1);
  EXPECT_EQ(g.channels[0].accent[2], 2);
  // Written again, the lines say their scale and read back the same.
  const std::vector<std::string> lines = grooveLines(g);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], kGrooveScaleLine);
  const GrooveParse again = parseGrooveLines(lines, 0, lines.size());
  ASSERT_TRUE(again.groove) << again.error;
  EXPECT_EQ(*again.groove, g);
  // On the new scale, swing below straight is refused.
  const std::vector<std::string> bad = {kGrooveScaleLine, "swing 1 40 8ths"};
  EXPECT_FALSE(parseGrooveLines(bad, 0, bad.size()).groove);
}

// The window and `rytmora render` play the same file alike: opened in a started window and
// played, and rendered at the same rate, it is the same mix sample for sample (the same pitch:
// the channels' voices at the sounds' own rate while the pitch sliders stand at 7500).
TEST_F(GrooveSoundTest, WindowAndRenderPlayAFileAlike) {
  const std::filesystem::path dir = freshTestFolder("rytmora-groove-sound");
  const std::string file = (dir / "beat.drm").string();
  channelWithSteps(2, {0, 2, 4, 6, 9, 13});  // the closed hat, its default sound
  channelWithSteps(1, {0, 8});
  // Levels that keep the sum below full scale, where playback clamps and the file does not.
  edit->volumeSlider[1].setValue(-900);
  edit->volumeSlider[2].setValue(-600);
  edit->panSlider[2].setValue(3000);
  ASSERT_TRUE(edit->files.writePattern(file));

  // A window just started opens it and plays.
  edit.reset();
  engine = AudioEngine::offline(kRate);
  edit = std::make_unique<Edit>(platform, *engine);
  edit->shell.startUp();
  ASSERT_TRUE(edit->files.readPattern(file));
  edit->playButton.click();
  std::vector<float> played;
  std::vector<float> buffer(2 * kRate / 1000);
  while (played.size() < 2 * std::size_t{kRate} * 10) {
    ticks(1);
    engine->renderOffline(buffer.data(), kRate / 1000);
    played.insert(played.end(), buffer.begin(), buffer.end());
  }

  RenderRequest request;
  request.input = file;
  request.output = (dir / "beat.wav").string();
  request.choices.rate = kRate;
  request.choices.format = SampleFormat::kWavFloat;
  std::ostringstream err;
  ASSERT_EQ(runRender(request, err, false), 0) << err.str();
  SF_INFO info{};
  SNDFILE* sf = sf_open(request.output.c_str(), SFM_READ, &info);
  ASSERT_NE(sf, nullptr);
  std::vector<float> rendered(static_cast<std::size_t>(info.frames * info.channels));
  sf_read_float(sf, rendered.data(), static_cast<sf_count_t>(rendered.size()));
  sf_close(sf);
  std::filesystem::remove_all(dir);

  const std::size_t onset = onsetOf(played) - onsetOf(rendered);
  const std::size_t n = std::min(rendered.size(), 2 * std::size_t{kSteps} * 250 * kRate / 1000);
  ASSERT_GE(played.size(), onset + n);
  std::size_t differing = 0, first = n;
  for (std::size_t i = 0; i < n; ++i) {
    if (played[onset + i] != rendered[i] && first == n) first = i;
    differing += played[onset + i] != rendered[i];
  }
  EXPECT_EQ(differing, 0u) << "of " << n << " samples, the first at frame " << first / 2 << ": "
                           << (first < n ? played[onset + first] : 0.0f) << " against "
                           << (first < n ? rendered[first] : 0.0f);
}

}  // namespace
}  // namespace ry::test
