// Audio output: the voice rules, gains, timing and resampling on the offline engine; voice
// replacement and buffer retirement; the frame clock against callback jitter; the command queue
// across threads; saving a voice; the SDL backend opening or falling back to silence.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "sound/AudioEngine.h"
#include "sound/AudioOutput.h"
#include "sound/CommandQueue.h"
#include "sound/FrameClock.h"
#include "sound/Mixer.h"
#include "sound/PulseBackend.h"
#include "sound/Voice.h"

namespace ry {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using Bytes = std::vector<std::uint8_t>;

constexpr int kRate = 48000;
constexpr int kChunk = 256;
const AudioClock::time_point kZero = AudioClock::time_point(std::chrono::seconds(1000));
const std::int64_t kLatencyFrames = AudioEngine::kSchedulingLatency.count() * kRate / 1000;

// A 0.1 s sound with no zero byte and no two equal neighbours, so shifts show.
Bytes varyingSound(std::size_t size = 2205) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) {
    b[i] = static_cast<std::uint8_t>(128 + 90 * std::sin(0.05 * static_cast<double>(i)) + 20 +
                                     static_cast<double>(i % 7));
  }
  return b;
}

Bytes constantSound(std::size_t size, std::uint8_t value) {
  return Bytes(size, value);
}

// An offline engine at 48 kHz with one device handle, rendered in 256-frame buffers.
class OfflineAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = AudioEngine::offline(kRate, kZero);
    device.emplace(AudioOutput(*engine).createDevice());
  }

  std::shared_ptr<Voice> makeVoice(const Bytes& bytes) {
    auto v = device->createVoice(0xE0, bytes.size(), WaveFormat{});
    v->write(bytes);
    return v;
  }

  // Interleaved stereo.
  std::vector<float> render(int frames, int chunk = kChunk) {
    std::vector<float> out(2 * static_cast<std::size_t>(frames));
    for (int done = 0; done < frames; done += chunk) {
      engine->renderOffline(out.data() + 2 * done, std::min(chunk, frames - done));
    }
    return out;
  }

  std::unique_ptr<AudioEngine> engine;
  std::optional<SoundDevice> device;
};

float leftAt(const std::vector<float>& out, std::int64_t frame) {
  return out[2 * frame];
}
float rightAt(const std::vector<float>& out, std::int64_t frame) {
  return out[2 * frame + 1];
}

std::int64_t firstSounding(const std::vector<float>& out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] != 0.0f) return static_cast<std::int64_t>(i / 2);
  }
  return -1;
}

std::int64_t lastSounding(const std::vector<float>& out) {
  for (std::size_t i = out.size(); i-- > 0;) {
    if (out[i] != 0.0f) return static_cast<std::int64_t>(i / 2);
  }
  return -1;
}

std::vector<float> chunkOf(const std::vector<float>& out, int chunk) {
  const auto begin = out.begin() + 2 * kChunk * chunk;
  return std::vector<float>(begin, begin + 2 * kChunk);
}

// --- Play, stop and position ---

enum class Act { kPlay, kStop, kRewind };

struct ScriptCase {
  const char* name;
  std::map<int, std::vector<Act>> actions;  // before rendering buffer n
  // Buffer ranges [from, to) of the result and the buffer of a single play's output they must
  // equal from `from` on; -1 = silent.
  struct Expect {
    int from;
    int to;
    int reference;
  };
  std::vector<Expect> expect;
};

class VoiceRules : public OfflineAudio, public ::testing::WithParamInterface<ScriptCase> {
 protected:
  std::vector<float> run(const std::map<int, std::vector<Act>>& actions, int chunks) {
    auto v = makeVoice(varyingSound());
    std::vector<float> out;
    for (int c = 0; c < chunks; ++c) {
      if (auto it = actions.find(c); it != actions.end()) {
        for (Act a : it->second) {
          if (a == Act::kPlay) v->play();
          if (a == Act::kStop) v->stop();
          if (a == Act::kRewind) v->setPosition(0);
        }
      }
      auto part = render(kChunk);
      out.insert(out.end(), part.begin(), part.end());
    }
    return out;
  }
};

TEST_P(VoiceRules, OutputMatchesTheRules) {
  const ScriptCase& c = GetParam();
  constexpr int kChunks = 60;
  const auto single = run({{0, {Act::kPlay}}}, kChunks);
  ASSERT_NE(firstSounding(single), -1);
  const auto out = run(c.actions, kChunks);
  for (const auto& e : c.expect) {
    for (int chunk = e.from; chunk < e.to; ++chunk) {
      const auto got = chunkOf(out, chunk);
      if (e.reference < 0) {
        EXPECT_EQ(firstSounding(got), -1) << "buffer " << chunk << " should be silent";
      } else {
        EXPECT_EQ(got, chunkOf(single, e.reference + chunk - e.from)) << "buffer " << chunk;
      }
    }
  }
}

