// A user kit's instruments as a drummer plays them: the layer each hit's velocity chooses and its
// level, round-robin and random turns drawn alike wherever the beat plays, the sample's own pitch
// at the channel's default, Hydrogen's layers read from real kits, a missing sample that silences
// only what names it, and a sample named twice read once.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "files/AtomicFile.h"
#include "files/KitLoader.h"
#include "files/KitReaders.h"
#include "sequencer/Groove.h"
#include "sound/FrameTimeline.h"
#include "sound/KitSet.h"
#include "sound/Mixer.h"
#include "sound/StepPlayer.h"
#include "sound/WavFile.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace ry::test {
namespace {

constexpr int kRate = 48000;
constexpr int kGap = 8192;  // frames between hits: longer than any layer here
const fs::path kHydrogenKits = "/usr/share/hydrogen/data/drumkits";

// A layer of `frames` samples all at 0.5, at the mixer's rate: its length tells which layer
// played, its level what the hit's level was.
KitLayer flatLayer(std::size_t frames, float lo, float hi) {
  auto data = std::make_shared<SampleData>();
  data->frames = frames;
  data->padded.assign(frames + 4, 0.0f);
  for (std::size_t i = 0; i < frames; ++i) data->padded[i + 1] = 0.5f;
  KitLayer layer;
  layer.samples = std::move(data);
  layer.rate = kRate;
  layer.minVelocity = lo;
  layer.maxVelocity = hi;
  return layer;
}

std::shared_ptr<const KitSet> kitOf(KitSound sound) {
  auto kit = std::make_shared<KitSet>();
  for (KitSound& s : kit->sounds) s.samples = silentSound();
  sound.samples = sound.layers.front().samples;
  sound.rate = kRate;
  kit->sounds[0] = std::move(sound);
  return kit;
}

struct Heard {
  std::size_t frames = 0;  // how long the sound lasted: which layer
  float level = 0;         // its first frame's left sample over the layer's 0.5
};

// Place 0 of `kit` on channel 0's lane at the default pitch, each hit played alone, as the step
// player or the LV2 plugin drive the lanes.
std::vector<Heard> playHits(const std::shared_ptr<const KitSet>& kit,
                            const std::vector<LaneHit>& hits) {
  Mixer mixer(kRate);
  mixer.setKit(kit);
  FixedRateTimeline timeline(kRate, AudioClock::time_point{});
  mixer.applyWaitingCommands(timeline);
  ChannelLanes& lanes = mixer.channelLanes();
  lanes.newVoice(0, 0);
  lanes.setVoice(0, StereoGain{}, Mixer::stepAt(3 * 7500, kRate));
  std::vector<Heard> heard;
  std::vector<float> out(2 * kGap);
  for (const LaneHit& hit : hits) {
    lanes.playAt(0, mixer.framesRendered(), hit);
    mixer.render(out.data(), kGap, timeline);
    Heard h;
    h.level = out[0] / 0.5f;
    while (h.frames < kGap && out[2 * h.frames] != 0.0f) ++h.frames;
    heard.push_back(h);
  }
  return heard;
}

LaneHit hitAt(int velocity, std::uint32_t number = 0, std::uint64_t draw = 0) {
  LaneHit hit;
  hit.velocity = velocity;
  hit.number = number;
  hit.draw = draw;
  return hit;
}

TEST(KitLayers, TheHitsVelocityChoosesTheLayerAndItsLevelIsLinearTimesTheLayersGain) {
  KitSound sound;
  sound.layers = {flatLayer(1000, 0.0f, 0.25f), flatLayer(2000, 0.25f, 0.6f),
                  flatLayer(3000, 0.6f, 1.0f)};
  sound.layers[1].gain = 0.5f;
  KitSound gapped;
  gapped.layers = {flatLayer(1000, 0.0f, 0.2f), flatLayer(3000, 0.5f, 1.0f)};
  KitSound curved;
  curved.layers = {flatLayer(1000, 0.0f, 1.0f)};
  curved.velocityCurve = {{0.5f, 0.25f}};
  struct Case {
    const char* name;
    const KitSound* sound;
    int velocity;
    std::size_t frames;  // the layer heard
    float level;
  };
  const std::vector<Case> cases = {
      {"softest", &sound, 1, 1000, 1 / 127.0f},
      {"on a shared edge, the first listed", &sound, 25, 1000, 25 / 127.0f},
      {"ghost", &sound, 32, 2000, 0.5f * 32 / 127.0f},
      {"just below the top range", &sound, 76, 2000, 0.5f * 76 / 127.0f},
      {"normal", &sound, 100, 3000, 100 / 127.0f},
      {"loudest", &sound, 127, 3000, 1.0f},
      {"in a gap: the nearest layer", &gapped, 40, 1000, 40 / 127.0f},
      {"the kit's curve", &curved, 64, 1000, 0.25f + 0.75f * (64 / 127.0f - 0.5f) / 0.5f},
      {"below the curve's first point", &curved, 32, 1000, 0.25f * (32 / 127.0f) / 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Heard> heard = playHits(kitOf(*c.sound), {hitAt(c.velocity)});
    EXPECT_EQ(heard[0].frames, c.frames);
    EXPECT_NEAR(heard[0].level, c.level, 1e-5f);
  }
}

// A MIDI note (JACK, the plugin) or a pad plays its kit sound's voice: the same layer by velocity
// as a channel's hit, with the level of that layer.
TEST(KitLayers, AMidiNoteChoosesTheLayerAsAChannelHitDoes) {
  KitSound sound;
  sound.layers = {flatLayer(1000, 0.0f, 0.25f), flatLayer(2000, 0.25f, 0.6f),
                  flatLayer(3000, 0.6f, 1.0f)};
  sound.layers[1].gain = 0.5f;
  sound.layers[2].gain = 0.8f;
  const auto kit = kitOf(sound);
  Mixer mixer(kRate);
  mixer.setKit(kit);
  const KitSound& held = kit->sounds[0];
  const int slot = mixer.attach(held.samples, soundPlacing(held), Mixer::stepAt(kRate, kRate));
  mixer.setVoiceSound(slot, 0);
  mixer.setNoteVoice(36, slot);
  FixedRateTimeline timeline(kRate, AudioClock::time_point{});
  std::vector<float> out(2 * kGap);
  mixer.render(out.data(), kGap, timeline);
  for (const int velocity : {20, 32, 100, 127}) {
    SCOPED_TRACE(velocity);
    ASSERT_TRUE(
        mixer.playNoteAt(36, static_cast<float>(velocity) / 127.0f, mixer.framesRendered()));
    mixer.render(out.data(), kGap, timeline);
    std::size_t frames = 0;
    while (frames < kGap && out[2 * frames] != 0.0f) ++frames;
    const Heard channel = playHits(kit, {hitAt(velocity)})[0];
    EXPECT_EQ(frames, channel.frames);
    EXPECT_NEAR(out[0] / 0.5f, channel.level, 1e-5f);
  }
}

TEST(KitLayers, RoundRobinTakesTurnsAndRandomLayersFollowTheDraw) {
  KitSound robin;
  robin.sequenceLength = 3;
  robin.layers = {flatLayer(1000, 0, 1), flatLayer(2000, 0, 1), flatLayer(3000, 0, 1)};
  for (int i = 0; i < 3; ++i) robin.layers[static_cast<std::size_t>(i)].sequencePosition = i + 1;
  std::vector<LaneHit> hits;
  for (std::uint32_t n = 0; n < 7; ++n) hits.push_back(hitAt(127, n));
  std::vector<std::size_t> turns;
  for (const Heard& h : playHits(kitOf(robin), hits)) turns.push_back(h.frames);
  EXPECT_EQ(turns, (std::vector<std::size_t>{1000, 2000, 3000, 1000, 2000, 3000, 1000}));

  KitSound random;
  random.layers = {flatLayer(1000, 0, 1), flatLayer(2000, 0, 1)};
  random.layers[0].randomHigh = 0.5f;
  random.layers[1].randomLow = 0.5f;
  // The draw's low half chooses: below half the first layer, from half on the second.
  const std::vector<Heard> drawn = playHits(
      kitOf(random),
      {hitAt(127, 0, 0x7fffffffu), hitAt(127, 0, 0x80000000u), hitAt(127, 0, 0xffffffffu)});
  EXPECT_EQ(drawn[0].frames, 1000u);
  EXPECT_EQ(drawn[1].frames, 2000u);
  EXPECT_EQ(drawn[2].frames, 2000u);

  // The groove's rule: the same seed, run step and channel draw the same; others vary.
  Groove groove;
  groove.seed = 7;
  EXPECT_EQ(soundDraw(groove, 5, 2), soundDraw(groove, 5, 2));
  int second = 0;
  for (int step = 0; step < 64; ++step)
    second += static_cast<std::uint32_t>(soundDraw(groove, step, 0)) >= 0x80000000u;
  EXPECT_GT(second, 16);
  EXPECT_LT(second, 48);
}

// What the step player asks of the lanes: each hit as it is told.
class HitLog final : public ChannelLanes {
 public:
  void newVoice(int, int) noexcept override {}
  void setVoice(int, StereoGain, std::uint64_t) noexcept override {}
  void playAt(int c, std::int64_t frame, const LaneHit& hit) noexcept override {
    hits.push_back({c, frame, hit.velocity, hit.number, hit.draw});
  }
  void silence(int) noexcept override {}
  struct Hit {
    int c;
    std::int64_t frame;
    int velocity;
    std::uint32_t number;
    std::uint64_t draw;
    bool operator==(const Hit&) const = default;
  };
  std::vector<Hit> hits;
};

// Two runs of the same beat, rendered in buffers of other sizes (playback's and an export's), ask
// for the same hits: the same turns and draws, whatever ran before.
TEST(KitLayers, PlaybackAndExportAskForTheSameTurnsAndDraws) {
  const auto run = [&](int block, int runs) {
    StepPlayer player(kRate, &Mixer::stepAt);
    HitLog log;
    FixedRateTimeline timeline(kRate, AudioClock::time_point{});
    for (int r = 1; r <= runs; ++r) {
      log.hits.clear();
      const std::int64_t from = r == 1 ? 0 : kRate * 20;
      auto start = std::make_unique<PlaySnapshot>();
      start->kind = PlaySnapshot::Kind::kStart;
      start->run = static_cast<std::uint32_t>(r);
      start->tickZero = AudioClock::time_point{} + std::chrono::seconds(from / kRate);
      PlayChannel& ch = start->state.channels[0];
      ch.active = kTrue;
      for (int s = 0; s < kSteps; s += 2) ch.stepOn[static_cast<std::size_t>(s)] = 1;
      ch.voice.exists = true;
      ch.voice.kit = 0;
      start->state.tickCount = start->state.stepTicks - 1;
      start->state.groove.seed = 99;
      start->state.groove.channels[0].humanizeVelocity = 40;
      player.publish(std::move(start));
      for (std::int64_t f = from; f < from + kRate * 9; f += block) {
        player.beginBuffer(f, timeline, log);
        for (std::int64_t pos = f; pos < f + block;) {
          player.runUntil(pos, log);
          pos = std::min(f + block, player.nextWorkFrame());
        }
      }
    }
    for (HitLog::Hit& h : log.hits) h.frame = 0;  // runs start at other frames
    log.hits.resize(std::min<std::size_t>(log.hits.size(), 16));
    return log.hits;
  };
  const auto once = run(256, 1);
  ASSERT_EQ(once.size(), 16u);
  EXPECT_EQ(run(1000, 2), once) << "a second run counts its turns from the start again";
  for (std::size_t i = 0; i < once.size(); ++i) EXPECT_EQ(once[i].number, i);
}

// A mono 16-bit WAV of a sine at `hz`, `seconds` long, at `rate`.
void writeSine(const fs::path& path, double hz, double seconds, int rate) {
  std::vector<std::uint8_t> data(static_cast<std::size_t>(seconds * rate) * 2);
  for (std::size_t i = 0; i < data.size() / 2; ++i) {
    const auto v = static_cast<std::int16_t>(16000 * std::sin(2 * M_PI * hz * i / rate));
    data[2 * i] = static_cast<std::uint8_t>(v & 0xff);
    data[2 * i + 1] = static_cast<std::uint8_t>((v >> 8) & 0xff);
  }
  std::string why;
  ASSERT_TRUE(writePcmWav(path.string(), {1, rate, 16}, data, &why)) << why;
}

// The frequency of a sine in `s` (mono), from its first to its last upward zero crossing.
double frequencyOf(const std::vector<float>& s, int rate) {
  double first = -1, last = -1;
  int crossings = 0;
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      const double at = static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  return crossings < 2 ? 0 : (crossings - 1) * rate / (last - first);
}

double cents(double hz, double reference) {
  return 1200 * std::log2(hz / reference);
}

class KitFolders : public ::testing::Test {
 protected:
  void SetUp() override { dir = freshTestFolder("rytmora-kit-layers"); }
  void TearDown() override { fs::remove_all(dir); }
  void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  fs::path dir;
};

// The sample's own pitch at the channel's default, the slider's ratio around it, a layer's pitch
// on top: a 441 Hz sine recorded at 44.1 kHz, played on a 48 kHz mixer.
TEST_F(KitFolders, TheDefaultPitchPlaysTheSampleAtItsOwnPitch) {
  writeSine(dir / "sine.wav", 441, 0.5, 44100);
  writeText(dir / "drumkit.xml",
            "<drumkit_info><name>sines</name><instrumentList>"
            "<instrument><name>Plain</name><layer><filename>sine.wav</filename></layer>"
            "</instrument>"
            "<instrument><name>Up</name><layer><filename>sine.wav</filename><pitch>2.88</pitch>"
            "</layer></instrument>"
            "</instrumentList></drumkit_info>");
  const KitLoadResult r = loadKit(dir.string(), kRate);
  ASSERT_TRUE(r.kit) << r.error;
  int plain = -1, up = -1;
  for (int p = 0; p < kKitPlaces; ++p) {
    if (r.kit->sounds[static_cast<std::size_t>(p)].name == "Plain") plain = p;
    if (r.kit->sounds[static_cast<std::size_t>(p)].name == "Up") up = p;
  }
  ASSERT_GE(plain, 0);
  ASSERT_GE(up, 0);
  const auto played = [&](int place, int slider) {
    Mixer mixer(kRate);
    mixer.setKit(r.kit);
    FixedRateTimeline timeline(kRate, AudioClock::time_point{});
    mixer.applyWaitingCommands(timeline);
    mixer.channelLanes().newVoice(0, place);
    mixer.channelLanes().setVoice(0, StereoGain{}, Mixer::stepAt(3 * slider, kRate));
    mixer.channelLanes().playAt(0, 0, hitAt(127));
    std::vector<float> out(2 * kRate / 4), left(kRate / 4);
    mixer.render(out.data(), kRate / 4, timeline);
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = out[2 * i];
    return frequencyOf(left, kRate);
  };
  EXPECT_NEAR(cents(played(plain, 7500), 441), 0.0, 0.5);
  // The slider keeps its meaning: a frequency twice the default's is an octave up.
  EXPECT_NEAR(cents(played(plain, 15000), 441), 1200.0, 0.5);
  EXPECT_NEAR(cents(played(up, 7500), 441), 288.0, 0.5);
}

TEST_F(KitFolders, AMissingSampleSilencesOnlyWhatNamesItAndIsNamedInOneNote) {
  writeSine(dir / "kick.wav", 60, 0.2, 44100);
  writeSine(dir / "tom.wav", 120, 0.2, 44100);
  std::string text = "rytmora-kit 1\nname partly there\n[1]\nname Kick\nfile kick.wav\n";
  for (int p = 2; p <= 8; ++p)
    text += "[" + std::to_string(p) + "]\nname Gone " + std::to_string(p) + "\nfile gone" +
            std::to_string(p) + ".wav\n";
  // The same file on two places: read once, one buffer.
  text += "[9]\nname Tom 1\nfile tom.wav\n[10]\nname Tom 2\nfile ./tom.wav\n";
  writeText(dir / kKitFileName, text);
  const KitLoadResult r = loadKit(dir.string(), kRate);
  ASSERT_TRUE(r.kit) << r.error;
  ASSERT_EQ(r.notes.size(), 1u);
  const std::string& note = r.notes[0];
  EXPECT_NE(note.find("7 samples are silent"), std::string::npos) << note;
  EXPECT_NE(note.find("gone2.wav (missing)"), std::string::npos) << note;
  EXPECT_NE(note.find("and 3 more"), std::string::npos) << note;
  EXPECT_EQ(note.find("kick.wav"), std::string::npos) << note;
  EXPECT_FALSE(r.kit->sounds[0].layers.empty());
  EXPECT_GT(r.kit->sounds[0].samples->length(), 1000u);
  for (int p = 1; p < 8; ++p) {
    const KitSound& gone = r.kit->sounds[static_cast<std::size_t>(p)];
    EXPECT_TRUE(gone.layers.empty());
    EXPECT_EQ(gone.samples->length(), 0u);
    EXPECT_EQ(gone.name, "Gone " + std::to_string(p + 1));
  }
  EXPECT_EQ(r.kit->sounds[8].samples, r.kit->sounds[9].samples);
  EXPECT_EQ(r.kit->sounds[8].layers[0].samples, r.kit->sounds[9].layers[0].samples);

  // Nothing left to play: refused, naming the file.
  fs::remove(dir / "kick.wav");
  fs::remove(dir / "tom.wav");
  const KitLoadResult none = loadKit(dir.string(), kRate);
  EXPECT_FALSE(none.kit);
  EXPECT_NE(none.error.find("no sample that plays"), std::string::npos) << none.error;
  EXPECT_NE(none.error.find("kick.wav"), std::string::npos) << none.error;
}

class HydrogenLayers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kHydrogenKits / "The Black Pearl 1.0" / "drumkit.xml"))
      GTEST_SKIP() << "the hydrogen-drumkits package is not installed (scripts/install-deps)";
  }
};

