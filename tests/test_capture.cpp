// The capture command interpreter, the recorder's command traffic and messages, saving under
// names with spaces, and a real recording through SDL's disk audio driver.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "export/CaptureCommands.h"
#include "export/CaptureTimeline.h"
#include "export/RecorderCommands.h"
#include "export/SdlCaptureDevice.h"
#include "files/AtomicFile.h"

namespace ry {
namespace {

namespace fs = std::filesystem;

// A uniquely named folder under the system temp folder, made on construction and removed with
// everything in it on destruction, so each test or loop pass that makes one starts from an empty
// folder.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "rytmora-capture-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX inside the buffer itself, which is why it gets the
    // string's writable data.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  // Yields a plain string because the paths are pasted into command text such as "save capture
  // <path>".
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

void writeFile(const std::string& path, const std::string& bytes) {
  // Binary mode writes the bytes unchanged; the temporary stream flushes and closes at the end of
  // the statement.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string contentOf(const std::string& path) {
  std::string bytes;
  // EXPECT rather than ASSERT: a failed read is reported with its path and the caller goes on
  // comparing the possibly empty bytes.
  EXPECT_TRUE(readWholeFile(path, bytes)) << path;
  return bytes;
}

// What the fake devices did, shared with the test after the interpreter dropped them.
struct FakeState {
  // Every device call in order, a save carrying its path, so tests can compare the exact sequence
  // or count the "stop" entries.
  std::vector<std::string> calls;
  // Constructed and destroyed device counts show when the interpreter makes a device and when it
  // drops one.
  int created = 0;
  int destroyed = 0;
  // Tests may flip these switches at any time; they take effect on the next call of any device
  // sharing this state, including one already open.
  bool failOpen = false;
  bool failStart = false;
  bool failSave = false;
  // The last format passed to setFormat; stays zero-initialised while no format reached a device.
  PcmFormat format{};
};

// Records a fixed few bytes; saves them as a real WAV file.
class FakeDevice : public CaptureDevice {
 public:
  // Holds the state by reference, so the state must outlive the device and whatever owns it.
  explicit FakeDevice(FakeState& state) : state_(state) { ++state_.created; }
  ~FakeDevice() override { ++state_.destroyed; }
  bool open() override {
    state_.calls.push_back("open");
    return !state_.failOpen;
  }
  bool setFormat(const PcmFormat& format) override {
    state_.calls.push_back("format");
    state_.format = format;
    return true;
  }
  bool start() override {
    state_.calls.push_back("start");
    // A failed start leaves the device not recording, so a later stop returns false and a save
    // finds nothing.
    recording_ = !state_.failStart;
    return recording_;
  }
  bool stop() override {
    state_.calls.push_back("stop");
    // The device itself fails a stop while idle, yet the interpreter's tests expect "stop capture"
    // on such a device to succeed without any "stop" reaching it.
    if (!recording_) return false;
    recording_ = false;
    recorded_ = true;
    return true;
  }
  bool save(const std::string& path) override {
    state_.calls.push_back("save " + path);
    // Saving needs a completed recording, so a save before any stop, or on a freshly made device,
    // fails and writes nothing.
    if (!recorded_ || state_.failSave) return false;
    const std::uint8_t data[] = {10, 20, 30, 40};
    // Mono, 8000 Hz, 8 bits: the four bytes become the four frames
    // SuccessfulSaveReplacesAnExistingFile reads back.
    return writePcmWav(path, {1, 8000, 8}, data);
  }

