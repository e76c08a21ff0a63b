// An output that renders nothing: the mixer's commands behind a full queue (kept per voice,
// dropped where they cannot be heard, never waited for), and the output link's stand-in that
// renders the mixer while the server or card is gone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "sound/FrameTimeline.h"
#include "sound/Mixer.h"
#include "sound/OutputLink.h"
#include "sound/Voice.h"
#include "sound/WaveFormat.h"

namespace ry {
namespace {

constexpr int kRate = 48000;
using Bytes = std::vector<std::uint8_t>;

bool waitUntil(const std::function<bool()>& done) {
  const auto deadline = AudioClock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (AudioClock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A mixer nobody renders until the test says so (a dead output), and the voices of a window.
class NothingRenders : public ::testing::Test {
 protected:
  void SetUp() override { mixer->setTimedLead(std::chrono::milliseconds(30)); }
  void TearDown() override {
    voices.clear();
    mixer->close();
  }

  Voice& makeVoice(std::uint8_t level) {
    voices.push_back(std::make_unique<Voice>(mixer, 1000, WaveFormat{}));
    voices.back()->write(Bytes(1000, level));
    return *voices.back();
  }
  // Enough pad hits on `v` to fill the command queue many times over.
  void hitsBeyondTheQueue(Voice& v) {
    for (int i = 0; i < 3 * 4096; ++i) {
      v.setPosition(0);
      v.play();
    }
  }
  // The output comes back: it renders, and the window's next tick sends what waited.
  std::vector<float> renderAgain(int frames = 256) {
    std::vector<float> out(2 * static_cast<std::size_t>(frames));
    for (int i = 0; i < 3; ++i) {
      mixer->render(out.data(), frames, timeline);
      mixer->reclaim();
    }
    return out;
  }

  std::shared_ptr<Mixer> mixer = std::make_shared<Mixer>(kRate);
  FixedRateTimeline timeline{kRate, {}};
  std::vector<std::unique_ptr<Voice>> voices;
};

TEST_F(NothingRenders, AFullQueueKeepsWhatEachVoiceIsToBeAndDropsTheHits) {
  Voice& pad = makeVoice(255);
  hitsBeyondTheQueue(pad);
  // While the queue is full: new samples, volume and rate many times over; only the last counts.
  for (int i = 0; i < 1000; ++i) {
    pad.write(Bytes(1000, static_cast<std::uint8_t>(129 + i % 100)));
    pad.setVolume(-(i % 2000));
    pad.setFrequency(8000 + i);
  }
  pad.write(Bytes(1000, 192));
  pad.setVolume(0);
  pad.setFrequency(0);
  EXPECT_GT(mixer->commandsDropped(), 4096);
  EXPECT_LE(mixer->commandsWaiting(), 3u) << "one voice: its samples, volume and rate";

  renderAgain();
  EXPECT_EQ(mixer->commandsWaiting(), 0u);
  // The queue's own hits were sent before it filled; they have sounded and ended by now.
  std::vector<float> out(2 * 256);
  for (int i = 0; i < 20; ++i) mixer->render(out.data(), 256, timeline);
  ASSERT_FALSE(mixer->anySounding());
  pad.play();
  mixer->render(out.data(), 256, timeline);
  EXPECT_EQ(out[0], (192.0f - 128.0f) / 128.0f) << "the last samples at full volume";
  EXPECT_EQ(out[2 * 100], out[0]) << "at the voice's own rate it has not ended in 100 frames";
}

TEST_F(NothingRenders, VoicesMadeAndDroppedBehindAFullQueueLeaveNoBuffer) {
  Voice& pad = makeVoice(200);
  hitsBeyondTheQueue(pad);
  for (int i = 0; i < 500; ++i) {
    auto preview = std::make_unique<Voice>(mixer, 1000, WaveFormat{});
    preview->write(Bytes(1000, 100));
    preview->play();
  }
  makeVoice(64);  // made behind the queue too
  EXPECT_LE(mixer->commandsWaiting(), 4u);
  renderAgain();
  voices.clear();
  renderAgain();
  EXPECT_EQ(mixer->buffersHeldByAudio(), 0u);
}

TEST_F(NothingRenders, HitsSentWhileTheOutputWasDeadDoNotSoundWhenItComesBack) {
  Voice& pad = makeVoice(255);
  std::vector<float> out(2 * 256);
  hitsBeyondTheQueue(pad);
  // What reached the queue before it filled sounds at once (and ends); the hits behind it never.
  for (int i = 0; i < 4096 / 256 + 10; ++i) mixer->render(out.data(), 256, timeline);
  mixer->reclaim();
  for (int i = 0; i < 10; ++i) mixer->render(out.data(), 256, timeline);
  EXPECT_FALSE(mixer->anySounding());
  EXPECT_EQ(out[0], 0.0f);
}

TEST(OutputLink, TheStandInRendersWhileLostAndStopsForTheOutput) {
  auto mixer = std::make_shared<Mixer>(kRate);
  FixedRateTimeline timeline(kRate, {});
  OutputLink link;
  link.lost("the sound server went away");  // before anything renders: waits for attach
  EXPECT_TRUE(link.isLost());
  EXPECT_FALSE(link.standingIn());
  link.attach(*mixer, timeline);
  EXPECT_TRUE(link.standingIn());
  const std::int64_t before = mixer->framesRendered();
  EXPECT_TRUE(waitUntil([&] { return mixer->framesRendered() > before + kRate / 10; }));

  // Commands keep flowing: a voice's hits never fill the queue.
  {
    Voice pad(mixer, 1000, WaveFormat{});
    pad.write(Bytes(1000, 200));
    for (int i = 0; i < 3 * 4096; ++i) {
      pad.play();
      if (i % 512 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(mixer->commandsDropped(), 0);
  }

  link.takeOver();  // the output's own first buffer
  EXPECT_FALSE(link.standingIn());
  EXPECT_TRUE(link.isLost()) << "taking over renders; only back() says the output is there";
  const std::int64_t stopped = mixer->framesRendered();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(mixer->framesRendered(), stopped);
  mixer->close();
}

TEST(OutputLink, StatusCountsEachLossAndReturnOnce) {
  auto mixer = std::make_shared<Mixer>(kRate);
  FixedRateTimeline timeline(kRate, {});
  OutputLink link;
  link.attach(*mixer, timeline);
  EXPECT_EQ(link.status().changes, 0u);
  link.back();  // never lost: nothing to say
  EXPECT_EQ(link.status().changes, 0u);
  link.lost("the output stream ended");
  link.lost("the sound server went away");  // still the same loss
  OutputLink::Status status = link.status();
  EXPECT_TRUE(status.lost);
  EXPECT_EQ(status.why, "the output stream ended");
  EXPECT_EQ(status.changes, 1u);
  link.back();
  status = link.status();
  EXPECT_FALSE(status.lost);
  EXPECT_FALSE(link.standingIn());
  EXPECT_EQ(status.changes, 2u);
  EXPECT_TRUE(status.why.empty());
  mixer->close();
}

}  // namespace
}  // namespace ry
