// Time counted on the output device's frames: the step timer driven by device time delivers each
// tick a steady distance ahead of the device however far the device's clock runs from the
// monotonic clock, device time stays continuous across a closed stream, and the SDL output closes
// when idle and opens again for the next play.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/window/HiResTimer.h"
#include "sound/AudioEngine.h"
#include "sound/AudioOutput.h"
#include "sound/DeviceClock.h"
#include "sound/Mixer.h"
#include "sound/Voice.h"

namespace ry {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

constexpr int kRate = 48000;
constexpr int kBuffer = 1024;
const AudioClock::time_point kStart = AudioClock::time_point(std::chrono::seconds(1000));

AudioClock::time_point at(double seconds) {
  return kStart + nanoseconds(static_cast<std::int64_t>(seconds * 1e9));
}

struct DeviceCase {
  const char* name;
  double ppm;          // the device's frames against the monotonic clock
  double maxLateMs;    // callbacks come this late at most (uniformly below it)
  double burstChance;  // and now and then this much later again
};

// A device whose buffer k is asked for at k * kBuffer / (kRate (1 + ppm)) plus lateness; the
// window thread polls the step timer about every millisecond, now and then after a stall. For
// every tick: the frame its sound is scheduled on (device time + lead, exactly) less the frames the
// device had asked for when the tick was delivered. The old design scheduled on the monotonic
// clock: that distance then drifted with the device's clock, 55 ms a minute at +915 ppm.
struct Margins {
  std::int64_t lowest = 0;
  std::int64_t highest = 0;
  std::int64_t ticks = 0;
  std::int64_t lastTickFrame = 0;
  std::int64_t deviceFrames = 0;
};

Margins runDevice(const DeviceCase& c, double seconds) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> late(0, c.maxLateMs * 1e-3);
  std::uniform_real_distribution<double> chance(0, 1);
  const double deviceRate = kRate * (1 + c.ppm * 1e-6);
  const std::int64_t leadFrames = kBuffer + 30 * kRate / 1000;