 private:
  FakeState& state_;
  bool recording_ = false;
  bool recorded_ = false;
};

// Each call makes a fresh FakeDevice on the same state, so every open shows as created going up by
// one.
CaptureCommands::DeviceFactory fakeFactory(FakeState& state) {
  return [&state] { return std::make_unique<FakeDevice>(state); };
}

const std::string kOpen = "open new type waveaudio alias capture";
// The command for the default settings of 44100 Hz, 2 channels and 16 bits: alignment 2 × 16 / 8 =
// 4 bytes per frame, and 44100 × 4 = 176400 bytes per second.
const std::string kDefaultFormat =
    "set capture alignment 4 bitspersample 16 samplespersec 44100 channels 2 bytespersec 176400";

// ---- the command interpreter ----

TEST(CaptureCommands, CommandsThatNeedTheDeviceFailWhileNoneIsOpen) {
  FakeState state;
  CaptureCommands commands(fakeFactory(state));
  // Closing with nothing open is no fault.
  EXPECT_EQ(commands.send("close all"), kCaptureOk);
  // Each of these is well formed, so the result is kCaptureNotOpen rather than
  // kCaptureUnknownCommand.
  for (const std::string command : {"seek capture to start", kDefaultFormat.c_str(),
                                    "record capture", "stop capture", "save capture x.wav"}) {
    EXPECT_EQ(commands.send(command), kCaptureNotOpen) << command;
  }
  // No device is made for any of them, "close all" included.
  EXPECT_EQ(state.created, 0);
  // Every sent command is logged, refused ones too: "close all" plus the five gives six.
  EXPECT_EQ(commands.log().size(), 6u);
}

TEST(CaptureCommands, UnknownOrMalformedCommandsAreErrors) {
  FakeState state;
  CaptureCommands commands(fakeFactory(state));
  ASSERT_EQ(commands.send(kOpen), kCaptureOk);
  // The grammar is exact. It is case-sensitive, takes single spaces only and no leading or
  // trailing blanks, and needs alias "capture" and type "waveaudio". Format keys come in their
  // fixed order with plain decimal digits, and a save path may hold no space, which is why names
  // with spaces go through a temporary name further down.
  for (const char* command : {
           "",
           "close",
           "close all now",
           "Close all",
           "close  all",
           " close all",
           "open new type waveaudio alias other",
           "open new type cdaudio alias capture",
           "record",
           "record other",
           "stop",
           "seek capture to end",
           "save capture",
           "save capture ",
           "save capture my take.wav",
           "save other x.wav",
           "set capture alignment 4 bitspersample 16 samplespersec 44100 channels 2",
           "set capture bitspersample 16 alignment 4 samplespersec 44100 channels 2 bytespersec "
           "176400",
           "set capture alignment +4 bitspersample 16 samplespersec 44100 channels 2 bytespersec "
           "176400",
           "set capture alignment 4 bitspersample 16 samplespersec 44100.0 channels 2 bytespersec "
           "176400",
           "set capture alignment 4 bitspersample 16 samplespersec 44100 channels 2 bytespersec "
           "176400 ",
       }) {
    // Each is rejected by the parser before any device call.
    EXPECT_EQ(commands.send(command), kCaptureUnknownCommand) << '"' << command << '"';
  }
  // None of them reached the device.
  EXPECT_EQ(state.calls, (std::vector<std::string>{"open"}));
}

TEST(CaptureCommands, FormatMustBeConsistentAndInRange) {
  struct Case {
    int alignment, bits, rate, channels, bytesPerSecond;
    int expected;
  };
  // Accepted rows keep alignment = channels × bits / 8 and bytes per second = rate × alignment,
  // e.g. 6 × 24 / 8 = 18 and 192000 × 18 = 3456000. Rejected rows break a bound (4 or 12 bits, 0
  // or 9 channels, 7999 or 192001 Hz) or one of the two products.
  const Case cases[] = {
      {4, 16, 44100, 2, 176400, kCaptureOk},
      {1, 8, 22050, 1, 22050, kCaptureOk},
      {18, 24, 192000, 6, 3456000, kCaptureOk},
      {32, 32, 8000, 8, 256000, kCaptureOk},
      {0, 4, 44100, 1, 0, kCaptureBadFormat},  // 4 bits
      {2, 12, 44100, 1, 88200, kCaptureBadFormat},
      {0, 16, 44100, 0, 0, kCaptureBadFormat},
      {18, 16, 44100, 9, 793800, kCaptureBadFormat},
      {2, 16, 7999, 1, 15998, kCaptureBadFormat},
      {2, 16, 192001, 1, 384002, kCaptureBadFormat},
      {2, 16, 44100, 2, 88200, kCaptureBadFormat},   // alignment too small
      {4, 16, 44100, 2, 176401, kCaptureBadFormat},  // bytes per second off by one
  };
  for (const Case& c : cases) {
    // A fresh state and interpreter per row, so the check that a refused row reached only "open"
    // is not muddied by earlier rows.
    FakeState state;
    CaptureCommands commands(fakeFactory(state));
    ASSERT_EQ(commands.send(kOpen), kCaptureOk);
    const std::string command = "set capture alignment " + std::to_string(c.alignment) +
                                " bitspersample " + std::to_string(c.bits) + " samplespersec " +
                                std::to_string(c.rate) + " channels " + std::to_string(c.channels) +
                                " bytespersec " + std::to_string(c.bytesPerSecond);
    EXPECT_EQ(commands.send(command), c.expected) << command;
    if (c.expected == kCaptureOk) {
      EXPECT_EQ(state.format.channels, c.channels);
      EXPECT_EQ(state.format.sampleRate, c.rate);
      EXPECT_EQ(state.format.bitsPerSample, c.bits);
    } else {
      // A refused format never reaches the device; its call list still holds only the open.
      EXPECT_EQ(state.calls, (std::vector<std::string>{"open"})) << command;
    }
  }
}

TEST(CaptureCommands, OpenAndCloseReplaceTheDevice) {
  FakeState state;
  CaptureCommands commands(fakeFactory(state));
  ASSERT_EQ(commands.send(kOpen), kCaptureOk);
  ASSERT_EQ(commands.send("record capture"), kCaptureOk);
  // A second open discards the first device with its recording.
  ASSERT_EQ(commands.send(kOpen), kCaptureOk);
  // The second open made a new device and destroyed the first, recording and all.
  EXPECT_EQ(state.created, 2);
  EXPECT_EQ(state.destroyed, 1);
  // The fresh device is not recording: stopping it is no fault, and it is not asked to stop.
  EXPECT_EQ(commands.send("stop capture"), kCaptureOk);
  // The interpreter answers the stop itself because the fresh device is idle.
  EXPECT_EQ(std::count(state.calls.begin(), state.calls.end(), "stop"), 0);
  EXPECT_EQ(commands.send("close all"), kCaptureOk);
  EXPECT_EQ(state.destroyed, 2);
  EXPECT_FALSE(commands.isOpen());
  EXPECT_EQ(commands.send("record capture"), kCaptureNotOpen);

  // The factory still makes a device, but its failed open is reported and leaves the interpreter
  // closed.
  state.failOpen = true;
  EXPECT_EQ(commands.send(kOpen), kCaptureDeviceFailed);
  EXPECT_FALSE(commands.isOpen());
}

TEST(CaptureCommands, StopSucceedsOnAnOpenDeviceThatIsNotRecording) {
  struct Case {
    const char* what;
    std::vector<std::string> before;
    bool failStart;
    int deviceStops;  // how often a device itself was asked to stop, the last stop included
    bool saves;       // a save after the last stop writes a file
  };
  const Case cases[] = {
      {"recording", {kOpen, "record capture"}, false, 1, true},
      {"never started", {kOpen}, false, 0, false},
      {"stopped already", {kOpen, "record capture", "stop capture"}, false, 1, true},
      {"stopped twice", {kOpen, "record capture", "stop capture", "stop capture"}, false, 1, true},
      {"start failed", {kOpen, "record capture"}, true, 0, false},
      {"reopened after a recording",
       {kOpen, "record capture", "stop capture", kOpen},
       false,
       1,
       false},
      {"started twice", {kOpen, "record capture", "record capture"}, false, 1, true},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    FakeState state;
    state.failStart = c.failStart;
    CaptureCommands commands(fakeFactory(state));
    // Results of the setup commands are ignored, so in "start failed" the refused record must not
    // keep the later stop from succeeding.
    for (const auto& command : c.before) commands.send(command);
    EXPECT_EQ(commands.send("stop capture"), kCaptureOk) << c.what;
    EXPECT_EQ(std::count(state.calls.begin(), state.calls.end(), "stop"), c.deviceStops) << c.what;
    // In these rows a save succeeds only where a recording was stopped on the current device.
    // "reopened after a recording" fails because the fresh device has recorded nothing.
    EXPECT_EQ(commands.send("save capture " + folder / "take.wav") == kCaptureOk, c.saves)
        << c.what;
    EXPECT_EQ(fs::exists(folder / "take.wav"), c.saves) << c.what;
  }
}

TEST(CaptureCommands, DeviceFailuresAreReported) {
  TempFolder folder;
  FakeState state;
  CaptureCommands commands(fakeFactory(state));
  ASSERT_EQ(commands.send(kOpen), kCaptureOk);
  // Seeking succeeds on an open device even before any recording.
  EXPECT_EQ(commands.send("seek capture to start"), kCaptureOk);
  // A save before any recording is a device failure, not a command error, and leaves no file.
  EXPECT_EQ(commands.send("save capture " + folder / "early.wav"), kCaptureDeviceFailed);
  state.failStart = true;
  // A failed start is reported but leaves the device usable; the next record succeeds once the
  // flag is cleared.
  EXPECT_EQ(commands.send("record capture"), kCaptureDeviceFailed);
  state.failStart = false;
  ASSERT_EQ(commands.send("record capture"), kCaptureOk);
  ASSERT_EQ(commands.send("stop capture"), kCaptureOk);
  state.failSave = true;
  // A failed save can be retried: the stopped recording is still there for the next save to the
  // same name.
  EXPECT_EQ(commands.send("save capture " + folder / "late.wav"), kCaptureDeviceFailed);
  state.failSave = false;
  EXPECT_EQ(commands.send("save capture " + folder / "late.wav"), kCaptureOk);
  EXPECT_FALSE(fs::exists(folder / "early.wav"));
  EXPECT_TRUE(fs::exists(folder / "late.wav"));
}

// ---- the recorder's operations ----

TEST(CaptureSettings, AlignmentRoundsHalvesToEven) {
  struct Case {
    int channels, resolution, alignment;
  };
  // Alignment is channels × resolution / 8 rounded half to even: 1 × 12 / 8 = 1.5 → 2, 5 × 4 / 8 =
  // 2.5 → 2, 7 × 4 / 8 = 3.5 → 4, 1 × 4 / 8 = 0.5 → 0, -1 × 12 / 8 = -1.5 → -2, while 1 × 5 / 8 =
  // 0.625 is no half and rounds to 1.
  for (const Case& c : {Case{2, 16, 4}, Case{1, 8, 1}, Case{1, 12, 2}, Case{1, 4, 0}, Case{3, 4, 2},
                        Case{5, 4, 2}, Case{7, 4, 4}, Case{1, 20, 2}, Case{1, 3, 0}, Case{1, 5, 1},
                        Case{6, 24, 18}, Case{-1, 12, -2}}) {
    EXPECT_EQ(captureAlignment(c.channels, c.resolution), c.alignment)
        << c.channels << " x " << c.resolution;
  }
}

TEST(CaptureSettings, MissingOrNonNumericValuesCountAsDefaults) {
  struct Case {
    std::map<std::string, std::string> stored;
    std::int32_t rate;
    std::int16_t channels, resolution;
  };
  // A missing key and each non-numeric value shown fall back to 44100 Hz, 2 channels and 16 bits.
  // Surrounding blanks and a plus sign are accepted, a negative rate is kept as it is, and 70000
  // channels, beyond a 16-bit count, counts as the default.
  const Case cases[] = {
      {{}, 44100, 2, 16},
      {{{"Rate", "22050"}, {"Channels", "1"}, {"Resolution", "8"}}, 22050, 1, 8},
      {{{"Rate", "fast"}, {"Channels", ""}, {"Resolution", "16 bits"}}, 44100, 2, 16},
      {{{"Rate", " 48000 "}, {"Channels", "+1"}, {"Resolution", "24"}}, 48000, 1, 24},
      {{{"Rate", "4.41e4"}, {"Channels", "70000"}, {"Resolution", "0x10"}}, 44100, 2, 16},
      {{{"Rate", "-8000"}}, -8000, 2, 16},
  };
  for (const Case& c : cases) {
    const CaptureSettings settings =
        captureSettingsFrom([&](const std::string& key) -> std::optional<std::string> {
          const auto it = c.stored.find(key);
          if (it == c.stored.end()) return std::nullopt;
          return it->second;
        });
    EXPECT_EQ(settings.rate, c.rate);
    EXPECT_EQ(settings.channels, c.channels);
    EXPECT_EQ(settings.resolution, c.resolution);
  }
}

// The recorder wired to the interpreter over fake devices, saving into a folder of its own.
class RecorderTraffic : public ::testing::Test {
 protected:
  // Members are built in declaration order, so state exists before the factory binds it, and
  // commands exists before the recorder's lambdas send through it.
  RecorderTraffic()
      : commands(fakeFactory(state)),
        recorder([this](const std::string& c) { return commands.send(c); },
                 [this](const std::string& m) { messages.push_back(m); }) {}