// The 0.1 s sound lasts 4800 frames: buffers 0..18.
INSTANTIATE_TEST_SUITE_P(
    Offline, VoiceRules,
    ::testing::Values(
        ScriptCase{"PlayAgainWhileSoundingChangesNothing",
                   {{0, {Act::kPlay}}, {3, {Act::kPlay}}, {18, {Act::kPlay, Act::kPlay}}},
                   {{0, 60, 0}}},
        ScriptCase{"PlayAfterTheEndStartsAgain",
                   {{0, {Act::kPlay}}, {30, {Act::kPlay}}},
                   {{0, 19, 0}, {19, 30, -1}, {30, 49, 0}, {49, 60, -1}}},
        ScriptCase{"StopKeepsThePosition",
                   {{0, {Act::kPlay}}, {5, {Act::kStop}}, {12, {Act::kPlay}}},
                   {{0, 5, 0}, {5, 12, -1}, {12, 26, 5}, {26, 60, -1}}},
        ScriptCase{"StopAndPositionZeroStartFromTheBeginning",
                   {{0, {Act::kPlay}}, {5, {Act::kStop, Act::kRewind}}, {12, {Act::kPlay}}},
                   {{0, 5, 0}, {5, 12, -1}, {12, 31, 0}, {31, 60, -1}}},
        ScriptCase{"PositionZeroWhileSoundingJumpsToTheBeginning",
                   {{0, {Act::kPlay}}, {5, {Act::kRewind}}},
                   {{0, 5, 0}, {5, 24, 0}, {24, 60, -1}}},
        ScriptCase{"StopOfASilentVoiceKeepsItSilent",
                   {{4, {Act::kStop}}, {6, {Act::kPlay}}},
                   {{0, 6, -1}, {6, 25, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OfflineAudio, TimedPlaysOfALongSoundAHundredMsApartGiveOneSound) {
  const Bytes sound = varyingSound(22050);  // 1 s
  auto once = makeVoice(sound);
  once->play(kZero);
  const auto single = render(kRate * 3 / 2);

  engine = AudioEngine::offline(kRate, kZero);
  device.emplace(AudioOutput(*engine).createDevice());
  auto twice = makeVoice(sound);
  twice->play(kZero);
  twice->play(kZero + milliseconds(100));
  EXPECT_EQ(render(kRate * 3 / 2), single);
  EXPECT_EQ(twice->playCalls(), 2);
}

TEST_F(OfflineAudio, TimedPlayAfterTheEndOfAShortSoundStartsAgain) {
  auto v = makeVoice(varyingSound(441));  // 20 ms = 960 frames
  v->play(kZero);
  v->play(kZero + milliseconds(100));
  const auto out = render(kRate / 2);
  const std::int64_t first = kLatencyFrames;
  const std::int64_t second = kLatencyFrames + kRate / 10;
  ASSERT_EQ(firstSounding(out), first);
  for (std::int64_t f = 0; f < 960; ++f) {
    ASSERT_EQ(leftAt(out, second + f), leftAt(out, first + f)) << f;
  }
  EXPECT_EQ(lastSounding(out), second + 959);
}

// --- When a play starts ---

struct StartCase {
  const char* name;
  std::int64_t renderedBefore;  // frames rendered before the play
  std::optional<nanoseconds> idealAfterZero;
  int chunk;
  std::int64_t expectedFrame;
  std::int64_t lateFrames = 0;  // a timed play whose frame was rendered already is counted late
};

class PlayStart : public OfflineAudio, public ::testing::WithParamInterface<StartCase> {};

TEST_P(PlayStart, StartsOnTheExactFrame) {
  const StartCase& c = GetParam();
  auto v = makeVoice(constantSound(2000, 255));
  render(static_cast<int>(c.renderedBefore), c.chunk);
  if (c.idealAfterZero) {
    v->play(kZero + *c.idealAfterZero);
  } else {
    v->play();
  }
  const auto out = render(6000, c.chunk);
  const std::int64_t start = c.expectedFrame - c.renderedBefore;
  ASSERT_EQ(firstSounding(out), start);
  EXPECT_EQ(leftAt(out, start), 127.0f / 128.0f);  // the first sample itself, not interpolated
  const AudioEngine::LateSounds late = engine->takeLateSounds();
  EXPECT_EQ(late.count, c.lateFrames > 0 ? 1 : 0);
  EXPECT_DOUBLE_EQ(late.worstMs, 1000.0 * static_cast<double>(c.lateFrames) / kRate);
}

INSTANTIATE_TEST_SUITE_P(
    Offline, PlayStart,
    ::testing::Values(
        StartCase{"AtFrameZeroTime", 0, nanoseconds(0), kChunk, kLatencyFrames},
        StartCase{"TenMsLater", 0, milliseconds(10), kChunk, kLatencyFrames + 480},
        // 1/3 ms is 16 frames; 10.4 us is half a frame and rounds up.
        StartCase{"ThirdOfAMs", 0, nanoseconds(333'333), kChunk, kLatencyFrames + 16},
        StartCase{"HalfAFrameRoundsToNearest", 0, nanoseconds(10'417), kChunk, kLatencyFrames + 1},
        StartCase{"InsideAnOddSizedBuffer", 0, milliseconds(41), 1000, kLatencyFrames + 1968},
        StartCase{"OneFrameBuffers", 0, milliseconds(1), 1, kLatencyFrames + 48},
        StartCase{"AlreadyPastStartsWithTheNextBuffer", 3000, nanoseconds(0), kChunk, 3000,
                  3000 - kLatencyFrames},
        StartCase{"WithoutATimeStartsWithTheNextBuffer", 1000, std::nullopt, 1000, 1000},
        StartCase{"BeforeFrameZeroStartsAtOnce", 0, -milliseconds(500), kChunk, 0,
                  kRate / 2 - kLatencyFrames}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Levels ---

struct GainCase {
  const char* name;
  int volume;
  int pan;
  double leftDb;  // -inf: silent
  double rightDb;
};

class Gains : public OfflineAudio, public ::testing::WithParamInterface<GainCase> {};

constexpr double kSilent = -std::numeric_limits<double>::infinity();

TEST_P(Gains, VolumeAndPanInDecibels) {
  const GainCase& c = GetParam();
  auto v = makeVoice(constantSound(22050, 192));  // 0.5
  v->setVolume(c.volume);
  v->setPan(c.pan);
  v->play();
  const auto out = render(2000);
  auto db = [](float level) { return level == 0.0f ? kSilent : 20.0 * std::log10(level / 0.5); };
  for (std::int64_t f : {100, 1999}) {
    if (c.leftDb == kSilent) {
      EXPECT_EQ(leftAt(out, f), 0.0f);
    } else {
      EXPECT_NEAR(db(leftAt(out, f)), c.leftDb, 1e-4);
    }
    if (c.rightDb == kSilent) {
      EXPECT_EQ(rightAt(out, f), 0.0f);
    } else {
      EXPECT_NEAR(db(rightAt(out, f)), c.rightDb, 1e-4);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Offline, Gains,
                         ::testing::Values(GainCase{"Full", 0, 0, 0, 0},
                                           GainCase{"SixDbDown", -600, 0, -6, -6},
                                           GainCase{"ThirtyDbDown", -3000, 0, -30, -30},
                                           GainCase{"Lowest", -10000, 0, -100, -100},
                                           GainCase{"AboveFullIsHeldAtFull", 500, 0, 0, 0},
                                           GainCase{"PanLeftLowersRight", 0, -600, 0, -6},
                                           GainCase{"PanRightLowersLeft", 0, 2500, -25, 0},
                                           GainCase{"HardLeft", 0, -10000, 0, kSilent},
                                           GainCase{"HardRight", 0, 10000, kSilent, 0},
                                           GainCase{"BeyondHardRight", 0, 30000, kSilent, 0},
                                           GainCase{"VolumeAndPanAdd", -1000, -2000, -10, -30}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OfflineAudio, VolumePanAndFrequencyActAtOnceWhileSounding) {
  auto v = makeVoice(constantSound(22050, 192));
  v->play();
  render(1000);
  v->setVolume(-600);
  auto out = render(kChunk);
  EXPECT_NEAR(leftAt(out, 0), 0.5 * std::pow(10.0, -0.3), 1e-6);
  v->setPan(10000);
  out = render(kChunk);
  EXPECT_EQ(leftAt(out, 0), 0.0f);
  EXPECT_GT(rightAt(out, 0), 0.0f);
  // 1000 + 512 frames at 22050 Hz used 694.575 samples; at 110250 Hz the other 21355.425 take
  // 9298 frames where they would have taken 46488.
  v->setFrequency(110250);
  out = render(20000);
  EXPECT_NEAR(static_cast<double>(lastSounding(out)), 9297, 1);
}

TEST_F(OfflineAudio, VoicesSoundTogetherAndTheSumIsClamped) {
  auto half = makeVoice(constantSound(4000, 192));     // 0.5
  auto quarter = makeVoice(constantSound(4000, 160));  // 0.25
  half->play();
  quarter->play();
  auto out = render(1000);
  EXPECT_FLOAT_EQ(leftAt(out, 500), 0.75f);
  EXPECT_FLOAT_EQ(rightAt(out, 500), 0.75f);

  std::vector<std::shared_ptr<Voice>> loud;
  for (std::uint8_t level : {255, 255, 1, 1, 1, 1}) {
    loud.push_back(makeVoice(constantSound(4000, level)));
  }
  for (int i = 0; i < 2; ++i) loud[i]->play();
  out = render(1000);
  EXPECT_EQ(leftAt(out, 500), 1.0f);  // 0.75 + 2 * 127/128
  for (int i = 2; i < 6; ++i) loud[i]->play();
  out = render(1000);
  EXPECT_EQ(rightAt(out, 500), -1.0f);  // 0.75 + 2 * 127/128 - 4 * 127/128
}

// --- Samples and resampling ---

struct RateCase {
  int frequency;
  std::int64_t frames;  // until the 22050 samples have played
};

class PlaybackRate : public OfflineAudio, public ::testing::WithParamInterface<RateCase> {};

TEST_P(PlaybackRate, SetsHowLongTheSoundLasts) {
  auto v = makeVoice(constantSound(22050, 200));
  v->setFrequency(GetParam().frequency);
  v->play();
  const auto out = render(100000);
  EXPECT_EQ(firstSounding(out), 0);
  EXPECT_NEAR(static_cast<double>(lastSounding(out) + 1), static_cast<double>(GetParam().frames),
              1.0);
}

INSTANTIATE_TEST_SUITE_P(Offline, PlaybackRate,
                         ::testing::Values(RateCase{0, 48000}, RateCase{22050, 48000},
                                           RateCase{44100, 24000}, RateCase{11025, 96000},
                                           RateCase{-5, 48000}));

TEST_F(OfflineAudio, ByteZeroPlaysAsSilence) {
  Bytes padded = constantSound(2100, 0);
  Bytes mid = constantSound(2100, 128);
  std::fill_n(padded.begin(), 100, 255);
  std::fill_n(mid.begin(), 100, 255);
  auto withZeros = makeVoice(padded);
  withZeros->play();
  const auto zerosOut = render(6000);
  // The cubic reaches one sample past the last loud one (position 101, frame 220), then silence.
  EXPECT_EQ(lastSounding(zerosOut), 219);

  engine = AudioEngine::offline(kRate, kZero);
  device.emplace(AudioOutput(*engine).createDevice());
  auto withMid = makeVoice(mid);
  withMid->play();
  EXPECT_EQ(render(6000), zerosOut);

  auto allZero = makeVoice(constantSound(22050, 0));
  allZero->play();
  EXPECT_EQ(firstSounding(render(6000)), -1);
}

TEST_F(OfflineAudio, ResamplingIsCubic) {
  // A 2 kHz sine at 22050 Hz played at 48 kHz. Straight-line interpolation misses the curve by
  // up to 0.035 here; the cubic stays within the 8-bit rounding and a little more.
  constexpr double kAmplitude = 100.0 / 128.0;
  constexpr double kOmega = 2 * std::numbers::pi * 2000.0 / 22050.0;
  Bytes sine(5000);
  for (std::size_t n = 0; n < sine.size(); ++n) {
    sine[n] = static_cast<std::uint8_t>(std::lround(128 + 100 * std::sin(kOmega * n)));
  }
  auto v = makeVoice(sine);
  v->play();
  const auto out = render(10000);
  double worst = 0;
  for (int k = 10; k < 10000; ++k) {
    const double source = k * 22050.0 / 48000.0;
    worst = std::max(worst, std::abs(leftAt(out, k) - kAmplitude * std::sin(kOmega * source)));
  }
  EXPECT_LT(worst, 0.01);
  // Where the positions meet a sample (every 320 frames) the curve passes through that sample.
  for (int k = 0; k < 10000; k += 320) {
    EXPECT_NEAR(leftAt(out, k), (static_cast<float>(sine[k * 147 / 320]) - 128.0f) / 128.0f, 1e-5);
  }
}

// --- Voices made, rewritten and thrown away ---

TEST_F(OfflineAudio, WriteFillsFromTheFirstByteAndLeavesTheRestZero) {
  auto v = device->createVoice(0xE0, 6, WaveFormat{});
  ASSERT_TRUE(v);
  EXPECT_EQ(v->size(), 6u);
  EXPECT_EQ(Bytes(v->data().begin(), v->data().end()), Bytes(6, 0));
  v->write(Bytes{1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_EQ(Bytes(v->data().begin(), v->data().end()), (Bytes{1, 2, 3, 4, 5, 6}));
  v->write(Bytes{9, 9});
  EXPECT_EQ(Bytes(v->data().begin(), v->data().end()), (Bytes{9, 9, 0, 0, 0, 0}));
  EXPECT_EQ(v->format().samplesPerSec, 22050);

  // What was asked, as asked, even where the mixer holds a value at its limit.
  EXPECT_EQ(v->volume(), 0);
  EXPECT_EQ(v->pan(), 0);
  EXPECT_EQ(v->frequency(), 0);
  EXPECT_EQ(v->playCalls(), 0);
  v->setVolume(-12000);
  v->setPan(300);
  v->setFrequency(500000);
  v->play();
  v->play(kZero);
  EXPECT_EQ(v->volume(), -12000);
  EXPECT_EQ(v->pan(), 300);
  EXPECT_EQ(v->frequency(), 500000);
  EXPECT_EQ(v->playCalls(), 2);
}

TEST_F(OfflineAudio, FormatsTheMixerCannotPlayGiveNoVoice) {
  WaveFormat sixteen;
  sixteen.bitsPerSample = 16;
  WaveFormat stereo;
  stereo.channels = 2;
  WaveFormat floats;
  floats.formatTag = 3;
  WaveFormat noRate;
  noRate.samplesPerSec = 0;
  for (const WaveFormat& f : {sixteen, stereo, floats, noRate}) {
    EXPECT_EQ(device->createVoice(0xE0, 100, f), nullptr);
  }
  EXPECT_EQ(device->createVoice(0xE0, SoundDevice::kMaxVoiceBytes + 1, WaveFormat{}), nullptr);
  EXPECT_NE(device->createVoice(0xE0, 0, WaveFormat{}), nullptr);
}

TEST_F(OfflineAudio, RewriteWhileSoundingGoesOnInTheNewBytes) {
  auto v = makeVoice(constantSound(22050, 192));
  v->play();
  render(3000);
  v->write(constantSound(22050, 160));
  const auto out = render(1000);
  EXPECT_EQ(leftAt(out, 0), 0.25f);
  EXPECT_NEAR(static_cast<double>(lastSounding(render(50000))), 48000 - 4000 - 1, 1);
  EXPECT_EQ(engine->mixer()->buffersHeldByAudio(), 1u);
}

TEST_F(OfflineAudio, DestroyingAVoiceEndsItsSound) {
  auto v = makeVoice(constantSound(22050, 192));
  v->play();
  EXPECT_NE(firstSounding(render(1000)), -1);
  v.reset();
  EXPECT_EQ(firstSounding(render(1000)), -1);
  EXPECT_EQ(engine->mixer()->buffersHeldByAudio(), 0u);
}

TEST_F(OfflineAudio, ReplacedVoicesAreRetired) {
  // As the program does: the channel voices are made anew at every sound choice.
  std::vector<std::shared_ptr<Voice>> channels(30);
  std::mt19937 random(7);
  const Bytes sound = varyingSound(3000);
  for (int round = 0; round < 3000; ++round) {
    auto& slot = channels[random() % channels.size()];
    slot = makeVoice(sound);
    slot->play();
    if (round % 7 == 0) render(kChunk);
  }
  render(kChunk);
  EXPECT_LE(engine->mixer()->buffersHeldByAudio(), channels.size());
  const auto out = render(kChunk);
  EXPECT_NE(firstSounding(out), -1);
  channels.clear();
  render(kChunk);
  EXPECT_EQ(engine->mixer()->buffersHeldByAudio(), 0u);
}

TEST_F(OfflineAudio, ThousandsOfCommandsBetweenRendersNeitherBlockNorLeak) {
  auto v = makeVoice(constantSound(1000, 192));
  for (int i = 0; i < 20000; ++i) {
    v->write(constantSound(1000, static_cast<std::uint8_t>(100 + i % 100)));
    v->setVolume(-(i % 1000));
  }
  v->setVolume(0);
  v->play();
  const auto out = render(kChunk);
  EXPECT_EQ(leftAt(out, 0), (199.0f - 128.0f) / 128.0f);  // the last write: 100 + 19999 % 100
  EXPECT_EQ(engine->mixer()->buffersHeldByAudio(), 1u);
}

TEST_F(OfflineAudio, VoicesOutliveTheirDeviceHandleAndTheEngine) {
  std::shared_ptr<Voice> v;
  {
    SoundDevice handle = AudioOutput(*engine).createDevice("any id");
    handle.setCooperativeLevel(1);
    v = handle.createVoice(0xE0, 1000, WaveFormat{});
  }
  v->write(constantSound(1000, 192));
  v->play();
  EXPECT_NE(firstSounding(render(kChunk)), -1);

  engine.reset();
  // Silent but still usable, and nothing is freed twice or left behind.
  v->write(constantSound(1000, 160));
  v->setVolume(-100);
  v->play();
  v->stop();
  EXPECT_EQ(v->data()[0], 160);
  auto later = device->createVoice(0xE0, 100, WaveFormat{});
  ASSERT_TRUE(later);
  later->play();
}

// --- Saving ---

struct SaveCase {
  std::size_t size;
};

class SaveToFile : public OfflineAudio, public ::testing::WithParamInterface<SaveCase> {
 protected:
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("rytmora-audio-" + std::to_string(::getpid()) + "-" + std::to_string(GetParam().size));
};

std::uint32_t le32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t le16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

TEST_P(SaveToFile, WritesTheCanonical44ByteHeader) {
  const std::size_t n = GetParam().size;
  std::filesystem::create_directories(dir);
  const auto path = (dir / "voice.wav").string();
  const Bytes sound = varyingSound(n);
  auto v = makeVoice(sound);
  std::string error;
  ASSERT_TRUE(v->saveToFile(path, &error)) << error;

  std::ifstream in(path, std::ios::binary);
  const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::size_t pad = n % 2;  // RIFF chunks are padded to an even size
  ASSERT_EQ(file.size(), 44 + n + pad);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
  EXPECT_EQ(le32(file, 4), 36 + n + pad);
  EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(le32(file, 16), 16u);     // plain PCM format chunk
  EXPECT_EQ(le16(file, 20), 1);       // PCM
  EXPECT_EQ(le16(file, 22), 1);       // mono
  EXPECT_EQ(le32(file, 24), 22050u);  // samples per second
  EXPECT_EQ(le32(file, 28), 22050u);  // bytes per second
  EXPECT_EQ(le16(file, 32), 1);       // block align
  EXPECT_EQ(le16(file, 34), 8);       // bits per sample
  EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 40), "data");
  EXPECT_EQ(le32(file, 40), n);
  EXPECT_EQ(Bytes(file.begin() + 44, file.begin() + 44 + static_cast<std::ptrdiff_t>(n)), sound);

  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.samplerate, 22050);
  EXPECT_EQ(info.frames, static_cast<sf_count_t>(n));
  Bytes back(n);
  EXPECT_EQ(sf_read_raw(f, back.data(), static_cast<sf_count_t>(n)), static_cast<sf_count_t>(n));
  EXPECT_EQ(back, sound);
  sf_close(f);
}

INSTANTIATE_TEST_SUITE_P(Offline, SaveToFile, ::testing::Values(SaveCase{2205}, SaveCase{2204}),
                         [](const auto& info) { return std::to_string(info.param.size); });

TEST_F(OfflineAudio, SaveToAFolderThatIsNotThereFailsWithAReason) {
  auto v = makeVoice(varyingSound(100));
  std::string error;
  EXPECT_FALSE(v->saveToFile("/nonexistent-rytmora-folder/voice.wav", &error));
  EXPECT_FALSE(error.empty());
}

// --- The frame clock of a real device ---

struct JitterCase {
  const char* name;
  double trueRate;  // the device's real rate; nominal is 48000
  double jitterMs;  // callback wake-up lateness, uniform 0..jitter
};

class FrameClockJitter : public ::testing::TestWithParam<JitterCase> {};

TEST_P(FrameClockJitter, JitterDoesNotMoveOnsets) {
  const JitterCase& c = GetParam();
  FrameClock clock(kRate);
  std::mt19937 random(11);
  std::uniform_real_distribution<double> lateness(0.0, c.jitterMs * 1e-3);
  const double start = 5000.0;  // seconds on the audio clock
  auto at = [](double seconds) {
    return AudioClock::time_point(
        std::chrono::duration_cast<AudioClock::duration>(std::chrono::duration<double>(seconds)));
  };
  // Frames of a start time 30 ms ahead, as a timed play brings, less its true frame. The clock
  // may place its lock point anywhere within the wake-up lateness, but must hold it steady.
  double lowest = 1e9;
  double highest = -1e9;
  for (std::int64_t n = 0; n < 10 * kRate; n += kChunk) {
    const double due = start + static_cast<double>(n) / c.trueRate;
    const double woke = due + lateness(random);
    clock.update(at(woke), n, kChunk);
    if (n < 4 * kRate) continue;  // let the loop settle
    const double target = woke + 0.03;
    const double off =
        static_cast<double>(clock.frameAt(at(target))) - (target - start) * c.trueRate;
    lowest = std::min(lowest, off);
    highest = std::max(highest, off);
  }
  const double rawSpread = c.jitterMs * 1e-3 * c.trueRate;  // taking each wake-up at its word
  // The filtered clock moves onsets by a quarter of the raw spread at most (and by less than a
  // frame without jitter), and never places them outside the lateness.
  EXPECT_LE(highest - lowest, 0.25 * rawSpread + 1.0) << "raw spread " << rawSpread;
  EXPECT_GE(lowest, -rawSpread - 1.0);
  EXPECT_LE(highest, 1.0);
  EXPECT_NEAR(clock.measuredRate(), c.trueRate, c.trueRate * 5e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Simulated, FrameClockJitter,
    ::testing::Values(JitterCase{"NominalRateTwoMsJitter", 48000, 2.0},
                      JitterCase{"SlowCardOneMsJitter", 47990, 1.0},
                      // SDL's dummy driver sleeps whole milliseconds: 5 ms per 256 frames.
                      JitterCase{"FastDummyDriver", 51200, 1.0},
                      JitterCase{"NoJitter", 48000, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

// A busy machine: wake-ups a few hundredths of a millisecond late as a rule, and now and then a
// burst of several milliseconds. `lateness(n)` gives buffer n's in seconds; `shift(n)` moves the
// device itself. Returns, per buffer after the first four seconds, the frame of a start time 30 ms
// ahead less its true frame.
std::vector<std::int64_t> framesOffTruth(const std::function<double(std::int64_t)>& lateness,
                                         const std::function<double(std::int64_t)>& shift) {
  FrameClock clock(kRate);
  auto at = [](double seconds) {
    return AudioClock::time_point(
        std::chrono::duration_cast<AudioClock::duration>(std::chrono::duration<double>(seconds)));
  };
  const double start = 5000.0;
  std::vector<std::int64_t> off;
  for (std::int64_t b = 0; b < 30 * kRate / kChunk; ++b) {
    const std::int64_t n = b * kChunk;
    const double due = start + shift(b) + static_cast<double>(n) / kRate;
    clock.update(at(due + lateness(b)), n, kChunk);
    if (n < 4 * kRate) continue;
    const double target = due + 0.03;
    off.push_back(clock.frameAt(at(target)) - std::llround((target - start) * kRate));
  }
  return off;
}

double usualLateness(std::int64_t b) {
  return 40e-6 + 20e-6 * std::sin(static_cast<double>(b) * 0.7);
}

TEST(FrameClock, LateWakeUpsNowAndThenDoNotMoveOnsets) {
  // Every two seconds a burst: 10 ms, 4 ms and 2 ms late in a row.
  auto lateness = [](std::int64_t b) {
    const std::int64_t inBurst = b % 375;
    if (inBurst == 100) return 10e-3;
    if (inBurst == 101) return 4e-3;
    if (inBurst == 102) return 2e-3;
    return usualLateness(b);
  };
  const auto off = framesOffTruth(lateness, [](std::int64_t) { return 0.0; });
  const auto [lowest, highest] = std::minmax_element(off.begin(), off.end());
  EXPECT_LE(*highest - *lowest, 1);
}

TEST(FrameClock, FollowsALastingShiftWithinSeconds) {
  // At 10 s the device's buffers come 5 ms later for good (240 frames).
  const std::int64_t shiftAt = 10 * kRate / kChunk;
  auto shift = [&](std::int64_t b) { return b >= shiftAt ? 5e-3 : 0.0; };
  const auto off = framesOffTruth(usualLateness, shift);
  const std::int64_t before = off[static_cast<std::size_t>(shiftAt - 4 * kRate / kChunk) - 1];
  // Five seconds after the shift the mapping has it, to the frame (the loop without a bound on
  // its errors takes three).
  const std::size_t settled =
      static_cast<std::size_t>(shiftAt + 5 * kRate / kChunk - 4 * kRate / kChunk);
  for (std::size_t i = settled; i < off.size(); ++i) {
    ASSERT_NEAR(off[i], before - 240, 1) << "buffer " << i;
  }
}

TEST(FrameClock, AStallRestartsTheMapping) {
  FrameClock clock(kRate);
  EXPECT_EQ(clock.frameAt(AudioClock::now()), 0);  // nothing known yet
  const AudioClock::time_point start = kZero;
  std::int64_t n = 0;
  for (; n < 2 * kRate; n += kChunk) {
    clock.update(start + nanoseconds(n * 1'000'000'000LL / kRate), n, kChunk);
  }
  // The machine slept for a minute; the next buffer is asked for then.
  const AudioClock::time_point woke =
      start + nanoseconds(n * 1'000'000'000LL / kRate) + std::chrono::seconds(60);
  clock.update(woke, n, kChunk);
  EXPECT_EQ(clock.frameAt(woke), n);
  EXPECT_EQ(clock.frameAt(woke + milliseconds(10)), n + 480);
}

// A server's stream starts with one request for its whole queue, then asks for what it took, in
// sizes that change: the mapping may restart, but it never runs backwards or races ahead.
TEST(FrameClock, ABurstOfChangingSizesNeverThrowsTheMappingOff) {
  FrameClock clock(kRate);
  const std::int64_t kQueue = 2304;
  const int sizes[] = {256, 256, 512, 256, 768, 256, 256, 512};
  std::int64_t rendered = 0;
  std::int64_t consumed = 0;
  for (int i = 0; i < 400; ++i) {
    const int frames = i == 0 ? static_cast<int>(kQueue) : sizes[i % 8];
    if (i > 0) consumed += frames;  // each request after the first asks for what was played
    const AudioClock::time_point now = kZero + nanoseconds(consumed * 1'000'000'000LL / kRate);
    clock.update(now, rendered, frames);
    rendered += frames;
    const std::int64_t here = clock.frameAt(now);
    const std::int64_t later = clock.frameAt(now + milliseconds(10));
    // 10 ms is 480 frames: at most twice or half that while the loop takes in a size change.
    ASSERT_GE(later - here, 240) << "request " << i;
    ASSERT_LE(later - here, 960) << "request " << i;
    ASSERT_LE(std::abs(here - consumed), kQueue + 768) << "request " << i;
  }
}

// --- The command queue ---

TEST(SpscQueue, DeliversEverythingInOrderAcrossThreads) {
  SpscQueue<std::uint64_t, 64> queue;
  constexpr std::uint64_t kCount = 300000;
  std::thread consumer([&] {
    std::uint64_t expected = 0;
    std::uint64_t value = 0;
    while (expected < kCount) {
      if (queue.pop(value)) {
        ASSERT_EQ(value, expected);
        ++expected;
      }
    }
  });
  for (std::uint64_t i = 0; i < kCount;) {
    if (queue.push(i)) ++i;
  }
  consumer.join();
  std::uint64_t left = 0;
  EXPECT_FALSE(queue.pop(left));
}

TEST(SpscQueue, RefusesWhenFull) {
  SpscQueue<int, 4> queue;
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(queue.push(i));
  EXPECT_FALSE(queue.push(4));
  int v = -1;
  EXPECT_TRUE(queue.pop(v));
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(queue.push(4));
}

// --- The real backend ---

// Sets (or, with no value, unsets) an environment variable for one test and puts the old value
// back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

bool waitUntil(const std::function<bool()>& done) {
  const auto deadline = AudioClock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (AudioClock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(2));
  }
  return true;
}

TEST(SdlBackend, DummyDriverOpensOrReportsCleanly) {
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  auto engine = AudioEngine::openDevice();
  ASSERT_TRUE(engine);
  if (engine->hasDevice()) {
    EXPECT_EQ(engine->statusLine().rfind("audio: driver dummy, ", 0), 0u) << engine->statusLine();
    EXPECT_GT(engine->deviceRate(), 0);
  } else {
    EXPECT_NE(engine->statusLine().find("running silently"), std::string::npos);
  }
  // Either way the mixer runs: voices play, end and are retired.
  SoundDevice device = AudioOutput(*engine).createDevice();
  auto v = device.createVoice(0xE0, 2205, WaveFormat{});
  v->write(varyingSound(2205));
  v->play();
  const std::int64_t before = engine->framesRendered();
  EXPECT_TRUE(waitUntil([&] { return engine->framesRendered() > before + 2 * kRate / 10; }));
  v.reset();
  EXPECT_TRUE(waitUntil([&] {
    engine->mixer()->reclaim();
    return engine->mixer()->buffersHeldByAudio() == 0;
  }));
  engine.reset();  // closes the stream while it runs
}

// The server's own stream asked for where no server answers: the attempt costs nothing, and the
// program goes on through SDL (or silently).
TEST(ServerStream, NoServerFallsBackToSdl) {
  ScopedEnv driver("SDL_AUDIODRIVER", nullptr);
  ScopedEnv choice("RYTMORA_AUDIO", "pulse");
  ScopedEnv server("PULSE_SERVER", "unix:/nonexistent/rytmora-test/native");
  ScopedEnv runtime("PIPEWIRE_REMOTE", "/nonexistent/rytmora-test/pipewire-0");
  const auto start = AudioClock::now();
  auto engine = AudioEngine::openDevice();
  ASSERT_TRUE(engine);
  EXPECT_LT(AudioClock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(engine->statusLine().find("pulseaudio-native"), std::string::npos)
      << engine->statusLine();
  const std::int64_t before = engine->framesRendered();
  EXPECT_TRUE(waitUntil([&] { return engine->framesRendered() > before; }));
}

// What the user may set as the server's queue: whole milliseconds in range; anything else leaves
// the program's own queue.
TEST(ServerStream, QueueSettingTakesWholeMillisecondsInRangeOnly) {
  const struct {
    const char* text;
    std::optional<int> frames;
  } cases[] = {
      {"64", 64 * 48},         {"5", 5 * 48},         {"500", 500 * 48},
      {"4", std::nullopt},     {"501", std::nullopt}, {"0", std::nullopt},
      {"-20", std::nullopt},   {"", std::nullopt},    {"20ms", std::nullopt},
      {" 20", std::nullopt},   {"2.5", std::nullopt}, {"99999999999999999999", std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PulseBackend::queueFramesFrom(c.text), c.frames) << (c.text ? c.text : "(unset)");
}

// After a dropout the queue doubles, up to 64 ms and no further; a queue already longer (set by
// the user) never shrinks.
TEST(ServerStream, QueueGrowsByDoublingUpToItsLongest) {
  const struct {
    int asked;
    int grown;
  } cases[] = {
      {1024, 2048}, {1536, 3072}, {2048, 3072}, {3072, 3072}, {4800, 4800}, {240, 480},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PulseBackend::grownQueueFrames(c.asked), c.grown) << c.asked << " frames asked";
}

// An idle stream is corked where the server pauses it for nothing (PipeWire's PulseAudio layer)
// and closed where a corked stream keeps the sink waking (PulseAudio).
TEST(ServerStream, IdleStreamIsCorkedOnlyOnPipeWire) {
  const struct {
    const char* name;
    bool corks;
  } cases[] = {
      {"PulseAudio (on PipeWire 0.3.65)", true},
      {"PulseAudio (on PipeWire 1.2.7)", true},
      {"pulseaudio", false},
      {"PulseAudio", false},
      {"", false},
      {nullptr, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PulseBackend::corksWhenIdle(c.name), c.corks) << (c.name ? c.name : "(no name)");
}

TEST(SdlBackend, NoDeviceRunsSilentlyAndSaysSo) {
  ScopedEnv driver("SDL_AUDIODRIVER", "rytmora-no-such-driver");
  auto engine = AudioEngine::openDevice();
  ASSERT_TRUE(engine);
  EXPECT_FALSE(engine->hasDevice());
  const std::string& status = engine->statusLine();
  EXPECT_EQ(status.rfind("audio: no output device opened (", 0), 0u) << status;
  EXPECT_NE(status.find("): running silently"), std::string::npos) << status;
  EXPECT_EQ(engine->deviceRate(), AudioEngine::kSilentRate);

  // The silent audio thread takes commands like a device's would, while voices come and go.
  SoundDevice device = AudioOutput(*engine).createDevice();
  std::vector<std::shared_ptr<Voice>> voices(30);
  for (int round = 0; round < 2000; ++round) {
    auto& v = voices[static_cast<std::size_t>(round) % voices.size()];
    v = device.createVoice(0xE0, 500, WaveFormat{});
    v->write(varyingSound(500));
    v->play(AudioClock::now());
  }
  const std::int64_t before = engine->framesRendered();
  EXPECT_TRUE(waitUntil([&] { return engine->framesRendered() > before + kRate / 10; }));
  EXPECT_GT(engine->frameAt(AudioClock::now()), before);
  voices.clear();
  EXPECT_TRUE(waitUntil([&] {
    engine->mixer()->reclaim();
    return engine->mixer()->buffersHeldByAudio() == 0;
  }));
}

}  // namespace
}  // namespace ry
