// Render, recorder and the hidden wave tools through the window: what the user does and sees.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "export/CaptureCommands.h"
#include "files/AtomicFile.h"
#include "kit/Kit.h"
#include "support/EditFixture.h"
#include "support/TempDir.h"

namespace ry::test {
namespace {

namespace fs = std::filesystem;

// Each test gets its own fresh folder for the files it writes, and the folder is removed
// afterwards.
class Export : public EditFixture {
 protected:
  void SetUp() override {
    // The base fixture's setup runs first, so the window and the fake platform exist before any
    // test step uses them.
    EditFixture::SetUp();
    dir = freshTestFolder("rytmora-export");
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

using Render = Export;

// At 22050 Hz one step lasts 5500 frames, so the 32-step pattern is 32 × 5500 = 176000 one-byte
// frames after a 44-byte header, and step 8 starts 8 × 5500 = 44000 bytes into the data.
TEST_F(Render, WritesTheMixAsAnEightBitMonoWaveAndLeavesTheCursorAtTheEnd) {
  channelWithSteps(1, {0, 8});
  // The answer already ends in ".WAV" in capitals, yet the file is expected as "Beat.WAV.wav":
  // ".wav" is still appended.
  platform.saveAnswers.push_back((dir / "Beat.WAV").string());
  edit->renderPatternItem.click();
  const fs::path file = dir / "Beat.WAV.wav";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(edit->stepCursor.x1(), 4500);
  // The busy state is set once and cleared once for the whole render.
  EXPECT_EQ(platform.busyLog, (std::vector<bool>{true, false}));
  EXPECT_GE(platform.doEventsCalls, 32);
  EXPECT_EQ(platform.saveFilters.at(0).description, "Wave File (*.wav)");

  SF_INFO info{};
  SNDFILE* f = sf_open(file.string().c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.samplerate, 22050);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
  EXPECT_EQ(info.frames, 176000);
  sf_close(f);

  std::string bytes;
  ASSERT_TRUE(readWholeFile(file.string(), bytes));
  ASSERT_EQ(bytes.size(), 44u + 176000u);
  const auto kick = kit::sampleData(0);
  for (std::size_t i = 0; i < 1600; ++i) {
    // In unsigned 8-bit PCM, 128 is silence, so a zero byte in the kit's kick data is expected as
    // 128 and any other byte as it is.
    const std::uint8_t expected = kick[i] == 0 ? 128 : kick[i];
    ASSERT_EQ(static_cast<std::uint8_t>(bytes[44 + i]), expected) << i;
    ASSERT_EQ(static_cast<std::uint8_t>(bytes[44 + 8 * 5500 + i]), expected) << i;
  }
  // Byte 5500 is the start of step 1, which has no hit, so it must be silence.
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[44 + 5500]), 128);
  ASSERT_TRUE(edit->renderVoice);
  EXPECT_EQ(edit->renderVoice->size(), 176000u);
}

// A channel that is on but has no step set gives nothing to render, so no busy state, no save
// dialog and no rendered voice.
TEST_F(Render, NothingHappensWithoutASetStepAndCancelWritesNothing) {
  edit->channelSwitch[0].setValue(1);  // on, but no step set
  edit->renderPatternItem.click();
  EXPECT_TRUE(platform.busyLog.empty());
  EXPECT_TRUE(platform.saveFilters.empty());
  EXPECT_FALSE(edit->renderVoice);

  edit->grid.toggleStep(0, 75, 0);
  // No save answer is queued, so the dialog returns cancelled: the voice is rendered, but no file
  // is written and no message is shown.
  edit->renderPatternItem.click();  // the dialog is cancelled
  EXPECT_EQ(platform.saveFilters.size(), 1u);
  ASSERT_TRUE(edit->renderVoice);
  EXPECT_TRUE(fs::is_empty(dir));
  EXPECT_TRUE(platform.messages.empty());
}

// A capture device that records four known bytes.
struct FakeCapture : CaptureDevice {
  bool open() override { return true; }
  bool setFormat(const PcmFormat& f) override {
    format = f;
    return true;
  }
  // Starting always succeeds and marks the device as recording.
  bool start() override { return recording = true; }
  // Stop reports whether a recording was running, and once any stop has ended a recording,
  // `recorded` stays true.
  bool stop() override {
    const bool was = recording;
    recording = false;
    recorded = recorded || was;
    return was;
  }
  // Saving fails until a recording has been stopped, which is what the failed-save test depends
  // on.
  bool save(const std::string& path) override {
    const std::uint8_t data[] = {1, 2, 3, 4};
    return recorded && writePcmWav(path, format, data);
  }
  PcmFormat format;
  bool recording = false, recorded = false;
};

// The window's recorder gets capture commands that build a FakeCapture, so no real device is used.
class Recorder : public Export {
 protected:
  void SetUp() override {
    Export::SetUp();
    auto commands =
        std::make_unique<CaptureCommands>([] { return std::make_unique<FakeCapture>(); });
    // The pointer is taken before the move; it stays valid because moving a unique_ptr does not
    // move the object it owns.
    log = &commands->log();
    edit->recorder.useCommands(std::move(commands));
  }
  const std::vector<std::string>* log = nullptr;
};

TEST_F(Recorder, RecStopSaveCycleWithTheButtonsAndSettings) {
  platform.settings["WaveRecorder/StartUp/Rate"] = "22050";
  platform.settings["WaveRecorder/StartUp/Channels"] = "1";
  // An unreadable resolution falls back to 16 bits, as the log shows: alignment 2 = 16 bits × 1
  // channel / 8, and 44100 bytes per second = 22050 × 2.
  platform.settings["WaveRecorder/StartUp/Resolution"] = "eight";  // not a number: the default
  edit->recordButton.userClick();
  EXPECT_EQ(edit->recording, kTrue);
  EXPECT_FALSE(edit->recordButton.enabled());
  EXPECT_EQ(edit->recordButton.backColor(), kYellow);
  EXPECT_TRUE(edit->stopRecordingButton.enabled());
  edit->stopRecordingButton.userClick();
  EXPECT_TRUE(edit->recordButton.enabled());
  EXPECT_EQ(edit->recordButton.backColor(), kWhite);
  EXPECT_FALSE(edit->stopRecordingButton.enabled());
  // The answer has no extension, and the file is expected as take.wav.
  platform.saveAnswers.push_back((dir / "take").string());
  edit->saveWaveItem.click();
  EXPECT_TRUE(fs::exists(dir / "take.wav"));
  const std::vector<std::string> expected = {
      "close all",
      "open new type waveaudio alias capture",
      "seek capture to start",
      "set capture alignment 2 bitspersample 16 samplespersec 22050 channels 1 bytespersec 44100",
      "record capture",
      "stop capture",
      "save capture " + (dir / "take.wav").string(),
      "close all",
      "open new type waveaudio alias capture"};
  EXPECT_EQ(*log, expected);
  EXPECT_TRUE(platform.messages.empty());
}

TEST_F(Recorder, StopRecAgainLongAfterTheRecordingEndedIsQuiet) {
  // The end of every song runs Stop Rec once a recording was made: after a stop, and after a
  // save (which leaves a fresh device open), the buttons just go idle.
  edit->recordButton.userClick();
  edit->stopRecordingButton.userClick();
  edit->recorder.stopRecording();
  platform.saveAnswers.push_back((dir / "take.wav").string());
  edit->saveWaveItem.click();
  ASSERT_TRUE(fs::exists(dir / "take.wav"));
  edit->recorder.stopRecording();
  edit->recorder.stopRecording();
  EXPECT_TRUE(platform.messages.empty()) << platform.messages.front();
  // The button click and the three direct stopRecording calls each issue a stop, which gives four
  // stops and no message.
  EXPECT_EQ(std::count(log->begin(), log->end(), "stop capture"), 4);
  EXPECT_TRUE(edit->recordButton.enabled());
  EXPECT_EQ(edit->recordButton.backColor(), kWhite);
  EXPECT_FALSE(edit->stopRecordingButton.enabled());
}

TEST_F(Recorder, ASaveBeforeAnyRecordingFailsAndNamesTheFile) {
  platform.saveAnswers.push_back((dir / "nothing.wav").string());
  edit->saveWaveItem.click();
  ASSERT_EQ(platform.messages.size(), 1u);
  // The message names the chosen path, and the box is titled with the program's name.
  EXPECT_EQ(platform.messages[0], "Saving file failed: " + (dir / "nothing.wav").string());
  EXPECT_EQ(platform.titles[0], "Rytmora");
}

using Tools = Export;

TEST_F(Tools, ChunkRepairAsksForAWaveAndReportsUnusableFiles) {
  const fs::path file = dir / "short.wav";
  // A file of only four bytes cannot be used as a wave; the tool must report it and leave the file
  // unchanged.
  std::ofstream(file, std::ios::binary) << "RIFF";
  platform.openAnswers.push_back(file.string());
  edit->stepNumberLabel.userDblClick();
  EXPECT_EQ(platform.openTitles.at(0), "Conversion Utility for Bastard Wave Files");
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_NE(platform.messages[0].find(file.string()), std::string::npos);
  std::string bytes;
  ASSERT_TRUE(readWholeFile(file.string(), bytes));
  EXPECT_EQ(bytes, "RIFF");
}

TEST_F(Tools, StereoTestMixNamesTheChannelWhoseFileIsMissing) {
  const fs::path cwd = fs::current_path();
  // The mix is written to the current folder. The old folder is restored before any ASSERT, so an
  // early return cannot leave the process in the test folder.
  fs::current_path(dir);
  edit->channelSwitch[2].setValue(1);
  edit->soundControlTitle.userDblClick();
  fs::current_path(cwd);
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_NE(platform.messages[0].find(edit->channels[2].soundPath), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "total.wav"));
  EXPECT_EQ(platform.busyLog, (std::vector<bool>{true, false}));
}

TEST_F(Tools, StereoTestMixWithNoChannelWritesTheBareMix) {
  const fs::path cwd = fs::current_path();
  fs::current_path(dir);
  edit->soundControlTitle.userDblClick();
  fs::current_path(cwd);
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_EQ(fs::file_size(dir / "total.wav"), 4u + 2u + 4u + 144000u);
  // Even with no channel on, the mix is written at full length while window events keep running.
  EXPECT_GE(platform.doEventsCalls, 72000);
}

}  // namespace
}  // namespace ry::test