  // One recording with the given settings, left running; the default settings produce
  // kDefaultFormat.
  void recWave(const CaptureSettings& settings = {}) {
    recorder.openCapture();
    recorder.setCaptureFormat(settings);
    recorder.startCapture();
  }
  // Record, stop and save with default settings; the full sequence is nine commands, the last two
  // reopening the device.
  void recStopSave(const std::string& name) {
    recWave();
    recorder.stopCapture();
    recorder.saveCapture(name);
  }
  // The traffic from the given command on.
  std::vector<std::string> trafficFrom(std::size_t first) const {
    // first indexes into the log and must not exceed its size.
    return {commands.log().begin() + static_cast<std::ptrdiff_t>(first), commands.log().end()};
  }

  TempFolder folder;
  FakeState state;
  CaptureCommands commands;
  // Every message the recorder shows, in order; tests expect none on success.
  std::vector<std::string> messages;
  RecorderCommands recorder;
};

TEST_F(RecorderTraffic, RecStopSaveSendsTheWholeTraffic) {
  const std::string name = folder / "take.wav";
  recStopSave(name);
  // Each operation begins with "close all" and the open, recording seeks to the start before
  // setting the format, and a successful save closes and reopens so the next take starts on a
  // fresh device.
  EXPECT_EQ(commands.log(),
            (std::vector<std::string>{"close all", kOpen, "seek capture to start", kDefaultFormat,
                                      "record capture", "stop capture", "save capture " + name,
                                      "close all", kOpen}));
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(fs::exists(name));
  EXPECT_EQ(state.format.channels, 2);
  EXPECT_EQ(state.format.sampleRate, 44100);
  EXPECT_EQ(state.format.bitsPerSample, 16);
}

TEST_F(RecorderTraffic, StoredSettingsShapeTheFormatCommand) {
  recWave({22050, 1, 8});
  // Index 3 is the format command: 1 × 8 / 8 = 1 byte per frame and 22050 × 1 = 22050 bytes per
  // second.
  EXPECT_EQ(commands.log()[3],
            "set capture alignment 1 bitspersample 8 samplespersec 22050 channels 1 bytespersec "
            "22050");
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(state.format.bitsPerSample, 8);
}

TEST_F(RecorderTraffic, FourBitsAskForAlignmentZeroAndAreRefused) {
  recWave({44100, 1, 4});
  // 1 × 4 / 8 = 0.5 rounds to 0 and 44100 × 0 = 0 bytes per second; the interpreter refuses 4 bits
  // and the recorder shows its format message.
  EXPECT_EQ(commands.log()[3],
            "set capture alignment 0 bitspersample 4 samplespersec 44100 channels 1 bytespersec 0");
  EXPECT_EQ(messages, (std::vector<std::string>{"Settings for recording not consistent"}));
  // The operation went on: recording started all the same, in the device's own format.
  EXPECT_EQ(commands.log().back(), "record capture");
  // No "format" call reached the device, so it records in whatever format it had.
  EXPECT_EQ(state.calls.back(), "start");
}

TEST_F(RecorderTraffic, EveryFailedCommandShowsItsMessageAndTheRestGoesOn) {
  struct Case {
    std::string failing;
    std::string message;
    std::size_t times;  // the open commands are sent again after the save
  };
  const std::string name = folder / "take.wav";
  // Each row fails one command and checks the single message that causes. "close all" and the open
  // are sent both when opening and in the reopen after the save, so their messages appear twice.
  const Case cases[] = {
      {"close all", "Closing all MCI operations failed!", 2},
      {kOpen, "Opening new wave failed!", 2},
      {"seek capture to start", "Starting recording failed!", 1},
      {kDefaultFormat, "Settings for recording not consistent", 1},
      {"record capture", "Recording is not possible, please retry restarting your computer...", 1},
      {"stop capture", "Stopping recording failed!", 1},
      {"save capture " + name, "Saving file failed: " + name, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> sent;
    std::vector<std::string> shown;
    RecorderCommands failing(
        [&](const std::string& command) {
          sent.push_back(command);
          // Only the row's command fails; every other returns 0, which the recorder takes as
          // success.
          return command == c.failing ? 263 : 0;
        },
        [&](const std::string& message) { shown.push_back(message); });
    failing.openCapture();
    failing.setCaptureFormat({});
    failing.startCapture();
    failing.stopCapture();
    failing.saveCapture(name);
    EXPECT_EQ(shown, std::vector<std::string>(c.times, c.message)) << c.failing;
    // Only a failed save ends its operation early, before the fresh open.
    const std::size_t expectedCount = c.message.starts_with("Saving") ? 7 : 9;
    EXPECT_EQ(sent.size(), expectedCount) << c.failing;
  }
}

// With nothing opened, the save is the only command sent, and the message names the file the user
// chose.
TEST_F(RecorderTraffic, SaveBeforeAnyRecordingFailsAndNamesTheChosenFile) {
  const std::string name = folder / "first.wav";
  recorder.saveCapture(name);
  EXPECT_EQ(commands.log(), (std::vector<std::string>{"save capture " + name}));
  EXPECT_EQ(messages, (std::vector<std::string>{"Saving file failed: " + name}));
  EXPECT_FALSE(fs::exists(name));
}

TEST_F(RecorderTraffic, FailedSaveLeavesAnExistingFileAsItWas) {
  // One name with a space, which goes through a temporary name, and one without, so both save
  // paths are checked.
  for (const std::string file : {"old take.wav", "old.wav"}) {
    const std::string name = folder / file;
    writeFile(name, "earlier recording");
    recStopSave(name);  // a successful save opens a fresh device, with nothing recorded yet
    const std::string replaced = contentOf(name);
    EXPECT_NE(replaced, "earlier recording");
    messages.clear();
    writeFile(name, "earlier recording");
    // The previous successful save reopened the device, which has nothing recorded, so this save
    // fails and the file must stay as written.
    recorder.saveCapture(name);
    EXPECT_EQ(messages, (std::vector<std::string>{"Saving file failed: " + name}));
    EXPECT_EQ(contentOf(name), "earlier recording");
  }
  // Neither failed save leaves a temporary file behind.
  EXPECT_FALSE(fs::exists(folder / "record.wav"));
}

TEST_F(RecorderTraffic, SuccessfulSaveReplacesAnExistingFile) {
  const std::string name = folder / "take.wav";
  writeFile(name, "earlier recording");
  recStopSave(name);
  EXPECT_TRUE(messages.empty());
  SF_INFO info{};
  SNDFILE* file = sf_open(name.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  // The fake writes four 8-bit mono samples, so the replaced file has four frames.
  EXPECT_EQ(info.frames, 4);
  sf_close(file);
}

TEST_F(RecorderTraffic, NameWithASpaceGoesThroughATemporaryName) {
  struct Case {
    std::vector<std::string> existing;  // present before the save, and afterwards unchanged
    std::string temporary;
  };
  // The temporary name is record.wav, else record1.wav, record2.wav and so on; the first free one
  // is taken, so with only record1.wav present it is record.wav again.
  const Case cases[] = {
      {{}, "record.wav"},
      {{"record.wav"}, "record1.wav"},
      {{"record.wav", "record1.wav"}, "record2.wav"},
      {{"record1.wav"}, "record.wav"},
  };
  for (const Case& c : cases) {
    for (const auto& file : c.existing) writeFile(folder / file, "keep " + file);
    const std::string name = folder / "my take.wav";
    const std::size_t first = commands.log().size();
    recStopSave(name);
    const auto traffic = trafficFrom(first);
    ASSERT_EQ(traffic.size(), 9u);
    // Entry 6 is the save, under the temporary name without a space that the interpreter accepts;
    // afterwards the target exists and the temporary file is gone.
    EXPECT_EQ(traffic[6], "save capture " + folder / c.temporary);
    EXPECT_EQ(traffic[7], "close all");
    EXPECT_EQ(traffic[8], kOpen);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(fs::exists(name));
    EXPECT_FALSE(fs::exists(folder / c.temporary));
    for (const auto& file : c.existing) EXPECT_EQ(contentOf(folder / file), "keep " + file);
    // Clean up so the next row starts with only its own existing files.
    for (const auto& file : c.existing) fs::remove(folder / file);
    fs::remove(name);
  }
}

// temporaryTarget keeps the target's folder part and swaps only the file name, whether the path is
// bare, relative or absolute.
TEST(RecorderFolder, TemporaryNameLiesBesideTheTarget) {
  RecorderCommands recorder([](const std::string&) { return 0; }, [](const std::string&) {});
  const struct {
    std::string name, temporary;
  } cases[] = {
      {"my take.wav", "record.wav"},
      {"takes/my take.wav", "takes/record.wav"},
      {"/home/someone/my take.wav", "/home/someone/record.wav"},
  };
  for (const auto& c : cases) EXPECT_EQ(recorder.temporaryTarget(c.name), c.temporary) << c.name;
}

// The temporary file goes where the target goes, whatever the current folder, also when the
// target's folder has a space of its own; a link named by the user stays a link.
TEST_F(RecorderTraffic, TemporaryFileIsMadeInTheTargetsFolder) {
  // A folder whose own name has a space, so a temporary name beside the target would still contain
  // one.
  const fs::path spaced = folder.path() / "my takes";
  fs::create_directory(spaced);
  const fs::path elsewhere = folder.path() / "elsewhere";
  fs::create_directory(elsewhere);
  const fs::path before = fs::current_path();
  // Working from another folder shows the temporary file is not placed relative to the current
  // folder.
  fs::current_path(elsewhere);
  const struct {
    fs::path name;
    std::string temporaryStart;  // the folder as the command names it
  } cases[] = {
      {folder.path() / "my take.wav", (folder.path() / "record.wav").string()},
      {spaced / "my take.wav", "/proc/self/fd/"},
  };
  // For the plain folder the save command names it directly; for the spaced one it names it as a
  // /proc/self/fd/ path, a Linux name for an open descriptor of that folder, which carries no
  // space.
  for (const auto& c : cases) {
    const std::size_t first = commands.log().size();
    recStopSave(c.name.string());
    const auto traffic = trafficFrom(first);
    ASSERT_EQ(traffic.size(), 9u);
    const std::string saved = traffic[6].substr(std::string("save capture ").size());
    EXPECT_TRUE(saved.starts_with(c.temporaryStart)) << saved;
    EXPECT_TRUE(saved.ends_with("/record.wav")) << saved;
    EXPECT_TRUE(messages.empty()) << c.name;
    EXPECT_TRUE(fs::exists(c.name)) << c.name;
    EXPECT_FALSE(fs::exists(c.name.parent_path() / "record.wav")) << c.name;
    // Nothing lands in the current folder.
    EXPECT_TRUE(fs::is_empty(elsewhere)) << c.name;
  }
  // A name the user gave as a link to a file elsewhere.
  const fs::path real = elsewhere / "real.wav";
  writeFile(real.string(), "earlier recording");
  // The user's name is a link in the spaced folder to a file in elsewhere.
  fs::create_symlink(real, spaced / "linked take.wav");
  recStopSave((spaced / "linked take.wav").string());
  // The save writes through the link into the real file rather than replacing the link with a
  // file.
  EXPECT_TRUE(fs::is_symlink(spaced / "linked take.wav"));
  EXPECT_NE(contentOf(real.string()), "earlier recording");
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(elsewhere)) left.push_back(entry.path());
  // Nothing but the real file is left in elsewhere, neither a temporary file nor a second copy.
  EXPECT_EQ(left, std::vector<fs::path>{real});
  fs::current_path(before);
}

// ---- SDL capture ----

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
 public:
  void set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    // Saves the old value, or nullopt if unset, before overwriting, so the destructor can restore
    // or unset it.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    // Undone in reverse, so a name set twice ends at the value it had before the first set.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The audio driver is chosen when SDL's audio starts; a test that wants its own must start it.
#define SKIP_IF_AUDIO_RUNNING()                                                          \
  if (SDL_WasInit(SDL_INIT_AUDIO) != 0) {                                                \
    GTEST_SKIP() << "SDL audio was started earlier in this process with another driver"; \
  }

TEST(SdlCapture, WithoutACaptureDeviceStartFailsQuietly) {
  // The driver chosen below only takes effect if SDL audio has not been started yet in this
  // process.
  SKIP_IF_AUDIO_RUNNING();
  ScopedEnv env;
  // A driver SDL cannot find: no message appears for the open or the format, and only the start is
  // reported.
  env.set("SDL_AUDIODRIVER", "no-such-driver");
  TempFolder folder;
  CaptureCommands commands([] { return std::make_unique<SdlCaptureDevice>(); });
  std::vector<std::string> messages;
  RecorderCommands recorder([&](const std::string& c) { return commands.send(c); },
                            [&](const std::string& m) { messages.push_back(m); });
  recorder.openCapture();
  recorder.setCaptureFormat({});
  recorder.startCapture();
  // Stopping a device that never started is no fault; the save then fails because nothing was
  // recorded.
  recorder.stopCapture();
  recorder.saveCapture(folder / "none.wav");
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "Recording is not possible, please retry restarting your computer...",
                          "Saving file failed: " + folder / "none.wav"}));
  EXPECT_FALSE(fs::exists(folder / "none.wav"));
}