TEST_F(HydrogenLayers, EveryLayerPitchAndGroupIsReadFromRealKits) {
  std::string text, why;
  ASSERT_TRUE(readWholeFile((kHydrogenKits / "ColomboAcousticDrumkit" / "drumkit.xml").string(),
                            text, &why));
  const Parsed<KitPlan> colombo = readHydrogenKit(text);
  ASSERT_TRUE(colombo.value) << colombo.error;
  // Only what went where: no layer is left out any more.
  for (const std::string& note : colombo.value->notes)
    EXPECT_EQ(note.find("left out"), std::string::npos) << note;
  std::map<std::string, float> tomCents;
  for (const KitPlace& p : colombo.value->places) {
    if (p.filled && p.name.starts_with("tomhi")) tomCents[p.name] = p.layers.at(0).pitchCents;
  }
  EXPECT_FLOAT_EQ(tomCents["tomhi3"], 288.0f);
  EXPECT_FLOAT_EQ(tomCents["tomhi4"], 480.0f);

  ASSERT_TRUE(
      readWholeFile((kHydrogenKits / "The Black Pearl 1.0" / "drumkit.xml").string(), text, &why));
  const Parsed<KitPlan> pearl = readHydrogenKit(text);
  ASSERT_TRUE(pearl.value) << pearl.error;
  const KitPlace& kick = pearl.value->places[0];
  EXPECT_EQ(kick.name, "Pearl Kick");
  ASSERT_EQ(kick.layers.size(), 5u);
  EXPECT_EQ(kick.layers[1].file, "PearlKick-Soft.wav");
  EXPECT_FLOAT_EQ(kick.layers[1].minVelocity, 0.202899f);
  EXPECT_FLOAT_EQ(kick.layers[1].maxVelocity, 0.376812f);
  // Every instrument of this kit gives note 60: that is no note of its own.
  EXPECT_EQ(kick.midiNote, -1);
  EXPECT_EQ(kick.chokeGroup, 0);
  EXPECT_FALSE(kick.stopNote);

  // The later form's names and a component's gain.
  const Parsed<KitPlan> later = readHydrogenKit(
      "<drumkit_info><name>n</name><instrumentList><instrument><name>Open Hat</name>"
      "<random_pitch_factor>0.5</random_pitch_factor><mute_group>0</mute_group>"
      "<stop_note>true</stop_note><midiOutNote>46</midiOutNote>"
      "<instrumentComponent><gain>0.5</gain><layer><filename>a.wav</filename><min>0</min>"
      "<max>0.5</max><gain>0.8</gain><pitch>-3</pitch></layer><layer><filename>b.wav</filename>"
      "<min>0.5</min><max>1</max></layer></instrumentComponent></instrument></instrumentList>"
      "</drumkit_info>");
  ASSERT_TRUE(later.value) << later.error;
  const KitPlace* hat = nullptr;
  for (const KitPlace& p : later.value->places) {
    if (p.filled) hat = &p;
  }
  ASSERT_TRUE(hat);
  EXPECT_FLOAT_EQ(hat->randomPitchCents, 50.0f);
  EXPECT_EQ(hat->chokeGroup, 1);
  EXPECT_TRUE(hat->stopNote);
  EXPECT_EQ(hat->midiNote, 46);
  ASSERT_EQ(hat->layers.size(), 2u);
  EXPECT_FLOAT_EQ(hat->layers[0].gain, 0.4f);
  EXPECT_FLOAT_EQ(hat->layers[0].pitchCents, -300.0f);
  EXPECT_FLOAT_EQ(hat->layers[1].gain, 0.5f);
}

