// The plugin on the host's grid: every step on the frame the host's transport puts it, at any
// tempo, rate and block size, through a tempo change, a loop, a jump and a stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "HostSim.h"
#include "PluginHost.h"

namespace ry::test {
namespace {

constexpr const char* kEveryStep = "/beats/every-step.drm";

// Channel 1 plays the kick on all 32 steps: each note out is a step.
void addEveryStepBeat() {
  testBeats()[kEveryStep] = beatOf({{0, std::string(32, 'x')}});
}

std::vector<std::int64_t> noteOnFrames(const PluginHost& host) {
  std::vector<std::int64_t> frames;
  for (const NoteOut& n : host.notes) {
    if (n.status == 0x99) frames.push_back(n.frame);
  }
  return frames;
}

// Loads the beat before the transport moves, as a session that opens with it.
void chooseEveryStepBeat(PluginHost& host) {
  addEveryStepBeat();
  host.chooseBeat(kEveryStep);
  host.run(64, false);
  host.runWorker();
  host.forgetOutput();
}

void expectOnGrid(const std::vector<std::int64_t>& played, const std::vector<double>& expected) {
  ASSERT_EQ(played.size(), expected.size());
  for (std::size_t i = 0; i < played.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(played[i]), expected[i], 1.0) << "step " << i;
  }
}

struct GridCase {
  double bpm;
  double rate;
  std::uint32_t block;
  bool reportEveryBlock;
  // As Ardour reports: every block, the beat in whole ticks, a tempo change only at the next
  // block's start.
  bool inTicks = false;
};

void hostLike(HostRun& run, const GridCase& c) {
  run.block = c.block;
  run.reportEveryBlock = c.reportEveryBlock || c.inTicks;
  if (c.inTicks) {
    run.ticksPerBeat = 1920.0;
    run.reportTempoChange = false;
  }
}

class OnTheGrid : public ::testing::TestWithParam<GridCase> {};

// Sixteen bars from bar 1, the tempo changing at bar 9.
TEST_P(OnTheGrid, SixteenBarsWithATempoChangeAtBarNine) {
  const GridCase c = GetParam();
  PluginHost host(c.rate, false);
  chooseEveryStepBeat(host);
  HostRun run;
  run.tempo = {c.rate, c.bpm, 32.0, c.bpm * 1.25};
  hostLike(run, c);
  run.length = static_cast<std::int64_t>(run.tempo.frameOfBeat(64.0));
  run.moves = {{0, 0.0, true}};
  run.play(host);
  // The plugin ran 64 frames before the transport started: its frames are that much ahead.
  std::vector<std::int64_t> played = noteOnFrames(host);
  for (auto& f : played) f -= 64;
  expectOnGrid(played, run.expectedSteps());
  EXPECT_EQ(played.size(), 128u);
}

// Bars 3 and 4 looped four times: every pass plays the same notes on the same frames, and the
// last three (each after the same pass) the same sound to the sample.
TEST_P(OnTheGrid, ALoopOfBarsThreeAndFourPlaysIdenticalPasses) {
  const GridCase c = GetParam();
  PluginHost host(c.rate, false);
  chooseEveryStepBeat(host);
  HostRun run;
  run.tempo = {c.rate, c.bpm};
  hostLike(run, c);
  const auto loopStart = std::llround(run.tempo.frameOfBeat(8.0));
  const auto loopEnd = std::llround(run.tempo.frameOfBeat(16.0));
  const std::int64_t pass = loopEnd - loopStart;
  run.moves = {{0, static_cast<double>(loopStart), true}};
  for (int i = 1; i < 4; ++i) run.moves.push_back({i * pass, static_cast<double>(loopStart), true});
  run.moves.push_back({4 * pass, 0.0, false});
  run.length = 4 * pass + 4096;
  run.play(host);
  const std::vector<std::int64_t> played = noteOnFrames(host);
  ASSERT_EQ(played.size(), 4u * 16u);
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 16; ++k) {
      EXPECT_EQ(played[static_cast<std::size_t>(16 * i + k)] - i * pass,
                played[static_cast<std::size_t>(k)])
          << "pass " << i << " step " << k;
    }
  }
  expectOnGrid(std::vector<std::int64_t>(played.begin(), played.begin() + 16), [&] {
    std::vector<double> e;
    for (int k = 0; k < 16; ++k)
      e.push_back(64.0 + run.tempo.frameOfBeat(8.0 + 0.5 * k) - static_cast<double>(loopStart));
    return e;
  }());
  for (int i = 2; i < 4; ++i) {
    for (std::int64_t f = 0; f < pass; ++f) {
      const auto a = static_cast<std::size_t>(pass + f);
      const auto b = static_cast<std::size_t>(i * pass + f);
      ASSERT_EQ(host.left[a], host.left[b]) << "pass " << i << " frame " << f;
    }
  }
}

// A jump to bar 7 in the middle of a step, then a stop: the steps follow the new place at once and
// none sounds after the stop.
TEST_P(OnTheGrid, AJumpAndAStop) {
  const GridCase c = GetParam();
  PluginHost host(c.rate, false);
  chooseEveryStepBeat(host);
  HostRun run;
  run.tempo = {c.rate, c.bpm};
  hostLike(run, c);
  const double step = run.tempo.frameOfBeat(0.5);
  const auto jumpAt = static_cast<std::int64_t>(5.37 * step);
  const auto stopAt = jumpAt + static_cast<std::int64_t>(6.61 * step);
  run.moves = {{0, 0.0, true},
               {jumpAt, run.tempo.frameOfBeat(24.0), true},
               {stopAt, run.tempo.frameOfBeat(24.0) + static_cast<double>(stopAt - jumpAt), false}};
  run.length = stopAt + static_cast<std::int64_t>(4 * step);
  run.play(host);
  std::vector<std::int64_t> played = noteOnFrames(host);
  for (auto& f : played) f -= 64;
  expectOnGrid(played, run.expectedSteps());
  EXPECT_EQ(played.size(), 6u + 7u);
  ASSERT_FALSE(played.empty());
  EXPECT_LT(played.back(), stopAt);
}

std::vector<GridCase> gridCases() {
  std::vector<GridCase> cases;
  for (double bpm : {120.0, 137.5, 93.7}) {
    for (double rate : {44100.0, 48000.0}) {
      for (std::uint32_t block : {64u, 256u, 1024u}) {
        for (bool every : {false, true}) cases.push_back({bpm, rate, block, every});
        cases.push_back({bpm, rate, block, true, true});
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Hosts, OnTheGrid, ::testing::ValuesIn(gridCases()),
                         [](const ::testing::TestParamInfo<GridCase>& info) {
                           const GridCase& c = info.param;
                           std::string name = std::to_string(static_cast<int>(c.bpm * 10)) +
                                              "dbpm_" + std::to_string(static_cast<int>(c.rate)) +
                                              "Hz_" + std::to_string(c.block) + "frames";
                           if (c.inTicks) return name + "_reportInTicks";
                           return name + (c.reportEveryBlock ? "_reportEveryBlock" : "");
                         });

}  // namespace
}  // namespace ry::test