TEST(SdlCapture, SetFormatRefusesWhatItCannotRecord) {
  SdlCaptureDevice device;
  ASSERT_TRUE(device.open());
  // 12 bits and 0 or 9 channels are refused; 8 channels at 192000 Hz and 24 bits are accepted.
  EXPECT_FALSE(device.setFormat({2, 44100, 12}));
  EXPECT_FALSE(device.setFormat({0, 44100, 16}));
  EXPECT_FALSE(device.setFormat({9, 44100, 16}));
  EXPECT_TRUE(device.setFormat({8, 192000, 24}));
  // Before any start the device itself fails a stop and has nothing to save, unlike the
  // interpreter, which answers such a stop with success.
  EXPECT_FALSE(device.stop());
  EXPECT_FALSE(device.save("unused.wav"));
}

// SDL's disk driver plays a file of raw samples as the sound input; it must come back in the
// saved file sample for sample.
struct DiskCase {
  const char* what;
  CaptureSettings settings;
  int bytesPerInputSample;  // in SDL's format for the resolution: U8, S16 or S32
  // The value libsndfile's sf_read_int reports for input sample i.
  std::function<std::int32_t(std::int64_t raw)> expected;
  // The libsndfile subformat the saved WAV must report for this resolution.
  int subformat;
};

