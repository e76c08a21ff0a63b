// Export Mix and Export MIDI through the window: the exported mix is what playback produces, the
// window is left as it was, the formats, dither, clipping, cancel and failure.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <vector>

#include "app/beat/BeatPublisher.h"
#include "export/MidiExport.h"
#include "export/MixExport.h"
#include "export/SoundFileWriter.h"
#include "files/AtomicFile.h"
#include "support/EditFixture.h"
#include "support/TempDir.h"

namespace ry::test {
namespace {

struct SoundFile {
  int channels = 0;
  int rate = 0;
  int format = 0;
  std::vector<float> samples;  // interleaved, as libsndfile reads them (full scale = 1)
};

SoundFile readSound(const std::string& path) {
  SoundFile f;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return f;
  f.channels = info.channels;
  f.rate = info.samplerate;
  f.format = info.format;
  f.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
  sf_read_float(file, f.samples.data(), static_cast<sf_count_t>(f.samples.size()));
  sf_close(file);
  return f;
}

std::vector<short> readShorts(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  std::vector<short> out(static_cast<std::size_t>(info.frames * info.channels));
  if (file) {
    sf_read_short(file, out.data(), static_cast<sf_count_t>(out.size()));
    sf_close(file);
  }
  return out;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int filesIn(const std::string& folder) {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

// First frame at or after `from` where either side is not silent.
std::int64_t onsetFrom(const std::vector<float>& stereo, std::int64_t from) {
  for (auto i = static_cast<std::size_t>(2 * from); i < stereo.size(); ++i) {
    if (std::fabs(stereo[i]) > 1e-6f) return static_cast<std::int64_t>(i / 2);
  }
  return -1;
}

// A fresh folder for the test's files.
struct Folder {
  std::filesystem::path root = freshTestFolder("rytmora-export");
  std::string path(const std::string& name) const { return (root / name).string(); }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

ExportChoices floatAt(int rate, ExportSource source = ExportSource::kPattern, int loops = 1) {
  ExportChoices c;
  c.source = source;
  c.loops = loops;
  c.format = SampleFormat::kWavFloat;
  c.rate = rate;
  return c;
}

class ExportTest : public EditFixture {
 protected:
  // The File menu's Export Mix... with the dialog answered by `choices` and the save dialog by
  // `path`.
  void exportMix(const ExportChoices& choices, const std::string& path) {
    platform.exportAnswer = [choices](ExportChoices& c) { c = choices; };
    platform.saveAnswers.push_back(path);
    edit->exportMixItem.userClick();
  }

  void setSliders(int c, int volume, int pan, int pitch) {
    edit->volumeSlider[c].setValue(volume);
    edit->panSlider[c].setValue(pan);
    edit->pitchSlider[c].setValue(pitch);
  }

  // A beat without steps 0..3, so that a second pass of playback adds nothing while the first
  // pass's last crash still rings; levels low enough that nothing reaches full scale.
  void quietBeat() {
    channelWithSteps(0, {4, 12, 20, 28});      // Snare 2
    channelWithSteps(1, {6, 14, 22, 26, 30});  // Kick 1
    channelWithSteps(7, {31});                 // Crash, ringing past the end
    setSliders(0, -600, -6000, 7000);
    setSliders(1, -800, 4000, 5000);
    edit->volumeSlider[7].setValue(-900);
  }

  // Exports the beat as a float mix at the engine's rate, then plays it through the window's
  // engine tick by tick: the two must agree sample for sample from the first step's frame on.
  void expectExportIsPlayback() {
    const int rate = engine->deviceRate();
    exportMix(floatAt(rate), dir.path("mix.wav"));
    const SoundFile exported = readSound(dir.path("mix.wav"));
    ASSERT_EQ(exported.channels, 2);
    ASSERT_EQ(exported.rate, rate);
    const auto exportedFrames = static_cast<std::int64_t>(exported.samples.size() / 2);
    const std::int64_t patternFrames = std::int64_t{32} * 250 * rate / 1000;
    ASSERT_GE(onsetFrom(exported.samples, patternFrames), patternFrames)
        << "the crash on the last step rings past the end of the pattern";

    // Playback: Play, then one tick and one millisecond of output at a time.
    edit->playButton.click();
    std::vector<float> played;
    const int framesPerTick = rate / 1000;
    std::vector<float> buffer(2 * static_cast<std::size_t>(framesPerTick));
    const std::int64_t firstStepFrame =
        std::int64_t{250 + 30} * framesPerTick;  // tick 250 + latency
    while (static_cast<std::int64_t>(played.size() / 2) < firstStepFrame + exportedFrames) {
      ticks(1);
      engine->renderOffline(buffer.data(), framesPerTick);
      played.insert(played.end(), buffer.begin(), buffer.end());
    }
    ASSERT_EQ(onsetFrom(played, 0), onsetFrom(exported.samples, 0) + firstStepFrame);
    std::int64_t differing = 0;
    for (std::size_t i = 0; i < exported.samples.size(); ++i) {
      if (exported.samples[i] != played[2 * firstStepFrame + i]) ++differing;
    }
    EXPECT_EQ(differing, 0) << "of " << exported.samples.size() << " samples";
  }

  Folder dir;
};

TEST_F(ExportTest, MenuHasBothExportsRightAfterRenderPattern) {
  std::vector<std::string> captions;
  for (MenuItem* item : edit->fileMenu.items()) captions.push_back(item->caption());
  const std::vector<std::string> expected = {"Initialize...",
                                             "-",
                                             "Open Pattern",
                                             "Open Song",
                                             "Open Recent",
                                             "Save Pattern As...",
                                             "Save Song As...",
                                             "Open Project...",
                                             "Save Project As...",
                                             "-",
                                             "Save Wave As...",
                                             "Render Pattern...",
                                             "Export Mix...",
                                             "Export MIDI...",
                                             "Recover Last Session",
                                             "-",
                                             "Exit"};
  EXPECT_EQ(captions, expected);
}

// The export is what playback produces: the window plays the pattern through the offline engine
// tick by tick, buffer by buffer, and the exported float mix equals that output sample for sample
// from the frame where step 0 sounds, ringing tail included.
TEST_F(ExportTest, MixIsPlaybackSampleForSample) {
  quietBeat();
  expectExportIsPlayback();
}

// The same with a groove on every kind of rule: swing (a swung step's sound starts on its own
// frame, inside a span between ticks), accents, chances and humanize drawn from the seed.
TEST_F(ExportTest, MixWithGrooveIsPlaybackSampleForSample) {
  quietBeat();
  edit->grooves.setSwing(0, 75, SwingUnit::kEighths);
  edit->grooves.accentEvery(0, 4);
  edit->grooves.setSwing(1, 68, SwingUnit::kQuarters);
  edit->grooves.setHumanize(1, 9, 25);
  for (int j = 0; j < kSteps; ++j) edit->grooves.setProbability(1, j, 60);
  edit->grooves.setSeed(77);
  expectExportIsPlayback();
}

struct WindowState {
  std::array<Channel, kChannels> channels;
  std::array<PatternSlot, kSlots> slots;
  std::vector<std::string> songList;
  int songIndex;
  std::vector<int> sliders;
  std::vector<int> choosers;
  std::int32_t tickCount, stepIndex;
  std::int16_t songPosition, stepTicks, currentSlot;
  std::string playCaption, patternName;
  std::vector<int> playCalls;
  bool playModeSong;

  static WindowState of(Edit& e) {
    WindowState s;
    s.channels = e.channels;
    s.slots = e.patternSlots;
    s.songList = e.songList.items();
    s.songIndex = e.songList.listIndex();
    for (int c = 0; c < kChannels; ++c) {
      s.sliders.insert(s.sliders.end(), {e.volumeSlider[c].value(), e.panSlider[c].value(),
                                         e.pitchSlider[c].value(), e.channelSwitch[c].value()});
      s.choosers.push_back(e.soundChooser[c].listIndex());
      s.playCalls.push_back(e.channelVoices[c]->playCalls());
    }
    s.sliders.push_back(e.tempoSlider.value());
    s.tickCount = e.tickCount;
    s.stepIndex = e.stepIndex;
    s.songPosition = e.songPosition;
    s.stepTicks = e.stepTicks;
    s.currentSlot = e.currentSlot;
    s.playCaption = e.playButton.caption();
    s.patternName = e.patternNameBox.text();
    s.playModeSong = e.playModeOption[1].value();
    return s;
  }
};

void expectSame(const WindowState& a, const WindowState& b) {
  for (int c = 0; c < kChannels; ++c) {
    EXPECT_EQ(a.channels[c].stepOn, b.channels[c].stepOn) << "channel " << c;
    EXPECT_EQ(a.channels[c].active, b.channels[c].active) << "channel " << c;
    EXPECT_EQ(a.channels[c].soundIndex, b.channels[c].soundIndex) << "channel " << c;
  }
  for (int s = 0; s < kSlots; ++s) {
    EXPECT_EQ(a.slots[s].stepOn, b.slots[s].stepOn) << "slot " << s;
    EXPECT_EQ(a.slots[s].stored, b.slots[s].stored) << "slot " << s;
    EXPECT_EQ(a.slots[s].volume, b.slots[s].volume) << "slot " << s;
    EXPECT_EQ(a.slots[s].tempoSlider, b.slots[s].tempoSlider) << "slot " << s;
  }
  EXPECT_EQ(a.songList, b.songList);
  EXPECT_EQ(a.songIndex, b.songIndex);
  EXPECT_EQ(a.sliders, b.sliders);
  EXPECT_EQ(a.choosers, b.choosers);
  EXPECT_EQ(a.tickCount, b.tickCount);
  EXPECT_EQ(a.stepIndex, b.stepIndex);
  EXPECT_EQ(a.songPosition, b.songPosition);
  EXPECT_EQ(a.stepTicks, b.stepTicks);
  EXPECT_EQ(a.currentSlot, b.currentSlot);
  EXPECT_EQ(a.playCaption, b.playCaption);
  EXPECT_EQ(a.patternName, b.patternName);
  EXPECT_EQ(a.playCalls, b.playCalls) << "the window's own voices were played";
  EXPECT_EQ(a.playModeSong, b.playModeSong);
}

// Two stored patterns at different tempos, the list A1, A2, A1: the song export plays each entry
// for 32 of its own steps, recalling the slot at each change, and leaves the window as it was.
TEST_F(ExportTest, SongFollowsTheListAndLeavesTheWindowAlone) {
  channelWithSteps(1, {0});  // Kick 1 on step 0
  edit->storeButton.click();
  edit->slotButton[0].click();
  edit->addButton.click();
  edit->grid.clearGrid();
  channelWithSteps(1, {});
  channelWithSteps(0, {0});         // Snare 2 on step 0, faster
  edit->tempoSlider.setValue(300);  // 200 ms a step
  edit->storeButton.click();
  edit->slotButton[1].click();
  edit->addButton.click();
  edit->slotButton[0].click();  // recall A1
  edit->addButton.click();
  edit->playModeOption[1].setValue(true);
  edit->playButton.click();
  ticks(3);  // some clock state that must survive
  const WindowState before = WindowState::of(*edit);

  const int rate = 48000;
  exportMix(floatAt(rate, ExportSource::kSong), dir.path("song.wav"));
  expectSame(before, WindowState::of(*edit));

  const SoundFile song = readSound(dir.path("song.wav"));
  ASSERT_EQ(song.rate, rate);
  // Entry starts: A1 32 x 250 ms, A2 32 x 200 ms, then A1 again.
  const std::int64_t starts[] = {0, 32 * 250 * 48, 32 * 250 * 48 + 32 * 200 * 48};
  for (std::int64_t start : starts) {
    const std::int64_t onset = onsetFrom(song.samples, start);
    EXPECT_GE(onset, start);
    EXPECT_LE(onset, start + 48) << "the entry starting at frame " << start << " sounds late";
  }
  EXPECT_GE(static_cast<std::int64_t>(song.samples.size() / 2), starts[2] + 32 * 250 * 48);
}

struct FormatCase {
  SampleFormat format;
  int rate;
  int container;
  int subtype;
  float tolerance;  // against the float mix, in full scale
};

class ExportFormatTest : public ExportTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ExportFormatTest, WritesStereoInTheChosenFormatAndRate) {
  const FormatCase& fc = GetParam();
  quietBeat();
  ExportChoices choices = floatAt(fc.rate);
  exportMix(choices, dir.path("reference"));
  choices.format = fc.format;
  exportMix(choices, dir.path("out"));
  const std::string extension = formatInfo(fc.format).extension;
  const SoundFile reference = readSound(dir.path("reference.wav"));
  const SoundFile out = readSound(dir.path("out" + extension));
  EXPECT_EQ(out.channels, 2);
  EXPECT_EQ(out.rate, fc.rate);
  EXPECT_EQ(out.format & SF_FORMAT_TYPEMASK, fc.container);
  EXPECT_EQ(out.format & SF_FORMAT_SUBMASK, fc.subtype);
  ASSERT_EQ(out.samples.size(), reference.samples.size());
  float worst = 0;
  for (std::size_t i = 0; i < out.samples.size(); ++i) {
    worst = std::max(worst, std::fabs(out.samples[i] - reference.samples[i]));
  }
  EXPECT_LE(worst, fc.tolerance);
  ASSERT_EQ(platform.messages.size(), 2u);
  EXPECT_NE(platform.messages[1].find(formatInfo(fc.format).caption), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ExportFormatTest,
    ::testing::Values(
        FormatCase{SampleFormat::kWav16, 44100, SF_FORMAT_WAV, SF_FORMAT_PCM_16, 1.5f / 32768},
        FormatCase{SampleFormat::kWav24, 48000, SF_FORMAT_WAV, SF_FORMAT_PCM_24, 0.5f / 8388608},
        FormatCase{SampleFormat::kWavFloat, 96000, SF_FORMAT_WAV, SF_FORMAT_FLOAT, 0.0f},
        FormatCase{SampleFormat::kFlac16, 48000, SF_FORMAT_FLAC, SF_FORMAT_PCM_16, 1.5f / 32768},
        FormatCase{SampleFormat::kFlac24, 44100, SF_FORMAT_FLAC, SF_FORMAT_PCM_24, 0.5f / 8388608}),
    [](const auto& info) {
      return std::string(formatInfo(info.param.format).key) + "_" + std::to_string(info.param.rate);
    });

// 16-bit output carries triangular dither: the error against the float mix spreads over about
// +-1 LSB with a standard deviation near 0.5 LSB, where plain rounding would give 0.29 and leave
// digital silence exactly zero.
TEST_F(ExportTest, SixteenBitIsDithered) {
  quietBeat();
  exportMix(floatAt(44100), dir.path("reference"));
  ExportChoices choices = floatAt(44100);
  choices.format = SampleFormat::kWav16;
  exportMix(choices, dir.path("dithered"));
  const SoundFile reference = readSound(dir.path("reference.wav"));
  const std::vector<short> q = readShorts(dir.path("dithered.wav"));
  ASSERT_EQ(q.size(), reference.samples.size());
  double sum = 0, squares = 0, worst = 0;
  for (std::size_t i = 0; i < q.size(); ++i) {
    const double e = q[i] - static_cast<double>(reference.samples[i]) * 32768.0;
    sum += e;
    squares += e * e;
    worst = std::max(worst, std::fabs(e));
  }
  const double n = static_cast<double>(q.size());
  const double mean = sum / n;
  const double deviation = std::sqrt(squares / n - mean * mean);
  EXPECT_LT(std::fabs(mean), 0.02);
  EXPECT_GT(deviation, 0.45);
  EXPECT_LT(deviation, 0.55);
  EXPECT_LE(worst, 1.5);
}

struct ClipCase {
  SampleFormat format;
  bool normalise;
};

class ExportClipTest : public ExportTest, public ::testing::WithParamInterface<ClipCase> {};

// Four kicks at full volume on one step go beyond full scale: the closing question gives the peak
// in dBFS; normalising rewrites the file with its peak at -0.1 dBFS, declining keeps the clipped
// (or, in float, the over-full-scale) file.
TEST_P(ExportClipTest, OverFullScaleIsReportedAndCanBeNormalised) {
  for (int c = 0; c < 4; ++c) {
    edit->soundChooser[c].setListIndex(0);  // Kick 1
    channelWithSteps(c, {0, 8});
  }
  platform.yesNoAnswers.push_back(GetParam().normalise);
  ExportChoices choices = floatAt(48000);
  choices.format = GetParam().format;
  exportMix(choices, dir.path("loud"));
  ASSERT_EQ(platform.questions.size(), 1u);
  const std::string& question = platform.questions[0];
  EXPECT_NE(question.find("dBFS"), std::string::npos) << question;
  EXPECT_NE(question.find("Normalise"), std::string::npos) << question;
  EXPECT_TRUE(platform.messages.empty());

  const SoundFile out = readSound(dir.path("loud.wav"));
  float peak = 0;
  for (float v : out.samples) peak = std::max(peak, std::fabs(v));
  const std::size_t plus = question.find('+');
  ASSERT_NE(plus, std::string::npos) << "the peak above full scale is positive: " << question;
  const double reportedDb = std::stod(question.substr(plus));
  if (GetParam().normalise) {
    EXPECT_NEAR(20 * std::log10(peak), -0.1, 0.01);
  } else if (formatInfo(GetParam().format).floating) {
    EXPECT_NEAR(20 * std::log10(peak), reportedDb, 0.05);
  } else {
    EXPECT_GE(peak, 32767.0f / 32768.0f) << "clipped at full scale";
  }
}

INSTANTIATE_TEST_SUITE_P(Clipping, ExportClipTest,
                         ::testing::Values(ClipCase{SampleFormat::kWav16, true},
                                           ClipCase{SampleFormat::kWav16, false},
                                           ClipCase{SampleFormat::kWavFloat, true},
                                           ClipCase{SampleFormat::kWavFloat, false}));

// A cancelled export and a failed one leave no file behind and the existing file as it was.
TEST_F(ExportTest, AnExportNeverWritesOverTheFileTheSessionCameFrom) {
  // Through a symbolic or a hard link, the name chosen may be the pattern file just saved: the
  // export would destroy it.
  Folder folder;
  channelWithSteps(0, {0, 4});
  platform.saveAnswers.push_back(folder.path("beat.drm"));
  edit->savePatternItem.userClick();
  ASSERT_TRUE(std::filesystem::exists(folder.path("beat.drm")));
  std::string saved;
  ASSERT_TRUE(readWholeFile(folder.path("beat.drm"), saved));
  std::filesystem::create_symlink(folder.path("beat.drm"), folder.path("sym.wav"));
  std::filesystem::create_hard_link(folder.path("beat.drm"), folder.path("hard.mid"));
  const struct {
    const char* name;
    bool midi;
  } cases[] = {{"sym.wav", false}, {"hard.mid", true}};
  for (const auto& c : cases) {
    platform.messages.clear();
    platform.exportAnswer = [](ExportChoices&) {};
    platform.saveAnswers.push_back(folder.path(c.name));
    (c.midi ? edit->exportMidiItem : edit->exportMixItem).userClick();
    ASSERT_EQ(platform.messages.size(), 1u) << c.name;
    EXPECT_NE(platform.messages[0].find("would be destroyed"), std::string::npos)
        << platform.messages[0];
    std::string now;
    ASSERT_TRUE(readWholeFile(folder.path("beat.drm"), now));
    EXPECT_EQ(now, saved) << c.name;
  }
  // Another name exports as always.
  platform.messages.clear();
  exportMix(ExportChoices{}, folder.path("other.wav"));
  EXPECT_TRUE(std::filesystem::exists(folder.path("other.wav")));
}

TEST_F(ExportTest, CancelledOrFailedExportLeavesFilesAsTheyWere) {
  quietBeat();
  {
    std::ofstream old(dir.path("keep.wav"), std::ios::binary);
    old << "the earlier export";
  }
  platform.cancelProgressAt = 0.5;
  exportMix(floatAt(48000), dir.path("keep.wav"));
  EXPECT_EQ(slurp(dir.path("keep.wav")), "the earlier export");
  EXPECT_EQ(filesIn(dir.path("")), 1) << "a temporary file was left behind";
  EXPECT_TRUE(platform.messages.empty()) << "a cancel needs no message";
  EXPECT_EQ(platform.progressLog, (std::vector<std::string>{"begin Exporting the mix...", "end"}));

  platform.cancelProgressAt = -1;
  exportMix(floatAt(48000), dir.path("no such folder/mix.wav"));
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].rfind(
                "Could not export the mix \"" + dir.path("no such folder/mix.wav") + "\": ", 0),
            0u)
      << platform.messages[0];
  EXPECT_EQ(filesIn(dir.path("")), 1);
}

// A mix longer than its format can count: a WAV becomes RF64 and says so, a format without such a
// form refuses with a message and leaves no file. Limits are lowered so a short beat reaches them.
struct LimitCase {
  const char* what;
  SampleFormat format;
  SoundFileLimits limits;
  int container;  // 0: refused
};

class ExportLimitTest : public ExportTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(ExportLimitTest, AMixTooLongForAWavIsWrittenAsRf64AndOtherFormatsRefuseIt) {
  const LimitCase& lc = GetParam();
  quietBeat();
  const std::string path = dir.path(std::string("long") + formatInfo(lc.format).extension);
  {
    std::ofstream old(path, std::ios::binary);
    old << "the earlier export";
  }
  ExportChoices choices = floatAt(44100);
  choices.format = lc.format;
  const MixExportResult result = ry::exportMix(beatOf(*edit), choices, path, 1.0f, {}, lc.limits);
  if (lc.container == 0) {
    EXPECT_FALSE(result.written);
    EXPECT_NE(result.error.find("too long"), std::string::npos) << result.error;
    EXPECT_EQ(slurp(path), "the earlier export");
    EXPECT_EQ(filesIn(dir.path("")), 1) << "a temporary file was left behind";
    return;
  }
  ASSERT_TRUE(result.written) << result.error;
  const SoundFile out = readSound(path);
  EXPECT_EQ(out.format & SF_FORMAT_TYPEMASK, lc.container);
  EXPECT_EQ(static_cast<std::int64_t>(out.samples.size()), 2 * result.mix.frames)
      << "the file holds every frame";
  if (lc.container == SF_FORMAT_RF64) {
    EXPECT_NE(result.note.find("RF64"), std::string::npos) << result.note;
  } else {
    EXPECT_EQ(result.note, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ExportLimitTest,
    ::testing::Values(
        LimitCase{"wav16_over", SampleFormat::kWav16, {.wavDataBytes = 65536}, SF_FORMAT_RF64},
        LimitCase{"float_over", SampleFormat::kWavFloat, {.wavDataBytes = 65536}, SF_FORMAT_RF64},
        LimitCase{"wav24_under", SampleFormat::kWav24, {.wavDataBytes = 1u << 30}, SF_FORMAT_WAV},
        LimitCase{"flac_over", SampleFormat::kFlac16, {.flacFrames = 1000}, 0},
        LimitCase{"flac_under", SampleFormat::kFlac24, {.flacFrames = 1u << 30}, SF_FORMAT_FLAC}),
    [](const auto& info) { return std::string(info.param.what); });

// The length a writer was told is only a guide: data beyond what the container can count stops
// the writer with a message instead of wrapping its size fields, and nothing is left behind.
TEST_F(ExportTest, AWriterToldTooShortALengthStopsAtTheLimit) {
  const std::string path = dir.path("short.wav");
  SoundFileWriter writer(path, SampleFormat::kWav16, 44100, 100, {.wavDataBytes = 4000});
  ASSERT_TRUE(writer.ok()) << writer.error();
  const std::vector<float> block(2 * 500, 0.25f);
  EXPECT_TRUE(writer.write(block.data(), 500));  // 2000 bytes
  EXPECT_TRUE(writer.write(block.data(), 500));  // 4000
  EXPECT_FALSE(writer.write(block.data(), 1));
  EXPECT_NE(writer.error().find("too long"), std::string::npos) << writer.error();
  EXPECT_FALSE(writer.commit());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(filesIn(dir.path("")), 0);
}

// While the export works the window's events run: the user may change the pattern or ask for
// another export. Neither reaches the export under way, and the second one is ignored.
TEST_F(ExportTest, WindowEventsDuringAnExportDoNotReachIt) {
  quietBeat();
  exportMix(floatAt(48000), dir.path("calm.wav"));
  int events = 0;
  platform.onDoEvents = [&] {
    if (++events != 10) return;
    edit->volumeSlider[0].setValue(0);
    edit->grid.toggleStep(0, 150 * 4 + 75, 4);  // clears step 4
    edit->exportMixItem.userClick();
  };
  exportMix(floatAt(48000), dir.path("busy.wav"));
  EXPECT_GE(events, 10);
  EXPECT_EQ(platform.shownExportChoices.size(), 2u) << "the export asked during one was shown";
  EXPECT_EQ(slurp(dir.path("busy.wav")), slurp(dir.path("calm.wav")));
  EXPECT_EQ(platform.busyLog, (std::vector<bool>{true, false, true, false}));
}

TEST_F(ExportTest, ChoicesAreRememberedInTheSettingsStore) {
  quietBeat();
  ExportChoices first;
  first.source = ExportSource::kPattern;
  first.loops = 3;
  first.format = SampleFormat::kFlac24;
  first.rate = 96000;
  exportMix(first, dir.path("first"));
  platform.exportAnswer = nullptr;  // the second time the dialog is only looked at
  edit->exportMixItem.userClick();
  edit->exportMidiItem.userClick();
  ASSERT_EQ(platform.shownExportChoices.size(), 3u);
  EXPECT_EQ(platform.exportDialogWithFormat, (std::vector<bool>{true, true, false}));
  for (int shown : {1, 2}) {
    const ExportChoices& c = platform.shownExportChoices[shown];
    EXPECT_EQ(c.loops, 3);
    EXPECT_EQ(c.format, SampleFormat::kFlac24);
    EXPECT_EQ(c.rate, 96000);
  }
  EXPECT_TRUE(std::filesystem::exists(dir.path("first.flac")));
}

TEST(ExportChoicesText, UnreadableSettingsFallBackToDefaults) {
  const ExportChoices d;
  const struct {
    ExportChoiceText text;
    ExportSource source;
    int loops;
    SampleFormat format;
    int rate;
  } cases[] = {
      {{"song", "4", "wav24", "48000"}, ExportSource::kSong, 4, SampleFormat::kWav24, 48000},
      {{"", "", "", ""}, d.source, d.loops, d.format, d.rate},
      {{"tune", "0", "mp3", "22050"}, d.source, d.loops, d.format, d.rate},
      {{"pattern", "1000", "float", "96000x"},
       ExportSource::kPattern,
       d.loops,
       SampleFormat::kWavFloat,
       d.rate},
  };
  for (const auto& c : cases) {
    const ExportChoices got = choicesFromText(c.text);
    EXPECT_EQ(got.source, c.source) << c.text.source;
    EXPECT_EQ(got.loops, c.loops) << c.text.loops;
    EXPECT_EQ(got.format, c.format) << c.text.format;
    EXPECT_EQ(got.rate, c.rate) << c.text.rate;
  }
}

// --- MIDI ---

TEST(MidiNotes, GeneralMidiDrumNotesAndVelocities) {
  const struct {
    int kit;
    int note;
  } notes[] = {{0, 36},  {4, 38},  {8, 42},  {9, 46},  {12, 56}, {13, 49}, {16, 51},
               {17, 54}, {18, 50}, {19, 47}, {20, 43}, {10, 60}, {11, 61}};
  for (const auto& n : notes) EXPECT_EQ(gmDrumNote(n.kit), n.note) << "kit " << n.kit;
  const struct {
    int volume;
    int velocity;
  } velocities[] = {{0, 127}, {-600, 90}, {-1200, 64}, {-3000, 23}, {-10000, 1}};
  for (const auto& v : velocities) {
    EXPECT_EQ(velocityForVolume(v.volume), v.velocity) << "volume " << v.volume;
  }
}

TEST_F(ExportTest, MidiNotesFallOnTheirStepsWithTheChannelsSoundsAndVolumes) {
  channelWithSteps(1, {0, 8, 16, 24});  // Kick 1
  channelWithSteps(2, {2, 3});          // Closed hi-hat
  edit->volumeSlider[2].setValue(-1200);
  ExportChoices choices;
  choices.loops = 2;
  const MidiSong song = collectMidi(beatOf(*edit), choices);
  ASSERT_EQ(song.tempos.size(), 1u);
  EXPECT_EQ(song.tempos[0].tick, 0);
  EXPECT_EQ(song.tempos[0].microsecondsPerQuarter, 500000);  // 250 ms steps: 120 BPM
  EXPECT_EQ(song.endTick, 2 * 32 * 240);
  std::vector<std::tuple<int, std::int64_t, int, int>> got;
  for (const MidiNote& n : song.notes) got.emplace_back(n.track, n.tick, n.note, n.velocity);
  std::vector<std::tuple<int, std::int64_t, int, int>> expected;
  for (int loop = 0; loop < 2; ++loop) {
    const std::int64_t base = loop * 32 * 240;
    for (int s : {0, 8, 16, 24}) expected.emplace_back(1, base + s * 240, 36, 100);
    // A normal hit is velocity 100 at full volume: 50 at -12 dB.
    for (int s : {2, 3}) expected.emplace_back(2, base + s * 240, 42, 50);
  }
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);

  const std::vector<std::uint8_t> file = encodeMidiFile(song);
  ASSERT_GE(file.size(), 14u);
  const std::vector<std::uint8_t> header(file.begin(), file.begin() + 14);
  EXPECT_EQ(header,
            (std::vector<std::uint8_t>{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 9, 1, 0xE0}));
}

TEST_F(ExportTest, MidiSongTakesEachEntrysTempo) {
  channelWithSteps(1, {0});
  edit->storeButton.click();
  edit->slotButton[0].click();
  edit->addButton.click();
  edit->tempoSlider.setValue(300);
  edit->storeButton.click();
  edit->slotButton[1].click();
  edit->addButton.click();
  ExportChoices choices;
  choices.source = ExportSource::kSong;
  const MidiSong song = collectMidi(beatOf(*edit), choices);
  ASSERT_EQ(song.tempos.size(), 2u);
  EXPECT_EQ(song.tempos[0].microsecondsPerQuarter, 500000);
  // The tempo of the second entry rules from the wrap in the first entry's last step on.
  EXPECT_EQ(song.tempos[1].tick, 31 * 240);
  EXPECT_EQ(song.tempos[1].microsecondsPerQuarter, 400000);
  ASSERT_EQ(song.notes.size(), 2u);
  EXPECT_EQ(song.notes[1].tick, 32 * 240);
}

// The MIDI file is written track by track as the song plays, holding nothing of the song: it must
// be the file the notes and tempos collected whole encode to, for a song whose entries change the
// sounds, volumes and tempo; and a cancel leaves no file behind.
TEST_F(ExportTest, MidiWrittenAsItPlaysIsTheFileOfTheWholeSong) {
  channelWithSteps(0, {0, 5, 9});
  channelWithSteps(3, {1, 2, 30, 31});
  edit->volumeSlider[3].setValue(-900);
  edit->storeButton.click();
  edit->slotButton[0].click();
  edit->soundChooser[3].setListIndex(18);
  edit->tempoSlider.setValue(320);
  edit->storeButton.click();
  edit->slotButton[1].click();
  for (int s : {0, 1, 1, 0}) {
    edit->songList.setListIndex(-1);
    edit->slotButton[s].click();
    edit->addButton.click();
  }
  ExportChoices choices;
  choices.source = ExportSource::kSong;
  const std::vector<std::uint8_t> whole = encodeMidiFile(collectMidi(beatOf(*edit), choices));
  std::string why;
  ASSERT_TRUE(ry::exportMidi(beatOf(*edit), choices, dir.path("song.mid"), &why)) << why;
  const std::string written = slurp(dir.path("song.mid"));
  EXPECT_EQ(written, std::string(whole.begin(), whole.end()));
  EXPECT_EQ(filesIn(dir.path("")), 1);

  EXPECT_FALSE(ry::exportMidi(beatOf(*edit), choices, dir.path("cancelled.mid"), &why,
                              [](double done) { return done < 0.5; }));
  EXPECT_EQ(why, "");
  EXPECT_EQ(filesIn(dir.path("")), 1) << "a cancelled export leaves nothing behind";
}

// A swung, accented hi-hat line: each MIDI note lies on its step plus the swing, to the tick, with
// the velocity of the level heard, and the mix sounds each hit on that place at that level.
TEST_F(ExportTest, MidiOfASwungAccentedLineIsWhatIsHeard) {
  channelWithSteps(2, {0, 1, 4, 5});  // Closed hi-hat
  edit->volumeSlider[2].setValue(-600);
  edit->grooves.setSwing(2, 75, SwingUnit::kEighths);
  edit->grooves.accentEvery(2, 4);
  edit->grooves.setAccent(2, 1, 2);
  edit->grooves.setAccent(2, 5, 2);
  ExportChoices choices;
  const MidiSong song = collectMidi(beatOf(*edit), choices);
  std::vector<std::pair<std::int64_t, int>> got;
  for (const MidiNote& n : song.notes) got.emplace_back(n.tick, n.velocity);
  // Steps 0 and 4 accented (127: the volume's 90), 1 and 5 soft (56) and half a step late.
  const std::vector<std::pair<std::int64_t, int>> expected{
      {0, 90}, {240 + 120, 40}, {4 * 240, 90}, {5 * 240 + 120, 40}};
  EXPECT_EQ(got, expected);
  EXPECT_EQ(velocityForVolume(-600, 56), 40);
  EXPECT_EQ(velocityForVolume(-600, 127), velocityForVolume(-600));

  const int rate = 48000;
  exportMix(floatAt(rate), dir.path("hats.wav"));
  const SoundFile mix = readSound(dir.path("hats.wav"));
  const std::int64_t step = 250 * rate / 1000;
  const std::int64_t accented = onsetFrom(mix.samples, 0);
  const std::int64_t swung = onsetFrom(mix.samples, 5 * step - step / 4);
  ASSERT_GE(accented, 0);
  ASSERT_LT(accented, 8) << "the sound's first frames may be silent, but no more";
  EXPECT_EQ(swung - accented, 5 * step + step / 2)
      << "step 6 sounds half a step late, to the frame";
  const auto peakFrom = [&](std::int64_t from) {
    float peak = 0;
    for (std::int64_t i = 2 * from; i < 2 * (from + 2000); ++i)
      peak = std::max(peak, std::fabs(mix.samples[static_cast<std::size_t>(i)]));
    return peak;
  };
  EXPECT_NEAR(peakFrom(accented) / peakFrom(swung), (127.0 / 56) * (127.0 / 56), 0.01)
      << "an accent at 127 against a soft step at 56, on General MIDI's curve";
}

// Written track by track as it plays, a file whose swing moves notes past later steps' notes is
// still the file of the notes collected whole.
TEST_F(ExportTest, MidiWithSwingPastTheNextStepIsWrittenInTimeOrder) {
  channelWithSteps(2, {0, 1, 2, 3, 6, 10, 30});
  edit->grooves.setSwing(2, 75, SwingUnit::kQuarters);  // a step late
  edit->grooves.setHumanize(2, 20, 30);
  ExportChoices choices;
  choices.loops = 3;
  ASSERT_TRUE(exportMidi(beatOf(*edit), choices, dir.path("swung.mid")));
  const std::string written = slurp(dir.path("swung.mid"));
  const std::vector<std::uint8_t> whole = encodeMidiFile(collectMidi(beatOf(*edit), choices));
  EXPECT_EQ(std::vector<std::uint8_t>(written.begin(), written.end()), whole);
}

}  // namespace
}  // namespace ry::test
