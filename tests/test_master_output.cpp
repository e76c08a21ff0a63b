// The master stage: one level and an optional limiter at the end of the mix, for playback and
// Export Mix alike, unchanged output at its defaults; the output's peak for the meter; and the
// window's commands and meter around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/beat/BeatPublisher.h"
#include "export/MixExport.h"
#include "sound/AudioEngine.h"
#include "sound/AudioOutput.h"
#include "sound/Mixer.h"
#include "sound/Voice.h"
#include "support/EditFixture.h"
#include "support/TempDir.h"

namespace ry::test {
namespace {

// Tests the master stage, which applies a level and an optional limiter to the mix. It is checked
// offline through the mixer, and through the edit window's menu items, Export Mix, saved settings
// and output meter. MasterStage renders the same loud voices on a fresh offline engine for each
// call and compares whole sample buffers between calls. MasterWindow fills a beat, exports it with
// the window's master output and reads the peak, then drives playback and timers to check the
// meter.
constexpr int kRate = 48000;

// Three loud voices started together: their sum goes well beyond full scale.
class MasterStage : public ::testing::Test {
 protected:
  void TearDown() override {
    // The device goes before the engine, since it was created from the engine's output.
    device.reset();
    engine.reset();
  }

  std::vector<float> renderLoud(const std::optional<MasterOutput>& master, bool fullRange,
                                int voices = 3) {
    // Each call drops the old device, then replaces its engine, so every render starts from the
    // same fresh state and separate calls can be compared sample for sample.
    device.reset();
    engine = AudioEngine::offline(kRate);
    device.emplace(AudioOutput(*engine).createDevice());
    // The first test expects a peak above 1.5 with this on, so the sum beyond full scale stays
    // visible to the level checks.
    engine->mixer()->keepFullRange(fullRange);
    if (master) engine->mixer()->setMaster(*master);
    std::vector<std::shared_ptr<Voice>> kept;
    for (int v = 0; v < voices; ++v) {
      std::vector<std::uint8_t> bytes(4410);
      // The bytes swing 120 either side of 128, so each voice alone stays under full scale, but
      // three summed go well beyond it.
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(128 + 120 * std::sin(0.03 * static_cast<double>(i)));
      }
      auto voice = device->createVoice(0xE0, bytes.size(), WaveFormat{});
      voice->write(bytes);
      voice->play();
      kept.push_back(voice);
    }
    // 9600 frames is 0.2 s at 48000, rendered in blocks of 256, with a last block of 128 (9600 −
    // 37·256). The output is interleaved stereo, hence the offset of 2 * done.
    constexpr int kFrames = 9600;
    std::vector<float> out(2 * kFrames);
    for (int done = 0; done < kFrames; done += 256) {
      engine->renderOffline(out.data() + 2 * done, std::min(256, kFrames - done));
    }
    return out;
  }

  static float peakOf(const std::vector<float>& out) {
    float p = 0;
    // Takes the largest absolute value over both channels.
    for (const float s : out) p = std::max(p, std::fabs(s));
    return p;
  }

  std::unique_ptr<AudioEngine> engine;
  std::optional<SoundDevice> device;
};

TEST_F(MasterStage, TheLevelScalesEverySampleAndItsDefaultsLeaveThemAsTheyWere) {
  const std::vector<float> plain = renderLoud(std::nullopt, true);
  ASSERT_GT(peakOf(plain), 1.5f);
  struct Case {
    double db;
    float gain;
  };
  // Each gain is 10^(dB/20): −6 dB gives 0.501187 and +6 dB gives 1.995262. Every sample must
  // match plain × gain within 1e-5.
  for (const Case& c : {Case{0.0, 1.0f}, Case{-6.0, 0.501187f}, Case{6.0, 1.995262f}}) {
    const std::vector<float> out = renderLoud(MasterOutput{c.db, false}, true);
    ASSERT_EQ(out.size(), plain.size());
    int differing = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (std::fabs(out[i] - plain[i] * c.gain) > 1e-5f) ++differing;
    }
    EXPECT_EQ(differing, 0) << c.db << " dB";
  }
  // Exact equality, not a tolerance: the defaults must change no sample at all, clamped or not.
  EXPECT_EQ(renderLoud(MasterOutput{}, true), plain) << "the defaults change no sample";
  EXPECT_EQ(renderLoud(MasterOutput{}, false), renderLoud(std::nullopt, false));
}

TEST_F(MasterStage, TheLimiterKeepsPeaksUnderFullScaleAndQuietSoundAsItWas) {
  const std::vector<float> limited = renderLoud(MasterOutput{0.0, true}, true);
  EXPECT_LE(peakOf(limited), MasterOutput::kCeiling + 1e-6f);
  EXPECT_GT(peakOf(limited), 0.9f) << "limited, not silenced";
  // One quiet voice never reaches the ceiling: the limiter leaves it alone.
  const std::vector<float> quiet = renderLoud(std::nullopt, true, 1);
  ASSERT_LT(peakOf(quiet), MasterOutput::kCeiling);
  // Exact equality proves the limiter does nothing to a signal that never reaches kCeiling.
  EXPECT_EQ(renderLoud(MasterOutput{0.0, true}, true, 1), quiet);
}