// A ghost note (velocity 32) on The Black Pearl's kick plays its soft sample at 32/127 of the
// layer's level, in an export as on the lanes.
TEST_F(HydrogenLayers, AGhostNoteOnARealKickPlaysItsSoftLayerAtALinearLevel) {
  const KitLoadResult r = loadKit((kHydrogenKits / "The Black Pearl 1.0").string(), kRate);
  ASSERT_TRUE(r.kit) << r.error;
  const KitSound& kick = r.kit->sounds[0];
  ASSERT_EQ(kick.layers.size(), 5u);
  EXPECT_EQ(fs::path(kick.source).filename(), "PearlKick-Hardest.wav") << "the loudest stands in";
  const std::size_t soft = 1;
  EXPECT_EQ(fs::path(kick.layers[soft].source).filename(), "PearlKick-Soft.wav");

  const std::vector<Heard> heard = playHits(r.kit, {hitAt(32), hitAt(127)});
  // The soft layer's first frames, times the hit's linear level and the kick's gain.
  const SampleData& softSamples = *kick.layers[soft].samples;
  const SampleData& hardest = *kick.samples;
  Mixer mixer(kRate);
  mixer.setKit(r.kit);
  FixedRateTimeline timeline(kRate, AudioClock::time_point{});
  mixer.applyWaitingCommands(timeline);
  mixer.channelLanes().newVoice(0, 0);
  mixer.channelLanes().setVoice(0, StereoGain{}, Mixer::stepAt(3 * 7500, kRate));
  mixer.channelLanes().playAt(0, 0, hitAt(32));
  std::vector<float> out(2 * 4800);
  mixer.render(out.data(), 4800, timeline);
  double outPeak = 0, softPeak = 0, hardPeak = 0;
  for (std::size_t i = 0; i < 4800; ++i) {
    outPeak = std::max(outPeak, std::abs(double(out[2 * i])));
    softPeak = std::max(softPeak, std::abs(double(softSamples.firstSample()[i])));
    hardPeak = std::max(hardPeak, std::abs(double(hardest.firstSample()[i])));
  }
  const double expected = softPeak * 32 / 127 * kick.layers[soft].gain * placingOf(kick.pan).left;
  EXPECT_NEAR(20 * std::log10(outPeak / expected), 0.0, 1.0);
  EXPECT_LT(20 * std::log10(outPeak / hardPeak), -6.0);
  EXPECT_EQ(heard[0].frames, std::min<std::size_t>(kGap, softSamples.length()));
}

TEST_F(HydrogenLayers, TheKitMissingACowbellSampleLoadsAndSaysSo) {
  const KitLoadResult r = loadKit((kHydrogenKits / "Millo_MultiLayered2").string(), kRate);
  ASSERT_TRUE(r.kit) << r.error;
  ASSERT_FALSE(r.notes.empty());
  EXPECT_NE(r.notes.back().find("silent, the rest of the kit plays"), std::string::npos)
      << r.notes.back();
  int layers = 0;
  for (const KitSound& s : r.kit->sounds) layers += static_cast<int>(s.layers.size());
  EXPECT_GT(layers, 21);
}

}  // namespace
}  // namespace ry::test