  DeviceClock clock(kRate);
  double windowNow = 0;
  HiResTimer timer([&] { return clock.deviceTime(at(windowNow)); });
  Margins m;
  m.lowest = INT64_MAX;
  m.highest = INT64_MIN;
  std::int64_t asked = 0;  // frames the device has asked for
  double nextCallback = 0;
  timer.onTick = [&](HiResTimer::TimePoint ideal) {
    const std::int64_t frame =
        clock.frameAt(ideal + nanoseconds(1'000'000'000LL * kBuffer / kRate) + milliseconds(30));
    const std::int64_t margin = frame - asked;
    m.lowest = std::min(m.lowest, margin);
    m.highest = std::max(m.highest, margin);
    ++m.ticks;
    m.lastTickFrame = frame - leadFrames;
  };
  bool started = false;
  for (windowNow = 0; windowNow < seconds; windowNow += 1e-3) {
    while (nextCallback <= windowNow) {
      clock.onBuffer(at(nextCallback), asked, kBuffer);
      asked += kBuffer;
      double lateness = late(random);
      if (chance(random) < c.burstChance) lateness += 8e-3;
      nextCallback = static_cast<double>(asked) / deviceRate + lateness;
    }
    // Play is pressed once the output has run for a second.
    if (!started && windowNow >= 1.0) {
      timer.setEnabled(true);
      started = true;
    }
    if (chance(random) < 0.02) windowNow += 6e-3;  // a repaint
    timer.poll();
  }
  m.deviceFrames = asked;
  return m;
}

class DeviceTimeAcrossDevices : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceTimeAcrossDevices, TicksKeepASteadyLeadOverTheDevice) {
  const DeviceCase& c = GetParam();
  const Margins m = runDevice(c, 120.0);
  // Never late for the buffer that renders the frame, and the lead does not wander: within a
  // buffer, the window's lateness and the frame clock's error of itself over two minutes.
  EXPECT_GT(m.lowest, 0) << c.name;
  EXPECT_LE(m.highest - m.lowest, kBuffer + 25 * kRate / 1000) << c.name;
  // One tick per 48 frames the device took, to within the delivery's lateness.
  const std::int64_t framesPlayed = m.deviceFrames - kRate * 1;  // since Play
  EXPECT_NEAR(static_cast<double>(m.ticks), static_cast<double>(framesPlayed) / 48.0, 60.0)
      << c.name;
}

INSTANTIATE_TEST_SUITE_P(Devices, DeviceTimeAcrossDevices,
                         ::testing::Values(DeviceCase{"exact", 0, 0.5, 0.0},
                                           DeviceCase{"nullSinkFast", 915, 2.0, 0.01},
                                           DeviceCase{"cardSlow", -1000, 1.0, 0.0},
                                           DeviceCase{"farOff", 20000, 3.0, 0.02}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceTime, TickFramesAreExactMultiplesOfAMillisecond) {
  // Whatever the anchor, device times one millisecond apart are rate / 1000 frames apart.
  for (const int rate : {48000, 44100, 96000}) {
    DeviceClock clock(rate);
    clock.onBuffer(at(0.0123456789), 777, kBuffer);
    const AudioClock::time_point t = clock.deviceTime(at(0.5));
    for (int ms = 0; ms < 2000; ms += 250) {
      const std::int64_t a = clock.frameAt(t + milliseconds(ms));
      const std::int64_t b = clock.frameAt(t + milliseconds(ms + 1000));
      EXPECT_EQ(b - a, rate) << rate << " Hz at " << ms << " ms";
    }
  }
}

TEST(DeviceTime, RunsOnWhileTheStreamIsClosedAndAnchorsAgainWithoutAJump) {
  DeviceClock clock(kRate);
  std::int64_t n = 0;
  double t = 0;
  for (; t < 3.0; t += static_cast<double>(kBuffer) / kRate, n += kBuffer)
    clock.onBuffer(at(t), n, kBuffer);
  const double closedAt = t;
  const AudioClock::time_point before = clock.deviceTime(at(closedAt));
  clock.suspend(at(closedAt));
  // Closed for five seconds: device time goes on with the monotonic clock.
  EXPECT_EQ(clock.deviceTime(at(closedAt + 5.0)) - before, std::chrono::seconds(5));
  // Reopened: the frame count goes on, the first buffers in a burst that fills the server's
  // queue, then one a buffer's time apart. Device time goes on from where it stood, without a
  // jump at any buffer, and a time maps to a frame no earlier than the latest buffer asked for.
  const double reopenedAt = closedAt + 5.0;
  AudioClock::time_point last = clock.deviceTime(at(reopenedAt));
  for (int b = 0; b < 20; ++b, n += kBuffer) {
    const double when =
        b < 3 ? reopenedAt : reopenedAt + (b - 2) * static_cast<double>(kBuffer) / kRate;
    const AudioClock::time_point standIn = clock.deviceTime(at(when));
    clock.onBuffer(at(when), n, kBuffer);
    const AudioClock::time_point now = clock.deviceTime(at(when));
    EXPECT_LE(std::chrono::abs(now - standIn), milliseconds(1)) << "buffer " << b;
    EXPECT_GE(now, last) << "buffer " << b;
    EXPECT_GE(clock.frameAt(now) + kBuffer, n) << "buffer " << b;
    last = now;
  }
}

// --- A server stream's start: the first mixed buffer anchors device time ---

constexpr double kGraceSeconds = 0.016;
constexpr double kLongestWaitSeconds = 2.5;
constexpr int kRequest = 256;

nanoseconds secondsToNs(double s) {
  return nanoseconds(static_cast<std::int64_t>(std::llround(s * 1e9)));
}

double secondsBetween(AudioClock::time_point a, AudioClock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

struct StartCase {
  const char* name;
  double firstBufferAfter;  // from the start to the stream's first mixed buffer
  double stood;             // how long device time must have stood still by then
  bool tickInTime;          // whether a tick due at the start reaches its frame before it is mixed
};

class StreamStarts : public ::testing::TestWithParam<StartCase> {};

// A stream that ran, closed for silence, and starts again; its first mixed buffer comes after
// the case's delay (a server that makes the stream quickly, one that takes long, an idle sink that
// rendered far ahead), then the device asks for a request at a time, 300 ppm fast and a little
// late now and then.
TEST_P(StreamStarts, DeviceTimeWaitsWithinLimitsAndTheFramesKeepTheFirstBuffersGrid) {
  const StartCase& c = GetParam();
  DeviceClock clock(kRate, DeviceClock::Start::kFirstBuffer);
  std::int64_t n = 0;
  double t = 0;
  for (; t < 3.0; t += static_cast<double>(kRequest) / kRate, n += kRequest)
    clock.onBuffer(at(t), n, kRequest);
  clock.suspend(at(t));
  const double start = t + 5.0;
  const AudioClock::time_point atStart = clock.deviceTime(at(start));
  clock.awaitFirstBuffer(at(start), secondsToNs(kGraceSeconds), secondsToNs(kLongestWaitSeconds));
  EXPECT_EQ(clock.deviceTime(at(start)), atStart) << c.name;
  // A tick due at the start, with the lead a timed play is given on a 768-frame queue.
  const AudioClock::time_point tickSounds = atStart + milliseconds(46);

  // Until the first buffer: on with the monotonic clock for the grace, then standing, never back.
  AudioClock::time_point last = atStart;
  for (double x = 0; x < c.firstBufferAfter; x += 0.001) {
    const AudioClock::time_point now = clock.deviceTime(at(start + x));
    EXPECT_GE(now, last) << c.name << " at " << x;
    const double expected =
        std::min(x, kGraceSeconds) + std::max(0.0, x - kGraceSeconds - kLongestWaitSeconds);
    EXPECT_NEAR(secondsBetween(atStart, now), expected, 1e-6) << c.name << " at " << x;
    last = now;
  }

  const double first = start + c.firstBufferAfter;
  const AudioClock::time_point before = clock.deviceTime(at(first));
  clock.onBuffer(at(first), n, kRequest);
  const AudioClock::time_point anchored = clock.deviceTime(at(first));
  EXPECT_LE(std::chrono::abs(anchored - before), nanoseconds(1000)) << c.name;
  EXPECT_NEAR(c.firstBufferAfter - secondsBetween(atStart, anchored), c.stood, 1e-6) << c.name;
  // The first buffer's first frame is the frame of device time now.
  EXPECT_EQ(clock.frameAt(anchored), n) << c.name;
  EXPECT_EQ(clock.frameAt(tickSounds) >= n, c.tickInTime) << c.name;

  // The frames of device times from here on, as a step clock would place sounds on them.
  std::vector<AudioClock::time_point> grid;
  std::vector<std::int64_t> frames;
  for (int k = 0; k < 50; ++k) {
    grid.push_back(anchored + milliseconds(100) * k);
    frames.push_back(clock.frameAt(grid.back()));
  }
  std::mt19937 random(3);
  std::uniform_real_distribution<double> late(0, 1e-3);
  last = anchored;
  n += kRequest;
  for (int b = 1; b < 2000; ++b, n += kRequest) {
    const double when = first + static_cast<double>(b) * kRequest / (kRate * 1.0003) + late(random);
    clock.onBuffer(at(when), n, kRequest);
    const AudioClock::time_point now = clock.deviceTime(at(when));
    EXPECT_GE(now, last) << c.name << " buffer " << b;
    last = now;
  }
  for (std::size_t k = 0; k < grid.size(); ++k) {
    EXPECT_EQ(clock.frameAt(grid[k]), frames[k]) << c.name << " at " << k * 100 << " ms";
    EXPECT_EQ(frames[k] - frames[0], static_cast<std::int64_t>(k) * kRate / 10) << c.name;
  }
  // Device time follows the frames once the stream runs: what the device took in 10 s, within a
  // few milliseconds of the loop's filtering.
  EXPECT_NEAR(secondsBetween(anchored, clock.deviceTime(at(first + 10.0))), 10.0 * 1.0003, 5e-3)
      << c.name;
}

INSTANTIATE_TEST_SUITE_P(Starts, StreamStarts,
                         ::testing::Values(StartCase{"quick", 0.005, 0.0, true},
                                           StartCase{"atTheGrace", 0.016, 0.0, true},
                                           StartCase{"slowServer", 0.060, 0.044, true},
                                           StartCase{"idleNullSink", 1.875, 1.859, true},
                                           StartCase{"pastTheLongestWait", 4.0, 2.5, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceTime, AStartWithoutABufferWaitsOnceAndEndsItsWaitWhenTheStreamGoes) {
  DeviceClock clock(kRate, DeviceClock::Start::kFirstBuffer);
  const AudioClock::time_point t0 = clock.deviceTime(at(1.0));
  clock.awaitFirstBuffer(at(1.0), milliseconds(10), milliseconds(500));
  // Asked again before a buffer came (a second play): the first wait holds, not a new one.
  clock.awaitFirstBuffer(at(1.2), milliseconds(100), milliseconds(500));
  EXPECT_EQ(clock.deviceTime(at(1.29)) - t0, milliseconds(10));
  EXPECT_EQ(clock.deviceTime(at(1.45)) - t0, milliseconds(10));
  // At most for the longest wait: it stood from 1.01 s to 1.51 s.
  EXPECT_EQ(clock.deviceTime(at(1.61)) - t0, milliseconds(110));
  // The stream went before its first buffer: device time goes on from where it stood.
  clock.suspend(at(1.61));
  EXPECT_EQ(clock.deviceTime(at(1.61)) - t0, milliseconds(110));
  EXPECT_EQ(clock.deviceTime(at(2.61)) - t0, milliseconds(1110));
  // The next start waits afresh.
  clock.awaitFirstBuffer(at(2.61), milliseconds(10), milliseconds(500));
  EXPECT_EQ(clock.deviceTime(at(3.0)) - t0, milliseconds(1120));
}

TEST(DeviceTime, ARunningStreamIgnoresAnAwaitedStart) {
  DeviceClock clock(kRate, DeviceClock::Start::kFirstBuffer);
  std::int64_t n = 0;
  double t = 0;
  for (; t < 1.0; t += static_cast<double>(kRequest) / kRate, n += kRequest)
    clock.onBuffer(at(t), n, kRequest);
  const AudioClock::time_point before = clock.deviceTime(at(t));
  clock.awaitFirstBuffer(at(t), milliseconds(0), milliseconds(500));
  for (int b = 0; b < 100; ++b, n += kRequest) {
    clock.onBuffer(at(t), n, kRequest);
    t += static_cast<double>(kRequest) / kRate;
  }
  EXPECT_NEAR(secondsBetween(before, clock.deviceTime(at(t))), 100.0 * kRequest / kRate, 1e-3);
}

// --- The SDL output's idle close, through SDL's dummy driver ---

class ScopedDriver {
 public:
  explicit ScopedDriver(const char* driver) {
    if (const char* old = std::getenv("SDL_AUDIODRIVER")) old_ = old;
    ::setenv("SDL_AUDIODRIVER", driver, 1);
  }
  ~ScopedDriver() {
    if (old_) {
      ::setenv("SDL_AUDIODRIVER", old_->c_str(), 1);
    } else {
      ::unsetenv("SDL_AUDIODRIVER");
    }
  }

 private:
  std::optional<std::string> old_;
};

bool waitFor(const std::function<bool()>& done) {
  const auto deadline = AudioClock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (AudioClock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(2));
  }
  return true;
}

// The first sounding frame after being armed.
class FirstSound final : public OutputTap {
 public:
  void arm() {
    frame_.store(-1);
    armed_.store(true);
  }
  std::int64_t frame() const { return frame_.load(); }
  void onRendered(std::int64_t first, const float* stereo, int frames) noexcept override {
    if (!armed_.load()) return;
    for (int i = 0; i < frames; ++i) {
      if (stereo[2 * i] != 0.0f || stereo[2 * i + 1] != 0.0f) {
        armed_.store(false);
        frame_.store(first + i);
        return;
      }
    }
  }

 private:
  std::atomic<bool> armed_{false};
  std::atomic<std::int64_t> frame_{-1};
};

TEST(SdlIdleClose, ClosesAfterSilenceAndTheNextPlayOpensItAgain) {
  ScopedDriver driver("dummy");
  FirstSound tap;  // outlives the engine
  auto engine = AudioEngine::openDevice(milliseconds(200));
  if (!engine->hasDevice()) GTEST_SKIP() << engine->statusLine();
  engine->setOutputTap(&tap);
  SoundDevice device = AudioOutput(*engine).createDevice();
  auto voice = device.createVoice(0xE0, 441, WaveFormat{});  // 20 ms
  voice->write(std::vector<std::uint8_t>(441, 250));

  for (const bool timed : {false, true}) {
    SCOPED_TRACE(timed ? "timed play" : "pad play");
    ASSERT_TRUE(waitFor([&] { return !engine->streaming(); })) << "the stream never closed";
    const std::int64_t closedAt = engine->framesRendered();
    const AudioClock::time_point idealBefore = engine->deviceNow();
    std::this_thread::sleep_for(milliseconds(50));
    // Device time went on while the stream was closed.
    EXPECT_GE(engine->deviceNow() - idealBefore, milliseconds(50));
    tap.arm();
    const AudioClock::time_point ideal = engine->deviceNow();
    if (timed) {
      voice->play(ideal);
    } else {
      voice->play();
    }
    EXPECT_TRUE(engine->streaming()) << "the play did not open the stream";
    ASSERT_TRUE(waitFor([&] { return tap.frame() >= 0; })) << "no sound after reopening";
    if (timed) {
      // The scheduling latency after its time, less what the reopen took: the stream's first
      // buffer starts at the time of the reopen, and a reopen that took longer than the latency
      // makes the play sound in that first buffer.
      const std::int64_t latency =
          std::chrono::duration_cast<nanoseconds>(engine->schedulingLatency()).count() *
          engine->deviceRate() / 1'000'000'000;
      EXPECT_GE(tap.frame(), closedAt);
      EXPECT_LE(tap.frame(), closedAt + latency);
    } else {
      // The first buffer after the reopen.
      EXPECT_EQ(tap.frame(), closedAt);
    }
  }
}

TEST(SdlIdleClose, AHeldOutputOpensAtOnceAndStaysOpenThroughSilence) {
  ScopedDriver driver("dummy");
  auto engine = AudioEngine::openDevice(milliseconds(200));
  if (!engine->hasDevice()) GTEST_SKIP() << engine->statusLine();
  ASSERT_TRUE(waitFor([&] { return !engine->streaming(); }));
  engine->holdOutput(true);  // Play
  EXPECT_TRUE(engine->streaming());
  const std::int64_t start = engine->framesRendered();
  // Three times the idle time in the device's frames, without a sound.
  ASSERT_TRUE(
      waitFor([&] { return engine->framesRendered() > start + engine->deviceRate() * 6 / 10; }));
  EXPECT_TRUE(engine->streaming());
  engine->holdOutput(false);  // Stop
  EXPECT_TRUE(waitFor([&] { return !engine->streaming(); }));
}

TEST(SdlIdleClose, TestDriversStayOpenByDefault) {
  ScopedDriver driver("dummy");
  auto engine = AudioEngine::openDevice();
  if (!engine->hasDevice()) GTEST_SKIP() << engine->statusLine();
  const std::int64_t start = engine->framesRendered();
  // Longer than a server's idle close, in the dummy driver's frames.
  ASSERT_TRUE(waitFor([&] { return engine->framesRendered() > start + 4 * engine->deviceRate(); }));
  EXPECT_TRUE(engine->streaming());
}

}  // namespace
}  // namespace ry