TEST_F(MasterStage, ThePeakIsTakenAfterTheMasterStageAndStartsAgainAtEachLook) {
  const std::vector<float> out = renderLoud(MasterOutput{-6.0, false}, true);
  // takePeak reports the peak of what was rendered since the last call, after the −6 dB level, and
  // then resets. The second call therefore gives 0. The kept voices died with renderLoud's return,
  // so the silent render leaves it at 0 too.
  const float peak = engine->mixer()->takePeak();
  EXPECT_FLOAT_EQ(peak, peakOf(out));
  EXPECT_EQ(engine->mixer()->takePeak(), 0.0f);
  std::vector<float> silence(512);
  engine->renderOffline(silence.data(), 256);
  EXPECT_EQ(engine->mixer()->takePeak(), 0.0f);
}

class MasterWindow : public EditFixture {
 protected:
  // A loud beat: every channel on, each with steps, in the pattern.
  void loudBeat() {
    for (int c = 0; c < kChannels; ++c) channelWithSteps(c, {0, 2, 4, 6});
  }
  float exportPeak() {
    ExportChoices choices;
    choices.rate = kRate;
    choices.master = edit->master.output();
    // The chunk callback accepts every chunk; only the peak of the result is used.
    return renderMix(beatOf(*edit), choices, [](const float*, int) { return true; }).peak;
  }
};

TEST_F(MasterWindow, ExportMixGoesThroughTheWindowsMasterStage) {
  loudBeat();
  const float plain = exportPeak();
  ASSERT_GT(plain, 0.1f);
  // The text answer feeds the level item's prompt, so the export peak drops to plain × 0.501187.
  platform.textAnswers = {std::string("-6")};
  edit->masterLevelItem.userClick();
  EXPECT_NEAR(exportPeak(), plain * 0.501187f, 1e-4f);
  // Raising the level by 12 dB gives the limiter peaks to hold down before it is switched on.
  edit->master.setLevel(12);
  edit->limiterItem.userClick();
  EXPECT_TRUE(edit->limiterItem.checked);
  EXPECT_LE(exportPeak(), MasterOutput::kCeiling + 1e-6f);

  // The export command hands the window's master stage to the export: its closing message names
  // the limited peak.
  const auto dir = freshTestFolder("rytmora-master");
  platform.exportAnswer = [](ExportChoices& c) { c.rate = kRate; };
  platform.saveAnswers = {(dir / "mix.wav").string()};
  platform.messages.clear();
  edit->exportMixItem.userClick();
  ASSERT_EQ(platform.messages.size(), 1u);
  char peak[32];
  // exportPeak renders again with the same master output, so its peak matches what the export
  // command reported.
  std::snprintf(peak, sizeof peak, "Peak %+.1f dBFS", peakDbfs(exportPeak()));
  EXPECT_NE(platform.messages[0].find(peak), std::string::npos) << platform.messages[0];
  std::filesystem::remove_all(dir);
}

TEST_F(MasterWindow, LevelAndLimiterAreKeptForTheNextRunAndBadAnswersChangeNothing) {
  // The three answers are used in order by the next three level clicks. −4.5 is taken, "loud" is
  // refused with one message and no change, and −100 is held at kMinDb.
  platform.textAnswers = {std::string("-4.5"), std::string("loud"), std::string("-100")};
  edit->masterLevelItem.userClick();
  edit->limiterItem.userClick();
  EXPECT_EQ(edit->master.output(), (MasterOutput{-4.5, true}));
  edit->masterLevelItem.userClick();  // "loud"
  EXPECT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(edit->master.output().levelDb, -4.5);
  edit->masterLevelItem.userClick();  // held to the quietest level
  EXPECT_EQ(edit->master.output().levelDb, MasterOutput::kMinDb);
  EXPECT_EQ(edit->history.undoCount(), 0u) << "the output is no edit of the pattern";

  // A second window on the same platform starts up from the settings the first one saved.
  auto next = std::make_unique<Edit>(platform, *engine);
  next->shell.startUp();
  EXPECT_EQ(next->master.output(), (MasterOutput{MasterOutput::kMinDb, true}));
  EXPECT_TRUE(next->limiterItem.checked);
}

TEST_F(MasterWindow, TheMeterShowsWhilePlayingAndTurnsRedWhenTheOutputClips) {
  EXPECT_FALSE(edit->outputMeter.visible()) << "the stopped window looks as it always has";
  EXPECT_EQ(MasterLevel::meterText(0.5f), "Out: -6.0 dB");
  EXPECT_EQ(MasterLevel::meterText(0.0f), "Out: silent");
  EXPECT_EQ(MasterLevel::meterText(1.2f), "Out: CLIP");

  loudBeat();
  edit->master.setLevel(12);
  edit->playButton.userClick();
  ASSERT_EQ(edit->playButton.caption(), "Stop");
  EXPECT_TRUE(edit->outputMeter.visible());
  std::vector<float> buffer(2 * 4800);
  // Each of up to ten rounds advances 100 ticks, renders 0.1 s and runs the timers so the meter
  // reads the new peak. The loop ends early once the meter is red.
  for (int i = 0; i < 10 && edit->outputMeter.backColor() != kRed; ++i) {
    ticks(100);
    engine->renderOffline(buffer.data(), 4800);
    platform.runTimers();
  }
  EXPECT_EQ(edit->outputMeter.caption(), "Out: CLIP");
  EXPECT_EQ(edit->outputMeter.backColor(), kRed);

  // Stopping must hide the meter and leave no timer registered.
  edit->playButton.userClick();
  platform.runTimers();
  EXPECT_FALSE(edit->outputMeter.visible());
  EXPECT_TRUE(platform.timers.empty()) << "no meter runs while the clock is stopped";
}

}  // namespace
}  // namespace ry::test