// Lets gtest print a parameter by its description instead of its raw bytes.
void PrintTo(const DiskCase& c, std::ostream* out) {
  *out << c.what;
}

class SdlDiskCapture : public ::testing::TestWithParam<DiskCase> {};

TEST_P(SdlDiskCapture, KnownInputComesBackInTheSavedFile) {
  SKIP_IF_AUDIO_RUNNING();
  const DiskCase& c = GetParam();
  TempFolder folder;
  const int channels = c.settings.channels;
  const int frames = 6000;
  // frames × channels, e.g. 6000 × 2 = 12000 samples for stereo.
  const std::size_t samples = static_cast<std::size_t>(frames * channels);

  // Samples that differ from their neighbours and from silence, in SDL's byte layout.
  std::vector<std::int64_t> input(samples);
  std::string raw;
  for (std::size_t i = 0; i < samples; ++i) {
    // i % 211 runs 0 to 210, so step cycles through -105 to 105.
    const std::int64_t step = static_cast<std::int64_t>(i % 211) - 105;
    std::int64_t value = 0;
    // For U8, 128 ± 105 spans 23 to 233; for S16, 105 × 307 = 32235 stays within 32767; for S32,
    // 105 × 20000003 = 2100000315 stays within 2147483647.
    if (c.bytesPerInputSample == 1) value = 128 + step;
    if (c.bytesPerInputSample == 2) value = step * 307;
    if (c.bytesPerInputSample == 4) value = step * 20000003;
    input[i] = value;
    for (int b = 0; b < c.bytesPerInputSample; ++b)
      raw.push_back(static_cast<char>(value >> (8 * b)));
  }
  const std::string inputFile = folder / "input.raw";
  writeFile(inputFile, raw);

  ScopedEnv env;
  env.set("SDL_AUDIODRIVER", "disk");
  // The disk driver reads capture input from this file and writes playback to the other; the delay
  // is its pause between fragments in milliseconds.
  env.set("SDL_DISKAUDIOFILEIN", inputFile);
  env.set("SDL_DISKAUDIOFILE", folder / "output.raw");
  env.set("SDL_DISKAUDIODELAY", "2");

  SdlCaptureDevice* device = nullptr;
  // The factory keeps the device it makes so the test can poll bytesCaptured; the pointer is used
  // only before the save, whose reopen replaces that device.
  CaptureCommands commands([&] {
    auto made = std::make_unique<SdlCaptureDevice>();
    device = made.get();
    return made;
  });
  std::vector<std::string> messages;
  RecorderCommands recorder([&](const std::string& cmd) { return commands.send(cmd); },
                            [&](const std::string& m) { messages.push_back(m); });
  recorder.openCapture();
  recorder.setCaptureFormat(c.settings);
  recorder.startCapture();
  ASSERT_TRUE(messages.empty()) << messages.front();
  ASSERT_NE(device, nullptr);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Waits until the whole input plus 4096 bytes of the silence after it were captured, so the
  // saved file holds every input sample; the deadline keeps a stalled driver from hanging the
  // test.
  while (device->bytesCaptured() < raw.size() + 4096 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  recorder.stopCapture();
  const std::string saved = folder / "capture.wav";
  recorder.saveCapture(saved);
  ASSERT_TRUE(messages.empty()) << messages.front();

  SF_INFO info{};
  SNDFILE* file = sf_open(saved.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.channels, channels);
  EXPECT_EQ(info.samplerate, c.settings.rate);
  // WAV with the subformat of the requested resolution, e.g. 24 bits give PCM_24 although the
  // input was 32-bit samples.
  EXPECT_EQ(info.format, SF_FORMAT_WAV | c.subformat);
  ASSERT_GE(info.frames, frames);
  std::vector<int> read(static_cast<std::size_t>(info.frames * channels));
  ASSERT_EQ(sf_readf_int(file, read.data(), info.frames), info.frames);
  sf_close(file);
  // sf_readf_int scales every subformat to the full 32-bit range, which the expected functions
  // mirror.
  for (std::size_t i = 0; i < samples; ++i) {
    ASSERT_EQ(read[i], c.expected(input[i])) << c.what << ", sample " << i;
  }
  // After the input file ends the disk driver delivers silence.
  for (std::size_t i = samples; i < read.size(); ++i) ASSERT_EQ(read[i], 0) << c.what << ", " << i;
}

// An input that delivers its first fragment long after the start (as the monitor of an idle sink
// does, which throws away what it rendered ahead once something plays) and then falls behind:
// the recording still runs from the start to the stop, the time the input did not deliver being
// silence, and what it did deliver lies where it arrived, not at the start of the file.
TEST(SdlLateCapture, TheRecordingRunsFromStartToStopWhateverTheInputDelivers) {
  SKIP_IF_AUDIO_RUNNING();
  TempFolder folder;
  constexpr int kRate = 44100;
  constexpr int kDelayMs = 600;  // each fragment of 4096 frames (93 ms) takes this long to come
  std::string raw;
  // 2 × 4096 × 8 samples of 16-bit stereo make 8 fragments of 4096 frames.
  for (int i = 0; i < 2 * 4096 * 8; ++i) {
    raw.push_back(static_cast<char>(0xE8));  // 1000 in every sample: never silence
    raw.push_back(static_cast<char>(0x03));
  }
  writeFile(folder / "input.raw", raw);
  ScopedEnv env;
  env.set("SDL_AUDIODRIVER", "disk");
  env.set("SDL_DISKAUDIOFILEIN", folder / "input.raw");
  env.set("SDL_DISKAUDIOFILE", folder / "output.raw");
  env.set("SDL_DISKAUDIODELAY", std::to_string(kDelayMs));

  SdlCaptureDevice device;
  ASSERT_TRUE(device.open());
  ASSERT_TRUE(device.setFormat({2, kRate, 16}));
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(device.start());
  const auto deadline = started + std::chrono::seconds(20);
  // Waits for the first fragment, which the disk driver holds back for about kDelayMs.
  while (device.bytesCaptured() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GT(device.bytesCaptured(), 0u);
  // Records on for 300 ms after that first delivery while the slow input delivers little, so the
  // file's required length rests on the time from start to stop rather than on what arrived.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto stopped = std::chrono::steady_clock::now();
  ASSERT_TRUE(device.stop());
  const std::string saved = folder / "late.wav";
  ASSERT_TRUE(device.save(saved));

  SF_INFO info{};
  SNDFILE* file = sf_open(saved.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  std::vector<short> samples(static_cast<std::size_t>(info.frames * info.channels));
  ASSERT_EQ(sf_read_short(file, samples.data(), static_cast<sf_count_t>(samples.size())),
            static_cast<sf_count_t>(samples.size()));
  sf_close(file);
  const double seconds = std::chrono::duration<double>(stopped - started).count();
  // E.g. with 1.0 s from start to stop, at least (1.0 − 0.02) × 44100 = 43218 frames.
  EXPECT_GE(static_cast<double>(info.frames), (seconds - 0.02) * kRate)
      << "the file is shorter than the time from start to stop";
  const auto first = std::find_if(samples.begin(), samples.end(), [](short v) { return v != 0; });
  ASSERT_NE(first, samples.end()) << "the input delivered nothing";
  const double firstSecond = static_cast<double>((first - samples.begin()) / info.channels) / kRate;
  // (600 − 93 − 100) / 1000 = 0.407 s: the first non-silent frame may lie no earlier than the
  // delay less one fragment less 100 ms of slack.
  EXPECT_GE(firstSecond, (kDelayMs - 93 - 100) / 1000.0)
      << "the first fragment lies at the start of the file, not where it arrived";
}

// Each row pairs settings with SDL's input sample width, the libsndfile view of each input value
// and the expected subformat.
INSTANTIATE_TEST_SUITE_P(
    CaptureFormats, SdlDiskCapture,
    ::testing::Values(
        DiskCase{"16-bit stereo",
                 {44100, 2, 16},
                 2,
                 [](std::int64_t v) { return static_cast<std::int32_t>(v * 65536); },
                 SF_FORMAT_PCM_16},
        DiskCase{"8-bit mono",
                 {22050, 1, 8},
                 1,
                 [](std::int64_t v) { return static_cast<std::int32_t>((v - 128) * 16777216); },
                 SF_FORMAT_PCM_U8},
        // 24 bits are recorded as 32 and keep the upper three bytes.
        DiskCase{"24-bit three channels",
                 {48000, 3, 24},
                 4,
                 [](std::int64_t v) { return static_cast<std::int32_t>(v & ~std::int64_t{0xFF}); },
                 SF_FORMAT_PCM_24},
        DiskCase{"32-bit mono",
                 {8000, 1, 32},
                 4,
                 [](std::int64_t v) { return static_cast<std::int32_t>(v); },
                 SF_FORMAT_PCM_32}),
    [](const ::testing::TestParamInfo<DiskCase>& info) {
      // gtest test names allow only letters and digits, so "16-bit stereo" becomes "16bitstereo".
      std::string name;
      for (const char* c = info.param.what; *c; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      }
      return name;
    });

}  // namespace
}  // namespace ry

namespace ry::test {
namespace {

// The first fragment of a recording: one that came a little late (a busy machine woke the capture
// thread late) starts the file; one that came long after the start (an idle sink's monitor gives
// nothing until something plays) lies where it arrived, after silence.
TEST(CaptureStart, OnlyALongLateFirstFragmentIsPrecededBySilence) {
  struct Case {
    int arrivesMs;  // after the start, for a fragment of 100 ms
    std::size_t silentFrames;
  };
  // With 1000 frames a second and one byte each, the 100-byte fragment lasts 100 ms. Arriving at
  // 700 ms it began at 600 ms, giving 600 silent frames, while arrivals up to 240 ms still start
  // the file.
  for (const Case c : {Case{100, 0}, Case{180, 0}, Case{240, 0}, Case{700, 600}}) {
    using Clock = CaptureTimeline::Clock;
    // The clock's epoch serves as start; only differences from it matter.
    const Clock::time_point start{};
    CaptureTimeline timeline;
    // The silent frames this timeline inserts read 128, as the check below expects.
    timeline.begin(start, 1000, 1, 128);
    const std::vector<std::uint8_t> fragment(100, 200);
    timeline.receive(fragment.data(), fragment.size(),
                     start + std::chrono::milliseconds(c.arrivesMs));
    // take yields the whole recording: any silence first, then the fragment.
    const std::vector<std::uint8_t> bytes = timeline.take();
    ASSERT_EQ(bytes.size(), c.silentFrames + fragment.size()) << c.arrivesMs;
    for (std::size_t i = 0; i < bytes.size(); ++i)
      ASSERT_EQ(bytes[i], i < c.silentFrames ? 128 : 200) << c.arrivesMs << ", byte " << i;
  }
}

}  // namespace
}  // namespace ry::test
